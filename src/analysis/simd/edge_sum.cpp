// One variant of the radiated edge sum, compiled with the vector
// instructions of KORVANE_ISA (portable, avx2 or avx512), -fopenmp-simd and
// -fno-math-errno. Everything but the entry point has internal linkage and
// no library template is instantiated here, so the linker never mixes
// variants.
#include "edge_sum.hpp"

#include <cmath>

#define KORVANE_CONCAT_(a, b) a##b
#define KORVANE_CONCAT(a, b) KORVANE_CONCAT_(a, b)

namespace korvane::simd {
namespace {

// Edges per tile: the tile's arrays stay in the first-level cache while
// every direction passes over them.
constexpr std::ptrdiff_t kTile = 512;

constexpr double kTwoOverPi = 0.63661977236758134308;
// Adding and subtracting 1.5 · 2^52 rounds a double below 2^51 to an integer.
constexpr double kRoundingShift = 6755399441055744.0;
// π/2 in three parts; the first has 33 bits, so q · kHalfPiHigh is exact for
// |q| < 2^20.
constexpr double kHalfPiHigh = 1.57079632673412561417e+00;
constexpr double kHalfPiMiddle = 6.07710050650619224932e-11;
constexpr double kHalfPiLow = 2.02226624879595063154e-21;

double round_to_integer(double v) { return (v + kRoundingShift) - kRoundingShift; }

// sin and cos of x for |x| ≤ kLargestReducedPhase, branch-free so that the
// loop around it vectorises: x = q π/2 + r with |r| ≤ π/4, minimax
// polynomials in r, then the quadrant q mod 4 swaps and signs them.
void reduced_sincos(double x, double& s, double& c) {
    const double q = round_to_integer(x * kTwoOverPi);
    double r = x - q * kHalfPiHigh;
    r = r - q * kHalfPiMiddle;
    r = r - q * kHalfPiLow;
    const double z = r * r;
    const double sin_r =
        r + r * z *
                (-1.66666666666666307295e-1 +
                 z * (8.33333333332211858878e-3 +
                      z * (-1.98412698295895385996e-4 +
                           z * (2.75573136213857245213e-6 +
                                z * (-2.50507477628578072866e-8 + z * 1.58962301576546568060e-10)))));
    const double cos_r =
        1.0 - 0.5 * z +
        z * z *
            (4.16666666666665929218e-2 +
             z * (-1.38888888888730564116e-3 +
                  z * (2.48015872888517045348e-5 +
                       z * (-2.75573141792967388112e-7 +
                            z * (2.08757008419747316778e-9 + z * -1.13585365213876817300e-11)))));
    // q mod 4 as one of −2 … 2 (−2 and 2 both mean 2, −1 means 3).
    const double quadrant = q - 4.0 * round_to_integer(q * 0.25);
    const bool odd = quadrant == 1.0 || quadrant == -1.0;
    const bool half_turn = quadrant == 2.0 || quadrant == -2.0;
    const double sin_part = odd ? cos_r : sin_r;
    const double cos_part = odd ? sin_r : cos_r;
    s = half_turn || quadrant == -1.0 ? -sin_part : sin_part;
    c = half_turn || quadrant == 1.0 ? -cos_part : cos_part;
}

}  // namespace

void KORVANE_CONCAT(edge_sums_, KORVANE_ISA)(const EdgeSources& edges, const double* directions,
                                             std::ptrdiff_t num_directions, double k0, std::complex<double>* sums) {
    // Real and imaginary part of each sum, as std::complex lays them out.
    double* const parts = reinterpret_cast<double*>(sums);
    for (std::ptrdiff_t k = 0; k < 2 * num_directions; ++k) parts[k] = 0.0;
    // Local copies: the compiler cannot tell that the stores into parts
    // leave the pointers in `edges` alone, and would reload them.
    const double *mx = edges.mx, *my = edges.my, *mz = edges.mz;
    const double *tx = edges.tx, *ty = edges.ty, *tz = edges.tz;
    const double *xr = edges.xr, *xi = edges.xi;
    for (std::ptrdiff_t first = 0; first < edges.count; first += kTile) {
        const std::ptrdiff_t last = first + kTile < edges.count ? first + kTile : edges.count;
        for (std::ptrdiff_t a = 0; a < num_directions; ++a) {
            const double rx = directions[3 * a], ry = directions[3 * a + 1], rz = directions[3 * a + 2];
            double re = 0.0, im = 0.0;
#pragma omp simd reduction(+ : re, im)
            for (std::ptrdiff_t i = first; i < last; ++i) {
                const double phase = k0 * (rx * mx[i] + ry * my[i] + rz * mz[i]);
                const double cx = ry * tz[i] - rz * ty[i];
                const double cy = rz * tx[i] - rx * tz[i];
                const double cz = rx * ty[i] - ry * tx[i];
                const double weight = std::sqrt(cx * cx + cy * cy + cz * cz);
                double s, c;
                reduced_sincos(phase, s, c);
                re += weight * (xr[i] * c - xi[i] * s);
                im += weight * (xr[i] * s + xi[i] * c);
            }
            parts[2 * a] += re;
            parts[2 * a + 1] += im;
        }
    }
}

}  // namespace korvane::simd
