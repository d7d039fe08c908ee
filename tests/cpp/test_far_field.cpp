#include "korvane/far_field.hpp"

#include "korvane/constants.hpp"

#include "analysis/stratton_chu.hpp"

#include "kernel_variants.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

using namespace korvane;
using namespace korvane::testing_support;
using Eigen::Vector3cd;
using Eigen::Vector3d;
using Complex = std::complex<double>;

namespace {

struct SurfaceSamples {
    std::vector<Vector3d> r, n;
    std::vector<Vector3cd> E, H;
    std::vector<double> area;
};

// Random samples in a 20 cm box, fields of either term of comparable size.
SurfaceSamples random_samples(int count) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> coordinate(-0.1, 0.1), value(-1.0, 1.0), area(0.5e-4, 1.5e-4);
    const auto complex_vector = [&](double scale) -> Vector3cd {
        return Vector3cd(Complex(value(rng), value(rng)), Complex(value(rng), value(rng)),
                         Complex(value(rng), value(rng))) * scale;
    };
    SurfaceSamples s;
    for (int i = 0; i < count; ++i) {
        s.r.emplace_back(coordinate(rng), coordinate(rng), coordinate(rng));
        s.n.push_back(Vector3d(value(rng), value(rng), value(rng)).normalized());
        s.E.push_back(complex_vector(1.0));
        s.H.push_back(complex_vector(1.0 / kFreeSpaceImpedance));
        s.area.push_back(area(rng));
    }
    return s;
}

// a × b without the conjugation that Eigen's cross applies to complex results.
Vector3cd plain_cross(const Vector3cd& a, const Vector3cd& b) {
    return {a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(), a.x() * b.y() - a.y() * b.x()};
}

// (θ̂·F, φ̂·F) term by term as the formula reads, with a bound on |F| that
// sets the scale of rounding.
struct Reference {
    Complex e_theta, e_phi;
    double bound;
};

