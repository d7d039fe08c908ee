// The far-field sums, instantiated for KORVANE_ISA (see vector_isa.hpp).
#include "far_field_sum.hpp"

#include "../sin_cos.hpp"

#include <cmath>

namespace korvane::simd {
namespace {

// Adds the currents of one sample s, phased by exp(+j ψ_d) from
// detail::sin_cos_of<exact>, to every direction d of the block.
template <bool exact>
inline void add_sample(const double (&ux)[kFarFieldBlock], const double (&uy)[kFarFieldBlock],
                       const double (&uz)[kFarFieldBlock], const double (&s)[kSampleStride], FarFieldSums& sums) {
    for (int d = 0; d < kFarFieldBlock; ++d) {
        double sin_psi, cos_psi;
        detail::sin_cos_of<exact>(ux[d] * s[0] + uy[d] * s[1] + uz[d] * s[2], sin_psi, cos_psi);
        for (int c = 0; c < 6; ++c) {
            const double re = s[3 + 2 * c], im = s[4 + 2 * c];
            sums[2 * c][d] += cos_psi * re - sin_psi * im;
            sums[2 * c + 1][d] += cos_psi * im + sin_psi * re;
        }
    }
}

}  // namespace

template <detail::VectorIsa isa>
void far_field_sums(const double (&ux)[kFarFieldBlock], const double (&uy)[kFarFieldBlock],
                    const double (&uz)[kFarFieldBlock], const double* samples, std::size_t count, FarFieldSums& sums) {
    for (std::size_t i = 0; i < count; ++i) {
        double s[kSampleStride];
        for (int k = 0; k < kSampleStride; ++k) s[k] = samples[kSampleStride * i + k];
        // No direction component exceeds 1: ‖k0 r‖₁ bounds every phase.
        if (detail::sin_cos_holds_below(std::fabs(s[0]) + std::fabs(s[1]) + std::fabs(s[2]))) {
            add_sample<false>(ux, uy, uz, s, sums);
        } else {
            add_sample<true>(ux, uy, uz, s, sums);
        }
    }
}

template void far_field_sums<detail::VectorIsa::KORVANE_ISA>(const double (&)[kFarFieldBlock],
                                                             const double (&)[kFarFieldBlock],
                                                             const double (&)[kFarFieldBlock], const double*,
                                                             std::size_t, FarFieldSums&);

}  // namespace korvane::simd
