#pragma once
// The radiated sum of current elements along mesh edges, a kernel of
// vector_isa.hpp: for each unit direction r̂_a (directions[3a], [3a+1],
// [3a+2]),
//   sums[a] = Σ_i x_i ‖r̂_a × t̂_i‖ exp(+j k0 r̂_a·m_i)
// over the edges i < count, from structure-of-arrays midpoints m, unit
// tangents t and values x = xr + j xi, with detail::sin_cos; a tile of edges
// whose phases may pass detail::kSinCosLimit takes detail::exact_sin_cos,
// edge by edge.

#include "../vector_isa.hpp"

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

template <detail::VectorIsa isa>
void edge_sums(const EdgeSources& edges, const double* directions, std::ptrdiff_t num_directions, double k0,
               std::complex<double>* sums);

}  // namespace korvane::simd
