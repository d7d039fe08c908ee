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

}  // namespace korvane::detail
