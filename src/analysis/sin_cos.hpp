#pragma once
// Sine and cosine together for the vectorised kernels.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace korvane::detail {

// |x| below which sin_cos holds.
constexpr double kSinCosLimit = 0x1p50;

// sin x and cos x, branch-free so that loops over x vectorise. x is reduced
// by the nearest multiple q of π/2 (Cody-Waite, three parts of π/2), then
// evaluated by minimax polynomials on [-π/4, π/4]; the error stays within a
// few ulp of the argument's own resolution for |x| < kSinCosLimit. Beyond,
// the reduction loses the phase and then the magnitude. Internal linkage on
// purpose (here and below): a kernel compiled for another instruction set
// keeps its own copy, so the linker never hands one variant's code to
// another.
static inline void sin_cos(double x, double& sin_x, double& cos_x) {
    constexpr double shifter = 6755399441055744.0;  // 1.5 · 2^52: adding it rounds to an integer
    const double shifted = x * 0.63661977236758134308 + shifter;
    std::uint64_t q;
    std::memcpy(&q, &shifted, sizeof q);  // the low bits of the mantissa hold q
    const double qf = shifted - shifter;
    const double r = ((x - qf * 1.57079632673412561417e+00) - qf * 6.07710050630396597660e-11) -
                     qf * 2.02226624871116645580e-21;
    const double z = r * r;
    const double s = r + r * z *
                             (-1.66666666666666324348e-01 +
                              z * (8.33333333332248946124e-03 +
                                   z * (-1.98412698298579493134e-04 +
                                        z * (2.75573137070700676789e-06 +
                                             z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)))));
    const double c = 1.0 - 0.5 * z +
                     z * z *
                         (4.16666666666666019037e-02 +
                          z * (-1.38888888888741095749e-03 +
                               z * (2.48015872894767294178e-05 +
                                    z * (-2.75573143513906633035e-07 +
                                         z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
    // Quadrant q mod 4: odd quadrants swap sine and cosine, then the signs
    // follow bit 1 of q (sine) and of q + 1 (cosine); done on the bit patterns.
    const std::uint64_t odd = 0 - (q & 1);
    std::uint64_t s_bits, c_bits;
    std::memcpy(&s_bits, &s, sizeof s);
    std::memcpy(&c_bits, &c, sizeof c);
    std::uint64_t sin_bits = ((c_bits & odd) | (s_bits & ~odd)) ^ ((q & 2) << 62);
    std::uint64_t cos_bits = ((s_bits & odd) | (c_bits & ~odd)) ^ (((q + 1) & 2) << 62);
    std::memcpy(&sin_x, &sin_bits, sizeof sin_x);
    std::memcpy(&cos_x, &cos_bits, sizeof cos_x);
}

// Whether sin_cos holds for every phase bounded by `bound`, a sum of
// magnitudes that rounding lets a phase pass by a few ulp; false for NaN.
static inline bool sin_cos_holds_below(double bound) { return bound < kSinCosLimit * (1.0 - 0x1p-40); }

// sin x and cos x at any x: sin_cos where it holds, else the standard
// library, whose reduction is exact at every finite argument. Not for
// vectorised loops.
static inline void exact_sin_cos(double x, double& sin_x, double& cos_x) {
    if (std::fabs(x) < kSinCosLimit) {
        sin_cos(x, sin_x, cos_x);
    } else {
        sin_x = std::sin(x);
        cos_x = std::cos(x);
    }
}

// exact_sin_cos when `exact`, else sin_cos: the one choice of a kernel
// written once for both.
template <bool exact>
static inline void sin_cos_of(double x, double& sin_x, double& cos_x) {
    if constexpr (exact) {
        exact_sin_cos(x, sin_x, cos_x);
    } else {
        sin_cos(x, sin_x, cos_x);
    }
}

}  // namespace korvane::detail