Reference reference_far_field(const SurfaceSamples& s, double theta, double phi, double k0) {
    const Vector3d u(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
    const Vector3cd uc = u.cast<Complex>();
    Vector3cd F = Vector3cd::Zero();
    double bound = 0.0;
    for (std::size_t i = 0; i < s.r.size(); ++i) {
        const Vector3cd M = plain_cross(s.E[i], s.n[i].cast<Complex>());
        const Vector3cd J = plain_cross(s.n[i].cast<Complex>(), s.H[i]);
        F += s.area[i] * std::exp(Complex(0.0, k0 * u.dot(s.r[i]))) *
             (plain_cross(uc, M) + kFreeSpaceImpedance * plain_cross(uc, plain_cross(uc, J)));
        bound += s.area[i] * (M.norm() + kFreeSpaceImpedance * J.norm());
    }
    const Complex scale(0.0, k0 / (4.0 * kPi));
    F *= scale;
    const Vector3d theta_hat(std::cos(theta) * std::cos(phi), std::cos(theta) * std::sin(phi), -std::sin(theta));
    const Vector3d phi_hat(-std::sin(phi), std::cos(phi), 0.0);
    return {theta_hat.cast<Complex>().dot(F), phi_hat.cast<Complex>().dot(F), std::abs(scale) * bound};
}

class FarFieldSums : public ::testing::TestWithParam<detail::VectorIsa> {};

TEST_P(FarFieldSums, MatchTheFormula) {
    // Two blocks of directions, the second one partly filled; phases from a
    // few radians to 3e5 rad.
    const SurfaceSamples s = random_samples(300);
    std::vector<double> theta, phi;
    for (int k = 0; k < 9; ++k) theta.push_back(k * kPi / 8);
    for (int k = 0; k < 13; ++k) phi.push_back(-kPi + k * 0.5);
    for (const double k0 : {20.0, 2e3, 2e6}) {
        const FFPattern3D pattern = detail::stratton_chu_3d(GetParam(), s.r, s.n, s.E, s.H, s.area, theta, phi, k0);
        ASSERT_EQ(pattern.E_theta.rows(), 9);
        ASSERT_EQ(pattern.E_theta.cols(), 13);
        for (Eigen::Index i = 0; i < 9; ++i) {
            for (Eigen::Index j = 0; j < 13; ++j) {
                const Reference expected = reference_far_field(s, theta[i], phi[j], k0);
                // Rounding of a phase k0 |r| ~ 0.17 k0 alone moves a term by about 1e-16 k0.
                const double tolerance = (1e-13 + 1e-15 * k0) * expected.bound;
                EXPECT_NEAR(std::abs(pattern.E_theta(i, j) - expected.e_theta), 0.0, tolerance) << i << ", " << j;
                EXPECT_NEAR(std::abs(pattern.E_phi(i, j) - expected.e_phi), 0.0, tolerance) << i << ", " << j;
            }
        }
    }
}

TEST_P(FarFieldSums, PhasesStayExactAtAnyArgument) {
    // One sample at height d, k0 = 1: its phase is ±d exactly at theta 0 and
    // π; both components radiate there.
    for (const double d : kFarPhases) {
        SurfaceSamples s;
        s.r = {Vector3d(0.0, 0.0, d)};
        s.n = {Vector3d(0.0, 0.0, 1.0)};
        s.E = {Vector3cd(1.0, Complex(0.0, 0.5), 0.0)};
        s.H = {Vector3cd(0.0, 1.0 / kFreeSpaceImpedance, 0.0)};
        s.area = {1.0};
        const std::vector<double> theta{0.0, kPi}, phi{0.0};
        const FFPattern3D pattern = detail::stratton_chu_3d(GetParam(), s.r, s.n, s.E, s.H, s.area, theta, phi, 1.0);
        for (Eigen::Index i = 0; i < 2; ++i) {
            const Reference expected = reference_far_field(s, theta[i], 0.0, 1.0);
            const Complex field[] = {pattern.E_theta(i, 0), pattern.E_phi(i, 0)};
            const Complex wanted[] = {expected.e_theta, expected.e_phi};
            for (int c = 0; c < 2; ++c) {
                EXPECT_NEAR(std::abs(field[c]), std::abs(wanted[c]), 1e-15 * expected.bound) << d << ", " << i;
                EXPECT_NEAR(std::abs(field[c] - wanted[c]), 0.0, phase_tolerance(d) * expected.bound) << d << ", " << i;
            }
        }
    }
}

TEST_P(FarFieldSums, FarSampleLeavesItsNeighboursExact) {
    // A sample 1e18 m up among near ones, which share its blocks of
    // directions: its phase is far in most directions and near (about 980
    // rad) at theta π/2.
    SurfaceSamples s = random_samples(300);
    s.r[150] = Vector3d(0.0, 0.0, 1e18);
    s.area[150] = 0.01;
    std::vector<double> theta, phi;
    for (int k = 0; k < 9; ++k) theta.push_back(k * kPi / 8);
    for (int k = 0; k < 13; ++k) phi.push_back(-kPi + k * 0.5);
    const double k0 = 16.0;  // a power of two: k0 r̂·r rounds as the reference rounds it
    const FFPattern3D pattern = detail::stratton_chu_3d(GetParam(), s.r, s.n, s.E, s.H, s.area, theta, phi, k0);
    for (Eigen::Index i = 0; i < 9; ++i) {
        for (Eigen::Index j = 0; j < 13; ++j) {
            const Reference expected = reference_far_field(s, theta[i], phi[j], k0);
            const double tolerance = 1e-13 * expected.bound;
            EXPECT_NEAR(std::abs(pattern.E_theta(i, j) - expected.e_theta), 0.0, tolerance) << i << ", " << j;
            EXPECT_NEAR(std::abs(pattern.E_phi(i, j) - expected.e_phi), 0.0, tolerance) << i << ", " << j;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(KernelVariants, FarFieldSums, ::testing::ValuesIn(executable_variants()), variant_name);

}  // namespace
