#pragma once
// The variants of the hand-vectorised kernels that this build has and the
// running CPU executes, as test parameters.

#include "analysis/vector_isa.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::testing_support {

inline std::vector<detail::VectorIsa> executable_variants() {
    std::vector<detail::VectorIsa> variants;
    for (int isa = 0; isa <= static_cast<int>(detail::widest_vector_isa()); ++isa) {
        variants.push_back(static_cast<detail::VectorIsa>(isa));
    }
    return variants;
}

// Phases from just below the kernels' own sine and cosine limit (2^50) to
// far beyond, where only an exact reduction keeps |e^{jx}| = 1.
constexpr double kFarPhases[] = {0x1p49, 0x1p51, 0x1p52, 1e18, 1e300};

// Phase error allowed at phase x: below 2^50 the kernels' sine and cosine
// resolve x to its own spacing of doubles, beyond they are exact.
inline double phase_tolerance(double x) { return x < 0x1p50 ? x * 0x1p-52 : 1e-15; }

inline std::string variant_name(const ::testing::TestParamInfo<detail::VectorIsa>& info) {
    constexpr const char* names[] = {"portable", "avx2", "avx512"};
    return names[static_cast<int>(info.param)];
}

}  // namespace korvane::testing_support
