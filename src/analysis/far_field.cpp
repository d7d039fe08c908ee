// Near-to-far-field transformation of surface samples.
#include "korvane/far_field.hpp"

#include "detail.hpp"
#include "sin_cos.hpp"
#include "korvane/constants.hpp"

#include <algorithm>
#include <cmath>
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
            detail::sin_cos(ux[d] * s[0] + uy[d] * s[1] + uz[d] * s[2], sin_psi, cos_psi);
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
