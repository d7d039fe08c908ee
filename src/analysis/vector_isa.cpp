#include "vector_isa.hpp"

namespace korvane::detail {

VectorIsa widest_vector_isa() {
#if defined(KORVANE_X86_KERNELS)
    // libgcc's feature flags, which also require the OS to save the vector registers.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("fma")) {
        return VectorIsa::avx512;
    }
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return VectorIsa::avx2;
#endif
    return VectorIsa::portable;
}

}  // namespace korvane::detail
