# Sequential MUMPS (Debian's libmumps-seq-dev ships no CMake or pkg-config
# files): the complex and real double-precision solvers and their common
# part. Defines MUMPS_FOUND and the imported target MUMPS::MUMPS.
find_path(MUMPS_INCLUDE_DIR zmumps_c.h)
find_library(MUMPS_ZMUMPS_LIBRARY zmumps_seq)
find_library(MUMPS_DMUMPS_LIBRARY dmumps_seq)
find_library(MUMPS_COMMON_LIBRARY mumps_common_seq)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(MUMPS REQUIRED_VARS MUMPS_INCLUDE_DIR MUMPS_ZMUMPS_LIBRARY MUMPS_DMUMPS_LIBRARY
                                                      MUMPS_COMMON_LIBRARY)

if(MUMPS_FOUND AND NOT TARGET MUMPS::MUMPS)
  add_library(MUMPS::MUMPS INTERFACE IMPORTED)
  set_target_properties(MUMPS::MUMPS PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${MUMPS_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${MUMPS_ZMUMPS_LIBRARY};${MUMPS_DMUMPS_LIBRARY};${MUMPS_COMMON_LIBRARY}")
endif()
mark_as_advanced(MUMPS_INCLUDE_DIR MUMPS_ZMUMPS_LIBRARY MUMPS_DMUMPS_LIBRARY MUMPS_COMMON_LIBRARY)
