// The radiated edge sum, instantiated for KORVANE_ISA (see vector_isa.hpp).
#include "edge_sum.hpp"

#include "../sin_cos.hpp"

#include <cmath>

namespace korvane::simd {
namespace {

// Edges per tile: the tile's arrays stay in the first-level cache while
// every direction passes over them.
constexpr std::ptrdiff_t kTile = 512;

// Whether sin_cos holds for the phase of every edge in [first, last) in any
// unit direction r̂: |k0 r̂·m| ≤ |k0| ‖m‖₁.
bool sin_cos_holds(const EdgeSources& edges, std::ptrdiff_t first, std::ptrdiff_t last, double k0) {
    const double *mx = edges.mx, *my = edges.my, *mz = edges.mz;
    const double scale = std::fabs(k0);
    int beyond = 0;
#pragma omp simd reduction(| : beyond)
    for (std::ptrdiff_t i = first; i < last; ++i) {
        beyond |= !detail::sin_cos_holds_below(scale * (std::fabs(mx[i]) + std::fabs(my[i]) + std::fabs(mz[i])));
    }
    return beyond == 0;
}

// Adds the edges [first, last) to the sums of every direction, with
// detail::sin_cos_of<exact>.
template <bool exact>
void add_tile(const EdgeSources& edges, std::ptrdiff_t first, std::ptrdiff_t last, const double* directions,
              std::ptrdiff_t num_directions, double k0, double* parts) {
    // Local copies: the compiler cannot tell that the stores into parts
    // leave the pointers in `edges` alone, and would reload them.
    const double *mx = edges.mx, *my = edges.my, *mz = edges.mz;
    const double *tx = edges.tx, *ty = edges.ty, *tz = edges.tz;
    const double *xr = edges.xr, *xi = edges.xi;
    for (std::ptrdiff_t a = 0; a < num_directions; ++a) {
        const double rx = directions[3 * a], ry = directions[3 * a + 1], rz = directions[3 * a + 2];
        double re = 0.0, im = 0.0;
        // The standard library's sine stays scalar; the fast one vectorises.
#pragma omp simd reduction(+ : re, im)
        for (std::ptrdiff_t i = first; i < last; ++i) {
            const double phase = k0 * (rx * mx[i] + ry * my[i] + rz * mz[i]);
            const double cx = ry * tz[i] - rz * ty[i];
            const double cy = rz * tx[i] - rx * tz[i];
            const double cz = rx * ty[i] - ry * tx[i];
            const double weight = std::sqrt(cx * cx + cy * cy + cz * cz);
            double s, c;
            detail::sin_cos_of<exact>(phase, s, c);
            re += weight * (xr[i] * c - xi[i] * s);
            im += weight * (xr[i] * s + xi[i] * c);
        }
        parts[2 * a] += re;
        parts[2 * a + 1] += im;
    }
}

}  // namespace

template <detail::VectorIsa isa>
void edge_sums(const EdgeSources& edges, const double* directions, std::ptrdiff_t num_directions, double k0,
               std::complex<double>* sums) {
    // Real and imaginary part of each sum, as std::complex lays them out.
    double* const parts = reinterpret_cast<double*>(sums);
    for (std::ptrdiff_t k = 0; k < 2 * num_directions; ++k) parts[k] = 0.0;
    for (std::ptrdiff_t first = 0; first < edges.count; first += kTile) {
        const std::ptrdiff_t last = first + kTile < edges.count ? first + kTile : edges.count;
        if (sin_cos_holds(edges, first, last, k0)) {
            add_tile<false>(edges, first, last, directions, num_directions, k0, parts);
        } else {
            add_tile<true>(edges, first, last, directions, num_directions, k0, parts);
        }
    }
}

template void edge_sums<detail::VectorIsa::KORVANE_ISA>(const EdgeSources&, const double*, std::ptrdiff_t, double,
                                                        std::complex<double>*);

}  // namespace korvane::simd
