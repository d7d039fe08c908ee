// Near-to-far-field transformation of surface samples.
#include "korvane/far_field.hpp"

#include "detail.hpp"
#include "korvane/constants.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

// The sum over directions and samples is the whole cost; on x86-64 it is
// compiled for several instruction sets and the best one is chosen at load.
#if defined(__x86_64__) && defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
#define KORVANE_SIMD_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define KORVANE_SIMD_CLONES
#endif

namespace korvane {

namespace {

using Eigen::Vector3cd;
using Eigen::Vector3d;
using Complex = std::complex<double>;

// Directions summed together; the inner loop runs over them.
constexpr int kBlock = 64;

// Per sample: k0·r, then the real and imaginary parts of area·(E × n) and
// of area·(n × H), component by component.
constexpr int kSampleStride = 15;

// Accumulated sums of one block: row 2c + p holds part p (real, imaginary)
// of component c, c = 0..2 for Σ a·e·(E × n) and 3..5 for Σ a·e·(n × H).
using BlockSums = double[12][kBlock];

// The plain algebraic cross product of a real and a complex vector.
Vector3cd cross(const Vector3d& a, const Vector3cd& b) {
    return {a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(), a.x() * b.y() - a.y() * b.x()};
}

// The samples laid out kSampleStride doubles apiece; the five lists must
// have one entry per sample.
std::vector<double> prepared_samples(const std::vector<Vector3d>& r, const std::vector<Vector3d>& n,
                                     const std::vector<Vector3cd>& E, const std::vector<Vector3cd>& H,
                                     const std::vector<double>& area, double k0) {
    const std::size_t count = r.size();
    if (n.size() != count || E.size() != count || H.size() != count || area.size() != count) {
        throw std::runtime_error("Sample lists must have equal lengths");
    }
    std::vector<double> samples(kSampleStride * count);
    for (std::size_t i = 0; i < count; ++i) {
        double* s = &samples[kSampleStride * i];
        const Vector3d k0_r = k0 * r[i];
        // M = E × n and J = n × H, both algebraic.
        const Vector3cd M = -cross(n[i], E[i]);
        const Vector3cd J = cross(n[i], H[i]);
        for (int c = 0; c < 3; ++c) {
            s[c] = k0_r[c];
            s[3 + 2 * c] = area[i] * M[c].real();
            s[4 + 2 * c] = area[i] * M[c].imag();
            s[9 + 2 * c] = area[i] * J[c].real();
            s[10 + 2 * c] = area[i] * J[c].imag();
        }
    }
    return samples;
}

// sin x and cos x, branch-free so that loops over x vectorise. x is reduced
// by the nearest multiple q of π/2 (Cody-Waite, three parts of π/2), then
// evaluated by minimax polynomials on [-π/4, π/4]; the error stays within a
// few ulp of the argument's own resolution for |x| < 2^50.
inline void sin_cos(double x, double& sin_x, double& cos_x) {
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

// Adds every sample's exp(+j k0 r̂·r)-weighted currents to the sums of one
// block of directions (unit vectors ux, uy, uz).
KORVANE_SIMD_CLONES
void accumulate_block(const double (&ux)[kBlock], const double (&uy)[kBlock], const double (&uz)[kBlock],
                      const double* samples, std::size_t count, BlockSums& sums) {
    for (std::size_t i = 0; i < count; ++i) {
        double s[kSampleStride];
        std::copy(samples + kSampleStride * i, samples + kSampleStride * (i + 1), s);
        for (int d = 0; d < kBlock; ++d) {
            double sin_psi, cos_psi;
            sin_cos(ux[d] * s[0] + uy[d] * s[1] + uz[d] * s[2], sin_psi, cos_psi);
            for (int c = 0; c < 6; ++c) {
                const double re = s[3 + 2 * c], im = s[4 + 2 * c];
                sums[2 * c][d] += cos_psi * re - sin_psi * im;
                sums[2 * c + 1][d] += cos_psi * im + sin_psi * re;
            }
        }
    }
}

Vector3d unit_r(double theta, double phi) {
    return {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
}

// The far-field components at `count` directions: direction(k) gives
// (theta, phi) of direction k and store(k, e_theta, e_phi) takes its result.
template <class Direction, class Store>
void radiate(const std::vector<double>& samples, double k0, std::size_t count, Direction direction, Store store) {
    const std::size_t sample_count = samples.size() / kSampleStride;
    const Complex scale(0.0, k0 / (4.0 * kPi));
    for (std::size_t first = 0; first < count; first += kBlock) {
        const int size = static_cast<int>(std::min<std::size_t>(kBlock, count - first));
        // Unused places of the last block hold the zero vector.
        double ux[kBlock] = {}, uy[kBlock] = {}, uz[kBlock] = {};
        for (int d = 0; d < size; ++d) {
            const auto [theta, phi] = direction(first + d);
            const Vector3d u = unit_r(theta, phi);
            ux[d] = u.x(), uy[d] = u.y(), uz[d] = u.z();
        }
        BlockSums sums = {};
        accumulate_block(ux, uy, uz, samples.data(), sample_count, sums);
        for (int d = 0; d < size; ++d) {
            const auto [theta, phi] = direction(first + d);
            const Vector3d u = unit_r(theta, phi);
            Vector3cd L, N;
            for (int c = 0; c < 3; ++c) {
                L[c] = Complex(sums[2 * c][d], sums[2 * c + 1][d]);
                N[c] = Complex(sums[6 + 2 * c][d], sums[7 + 2 * c][d]);
            }
            const Vector3cd F = scale * (cross(u, L) + kFreeSpaceImpedance * cross(u, cross(u, N)));
            const Vector3d theta_hat(std::cos(theta) * std::cos(phi), std::cos(theta) * std::sin(phi), -std::sin(theta));
            const Vector3d phi_hat(-std::sin(phi), std::cos(phi), 0.0);
            // The unit vectors are real: Eigen's dot, which conjugates its
            // left side, is the plain sum of products here.
            store(first + d, theta_hat.cast<Complex>().dot(F), phi_hat.cast<Complex>().dot(F));
        }
    }
}

}  // namespace

std::vector<NTFPoint2D> stratton_chu_2d(const std::vector<Vector3d>& r, const std::vector<Vector3d>& n,
                                        const std::vector<Vector3cd>& E, const std::vector<Vector3cd>& H,
                                        const std::vector<double>& area, const std::vector<double>& theta_rad,
                                        double phi_rad, double k0) {
    const std::vector<double> samples = prepared_samples(r, n, E, H, area, k0);
    std::vector<NTFPoint2D> cut(theta_rad.size());
    radiate(
        samples, k0, theta_rad.size(), [&](std::size_t k) { return std::pair(theta_rad[k], phi_rad); },
        [&](std::size_t k, Complex e_theta, Complex e_phi) {
            cut[k] = {detail::degrees(theta_rad[k]), e_theta, e_phi};
        });
    return cut;
}

FFPattern3D stratton_chu_3d(const std::vector<Vector3d>& r, const std::vector<Vector3d>& n,
                            const std::vector<Vector3cd>& E, const std::vector<Vector3cd>& H,
                            const std::vector<double>& area, const std::vector<double>& theta_rad,
                            const std::vector<double>& phi_rad, double k0) {
    const std::vector<double> samples = prepared_samples(r, n, E, H, area, k0);
    const Eigen::Index rows = static_cast<Eigen::Index>(theta_rad.size());
    const Eigen::Index cols = static_cast<Eigen::Index>(phi_rad.size());
    FFPattern3D pattern;
    pattern.theta_grid = Eigen::Map<const Eigen::VectorXd>(theta_rad.data(), rows).replicate(1, cols);
    pattern.phi_grid = Eigen::Map<const Eigen::RowVectorXd>(phi_rad.data(), cols).replicate(rows, 1);
    pattern.E_theta.resize(rows, cols);
    pattern.E_phi.resize(rows, cols);
    // Column-major: direction k is grid point (k mod rows, k / rows).
    radiate(
        samples, k0, static_cast<std::size_t>(rows * cols),
        [&](std::size_t k) { return std::pair(pattern.theta_grid(k), pattern.phi_grid(k)); },
        [&](std::size_t k, Complex e_theta, Complex e_phi) {
            pattern.E_theta(k) = e_theta;
            pattern.E_phi(k) = e_phi;
        });
    return pattern;
}

}  // namespace korvane
