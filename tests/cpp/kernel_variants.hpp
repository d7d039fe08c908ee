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

inline std::string variant_name(const ::testing::TestParamInfo<detail::VectorIsa>& info) {
    constexpr const char* names[] = {"portable", "avx2", "avx512"};
    return names[static_cast<int>(info.param)];
}

}  // namespace korvane::testing_support
