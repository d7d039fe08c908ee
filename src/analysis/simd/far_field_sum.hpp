#pragma once
// The phase-weighted sums of the far-field transformation, a kernel of
// vector_isa.hpp, for one block of kFarFieldBlock directions at a time.

#include "../vector_isa.hpp"

#include <cstddef>

namespace korvane::simd {

// Directions summed together; the inner loop runs over them.
constexpr int kFarFieldBlock = 64;

// Doubles per surface sample: k0·r, then the real and imaginary parts of
// area·(E × n) and of area·(n × H), component by component.
constexpr int kSampleStride = 15;

// Sums of one block: row 2c + p holds part p (real, imaginary) of component
// c, c = 0..2 for Σ a·e·(E × n) and 3..5 for Σ a·e·(n × H).
using FarFieldSums = double[12][kFarFieldBlock];

// Adds every sample's exp(+j k0 r̂·r)-weighted currents to `sums`, for the
// block of unit (or zero) directions r̂_d = (ux[d], uy[d], uz[d]); `samples`
// holds `count` samples of kSampleStride doubles. A sample whose phases may
// pass detail::kSinCosLimit takes detail::exact_sin_cos, lane by lane.
template <detail::VectorIsa isa>
void far_field_sums(const double (&ux)[kFarFieldBlock], const double (&uy)[kFarFieldBlock],
                    const double (&uz)[kFarFieldBlock], const double* samples, std::size_t count, FarFieldSums& sums);

}  // namespace korvane::simd
