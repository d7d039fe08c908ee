// Near-to-far-field transformation of surface samples.
#include "korvane/far_field.hpp"

#include "detail.hpp"
#include "simd/far_field_sum.hpp"
#include "stratton_chu.hpp"
#include "korvane/constants.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace korvane {

namespace {

using Eigen::Vector3cd;
using Eigen::Vector3d;
using Complex = std::complex<double>;
using simd::kFarFieldBlock;
using simd::kSampleStride;

// The plain algebraic cross product of a real and a complex vector.
Vector3cd cross(const Vector3d& a, const Vector3cd& b) {
    // Component formula for a × b with no conjugation of b; for example, x̂ × ŷ gives ẑ.
    return {a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(), a.x() * b.y() - a.y() * b.x()};
}

// The samples in the kernel's layout; the five lists must have one entry per
// sample.
std::vector<double> prepared_samples(const std::vector<Vector3d>& r, const std::vector<Vector3d>& n,
                                     const std::vector<Vector3cd>& E, const std::vector<Vector3cd>& H,
                                     const std::vector<double>& area, double k0) {
    const std::size_t count = r.size();
    // All five lists are compared with r's length, and a mismatch throws before anything is
    // allocated.
    if (n.size() != count || E.size() != count || H.size() != count || area.size() != count) {
        throw std::runtime_error("Sample lists must have equal lengths");
    }
    // Each sample takes kSampleStride doubles. This code fills k0·r in slots 0–2, area-weighted M
    // as real and imaginary pairs in slots 3–8, and area-weighted J the same way in slots 9–14.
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

// The far-field components at `count` directions with the kernel variant
// `isa`: direction(k) gives (theta, phi) of direction k and store(k, e_theta,
// e_phi) takes its result.
template <class Direction, class Store>
void radiate(detail::VectorIsa isa, const std::vector<double>& samples, double k0, std::size_t count,
             Direction direction, Store store) {
    // samples holds a whole number of strides, as built by prepared_samples.
    const std::size_t sample_count = samples.size() / kSampleStride;
    // The common factor j·k0/(4π) is applied to every direction.
    const Complex scale(0.0, k0 / (4.0 * kPi));
    // Directions are processed kFarFieldBlock at a time. For example, if the block were 8, then 20
    // directions would give blocks starting at 0, 8 and 16, and the last would have size 4.
    for (std::size_t first = 0; first < count; first += kFarFieldBlock) {
        const int size = static_cast<int>(std::min<std::size_t>(kFarFieldBlock, count - first));
        // Unused places of the last block hold the zero vector.
        double ux[kFarFieldBlock] = {}, uy[kFarFieldBlock] = {}, uz[kFarFieldBlock] = {};
        for (int d = 0; d < size; ++d) {
            const auto [theta, phi] = direction(first + d);
            const Vector3d u = detail::unit_direction(theta, phi);
            ux[d] = u.x(), uy[d] = u.y(), uz[d] = u.z();
        }
        // sums is zeroed before the kernel fills it. Rows 0–5 hold L and rows 6–11 hold N as real
        // and imaginary parts per component, with one column per direction in the block.
        simd::FarFieldSums sums = {};
        detail::call_variant(isa, [&](auto variant) {
            simd::far_field_sums<decltype(variant)::value>(ux, uy, uz, samples.data(), sample_count, sums);
        });
        for (int d = 0; d < size; ++d) {
            // The angles are fetched again from direction rather than kept from the first pass
            // over the block.
            const auto [theta, phi] = direction(first + d);
            const Vector3d u(ux[d], uy[d], uz[d]);
            Vector3cd L, N;
            for (int c = 0; c < 3; ++c) {
                L[c] = Complex(sums[2 * c][d], sums[2 * c + 1][d]);
                N[c] = Complex(sums[6 + 2 * c][d], sums[7 + 2 * c][d]);
            }
            // F = j·k0/(4π)·(u × L + η0·u × (u × N)), with η0 the free-space impedance; only its θ
            // and φ components are stored.
            const Vector3cd F = scale * (cross(u, L) + kFreeSpaceImpedance * cross(u, cross(u, N)));
            // These are the spherical unit vectors at (theta, phi); for example, theta 0 and phi 0
            // give θ̂ = (1, 0, 0) and φ̂ = (0, 1, 0).
            const Vector3d theta_hat(std::cos(theta) * std::cos(phi), std::cos(theta) * std::sin(phi), -std::sin(theta));
            const Vector3d phi_hat(-std::sin(phi), std::cos(phi), 0.0);
            // The unit vectors are real: Eigen's dot, which conjugates its
            // left side, is the plain sum of products here.
            store(first + d, theta_hat.cast<Complex>().dot(F), phi_hat.cast<Complex>().dot(F));
        }
    }
}

}  // namespace

namespace detail {

// This detail variant takes the instruction set explicitly; the result grids are theta_rad.size()
// × phi_rad.size().
FFPattern3D stratton_chu_3d(VectorIsa isa, const std::vector<Vector3d>& r, const std::vector<Vector3d>& n,
                            const std::vector<Vector3cd>& E, const std::vector<Vector3cd>& H,
                            const std::vector<double>& area, const std::vector<double>& theta_rad,
                            const std::vector<double>& phi_rad, double k0) {
    const std::vector<double> samples = prepared_samples(r, n, E, H, area, k0);
    const Eigen::Index rows = static_cast<Eigen::Index>(theta_rad.size());
    const Eigen::Index cols = static_cast<Eigen::Index>(phi_rad.size());
    FFPattern3D pattern;
    // theta varies down the rows and phi across the columns: every column is a copy of theta_rad
    // and every row a copy of phi_rad.
    pattern.theta_grid = Eigen::Map<const Eigen::VectorXd>(theta_rad.data(), rows).replicate(1, cols);
    pattern.phi_grid = Eigen::Map<const Eigen::RowVectorXd>(phi_rad.data(), cols).replicate(rows, 1);
    pattern.E_theta.resize(rows, cols);
    pattern.E_phi.resize(rows, cols);
    // Column-major: direction k is grid point (k mod rows, k / rows).
    radiate(
        isa, samples, k0, static_cast<std::size_t>(rows * cols),
        [&](std::size_t k) { return std::pair(pattern.theta_grid(k), pattern.phi_grid(k)); },
        [&](std::size_t k, Complex e_theta, Complex e_phi) {
            // The linear index k on the column-major matrices is the same index the direction
            // lambda used.
            pattern.E_theta(k) = e_theta;
            pattern.E_phi(k) = e_phi;
        });
    return pattern;
}

}  // namespace detail

std::vector<NTFPoint2D> stratton_chu_2d(const std::vector<Vector3d>& r, const std::vector<Vector3d>& n,
                                        const std::vector<Vector3cd>& E, const std::vector<Vector3cd>& H,
                                        const std::vector<double>& area, const std::vector<double>& theta_rad,
                                        double phi_rad, double k0) {
    const std::vector<double> samples = prepared_samples(r, n, E, H, area, k0);
    // There is one sample per theta, all at the fixed phi_rad.
    std::vector<NTFPoint2D> cut(theta_rad.size());
    radiate(
        detail::widest_vector_isa(), samples, k0, theta_rad.size(),
        [&](std::size_t k) { return std::pair(theta_rad[k], phi_rad); },
        [&](std::size_t k, Complex e_theta, Complex e_phi) {
            // The cut stores theta in degrees, with the θ and φ field components.
            cut[k] = {detail::degrees(theta_rad[k]), e_theta, e_phi};
        });
    return cut;
}

FFPattern3D stratton_chu_3d(const std::vector<Vector3d>& r, const std::vector<Vector3d>& n,
                            const std::vector<Vector3cd>& E, const std::vector<Vector3cd>& H,
                            const std::vector<double>& area, const std::vector<double>& theta_rad,
                            const std::vector<double>& phi_rad, double k0) {
    // The public entry point uses the widest variant the CPU offers.
    return detail::stratton_chu_3d(detail::widest_vector_isa(), r, n, E, H, area, theta_rad, phi_rad, k0);
}

}  // namespace korvane
