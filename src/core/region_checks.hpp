#pragma once
// Checks of the per-region settings of a Maxwell solve against the volume
// tags that the mesh's tetrahedra carry (detail::distinct_tags of the
// tetrahedra, ascending).

#include "korvane/params.hpp"

#include <cstdint>
#include <vector>

namespace korvane::detail {

// Throws std::invalid_argument when a value that a tetrahedron of one of
// `tags` uses is not physical at params.omega: pml_sigma in a uniform PML
// region (omega != 0) not finite and non-negative, eps_r not finite, mu_r
// not finite and non-zero. Values under other tags are not looked at.
void check_region_values(const MaxwellParams& params, const std::vector<std::int32_t>& tags);

// Warns about every key of the region maps that no tag of `tags` is:
// most often a mistyped tag, whose material then silently falls back to the
// global value.
void warn_about_unused_region_keys(const MaxwellParams& params, const std::vector<std::int32_t>& tags);

}  // namespace korvane::detail
