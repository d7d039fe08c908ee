#pragma once
// The radiated sum of current elements along mesh edges, compiled once per
// vector instruction set: for each unit direction r̂_a (directions[3a],
// [3a+1], [3a+2]),
//   sums[a] = Σ_i x_i ‖r̂_a × t̂_i‖ exp(+j k0 r̂_a·m_i)
// over the edges i < count, from structure-of-arrays midpoints m, unit
// tangents t and values x = xr + j xi, with detail::sin_cos. Call a variant
// only on a CPU that offers its instructions.

#include <complex>
#include <cstddef>

namespace korvane::simd {

struct EdgeSources {
    const double* mx;
    const double* my;
    const double* mz;
    const double* tx;
    const double* ty;
    const double* tz;
    const double* xr;
    const double* xi;
    std::ptrdiff_t count;
};

// SSE2, the x86-64 baseline (or the target's own baseline elsewhere).
void edge_sums_portable(const EdgeSources& edges, const double* directions, std::ptrdiff_t num_directions, double k0,
                        std::complex<double>* sums);
// AVX2 and FMA.
void edge_sums_avx2(const EdgeSources& edges, const double* directions, std::ptrdiff_t num_directions, double k0,
                    std::complex<double>* sums);
// AVX-512 F, DQ and VL, and FMA.
void edge_sums_avx512(const EdgeSources& edges, const double* directions, std::ptrdiff_t num_directions, double k0,
                      std::complex<double>* sums);

}  // namespace korvane::simd
