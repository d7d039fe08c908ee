#pragma once
// Warnings about ports that an extraction takes as given although they are
// most likely a mistake; N is the port's position in the list, from 0.

#include "detail.hpp"

#include <cstddef>
#include <string>

namespace korvane::detail {

// A port without free edges or with all-zero weights, such as one built from
// a tag that no triangle carries.
inline void warn_empty_port(std::size_t position) {
    warn("port " + std::to_string(position) + " has no free edges or weights; it reflects totally (S = -1)");
}

// A port whose mode does not propagate at the extraction's frequency.
inline void warn_below_cutoff(std::size_t position) {
    warn("port " + std::to_string(position) + " is at or below the cut-off of its mode; the S-matrix is zero");
}

// Two ports whose faces share triangles, such as one port listed twice: each
// loads the shared part of the face.
inline void warn_shared_face(std::size_t first, std::size_t second, std::size_t triangles) {
    warn("ports " + std::to_string(first) + " and " + std::to_string(second) + " share " +
         std::to_string(triangles) + " face triangles; each loads them, so S is not that of separate ports");
}

}  // namespace korvane::detail
