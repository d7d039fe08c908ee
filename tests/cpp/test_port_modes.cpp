/*
 * Tests the port-mode routines in three groups: closed-form TE10 and straight-guide results, the
 * finite-element port eigensolver on a WR-90 cross-section mesh, and the solver's failure
 * messages. Closed-form cases come from parameterised tables and are checked exactly or by
 * relative tolerance. Eigensolver tests check cut-offs, impedances, unit power and wall values
 * against analytic rectangular-guide formulas, using a gradient-energy integral defined here. The
 * cross-section mesh is loaded once and shared; tests that alter it work on their own copy.
 */
#include "korvane/constants.hpp"
#include "korvane/port_modes.hpp"

#include "mesh_fixtures.hpp"

#include <Eigen/LU>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <stdexcept>
#include <string>

using namespace korvane;
using korvane::testing_support::data_mesh;
using korvane::testing_support::mesh_from_text;
using Complex = std::complex<double>;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kA = 0.02286;  // WR-90 broad side (m)
constexpr double kB = 0.01016;  // WR-90 narrow side (m)

// A width whose TE10 cut-off is exactly freq in the arithmetic of both
// closed forms (k0 == kc bit for bit).
double width_at_cutoff(double freq) {
    // Starts from a = pi / k0 and moves one ulp at a time toward the width whose pi / a equals k0
    // exactly, for at most 8 steps. If the loop ends without equality, the last width is returned
    // anyway. The upward step heads toward 1.0, which assumes the width is below one metre.
    const double k0 = freq * 6.283185307179586 / kSpeedOfLight;
    double a = kPi / k0;
    for (int step = 0; step < 8 && kPi / a != k0; ++step) a = std::nextafter(a, kPi / a > k0 ? 1.0 : 0.0);
    return a;
}

// Zero or infinite expectations are compared exactly, because a relative tolerance would be zero
// for the first and infinite for the second. For an infinite expectation, inf - inf gives NaN and
// EXPECT_NEAR would fail.
void expect_rel(double actual, double expected, double tol = 1e-9) {
    if (expected == 0.0 || std::isinf(expected))
        EXPECT_EQ(actual, expected);
    else
        EXPECT_NEAR(actual, expected, tol * std::abs(expected));
}

// The function-local static parses the file on first use and then shares the same mesh across
// tests. Tests that edit it copy it into a local Mesh first.
const Mesh& wr90_section() {
    static const Mesh mesh = data_mesh("wr90_section.msh");
    return mesh;
}

// This is the angular frequency of 10 GHz, the drive frequency of most eigensolver tests.
constexpr double kOmega = 2.0 * kPi * 1e10;

// int |grad u|^2 dA of a nodal field over the triangles, from its own
// gradient formula.
double gradient_energy(const Mesh& mesh, const VecC& u) {
    double sum = 0.0;
    for (const Element& tri : mesh.tris) {
        Eigen::Vector2d p[3];
        Complex v[3];
        for (int k = 0; k < 3; ++k) {
            const std::int32_t pos = mesh.nodeIndex.at(tri.conn[k]);
            p[k] = mesh.nodes[pos].xyz.head<2>();
            v[k] = u[pos];
        }
        Eigen::Matrix2d J;
        J << p[1] - p[0], p[2] - p[0];
        const Eigen::Vector2cd dv(v[1] - v[0], v[2] - v[0]);
        // J^T grad = dv
        const Eigen::Vector2cd grad = J.transpose().inverse().cast<Complex>() * dv;
        sum += 0.5 * std::abs(J.determinant()) * grad.squaredNorm();
    }
    return sum;
}

}  // namespace

// Closed forms.

struct Te10Case {
    // Each case gives the guide width and the drive frequency, then the expected fc, kc, beta and
    // Z0.
    const char* name;
    double a;
    double freq;
    double fc, kc, beta, Z0;
};

class Te10Mode : public testing::TestWithParam<Te10Case> {};

TEST_P(Te10Mode, MatchesClosedForm) {
    const Te10Case& c = GetParam();
    const PortMode mode = solve_te10_mode({c.a, kB}, c.freq);
    EXPECT_EQ(mode.pol, ModePolarization::TE);
    expect_rel(mode.fc, c.fc);
    expect_rel(mode.kc, c.kc);
    expect_rel(mode.omega, 2.0 * kPi * c.freq);
    EXPECT_EQ(mode.beta.imag(), 0.0);
    expect_rel(mode.beta.real(), c.beta);
    EXPECT_EQ(mode.Z0.imag(), 0.0);
    expect_rel(mode.Z0.real(), c.Z0);
    EXPECT_EQ(mode.eps, Complex(8.854187817620389e-12, 0.0));
    EXPECT_EQ(mode.mu, Complex(1.2566370614359173e-06, 0.0));
    // The closed form gives only scalars, so no nodal field is returned.
    EXPECT_EQ(mode.field.size(), 0);
}

// Below and at cut-off, beta and Z0 are expected to be exactly 0. A zero width is expected to give
// infinite fc and kc rather than an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, Te10Mode,
    testing::Values(Te10Case{"Propagating", kA, 1e10, 6557140376.202975, 137.42750015703382, 158.23825631301972,
                             498.9743763085238},
                    Te10Case{"BelowCutoff", kA, 5e9, 6557140376.202975, 137.42750015703382, 0.0, 0.0},
                    Te10Case{"AtCutoff", width_at_cutoff(8e9), 8e9, 8e9, 2.0 * kPi * 8e9 / kSpeedOfLight, 0.0, 0.0},
                    Te10Case{"ZeroWidth", 0.0, 1e10, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::infinity(), 0.0, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

struct StraightCase {
    const char* name;
    double a;
    double length;
    double freq;
    Complex s11, s21;
};

class StraightGuide : public testing::TestWithParam<StraightCase> {};

TEST_P(StraightGuide, MatchesClosedForm) {
    const StraightCase& c = GetParam();
    const SParams2 s = straight_waveguide_sparams({c.a, kB}, c.length, c.freq);
    // Both reflections must match exactly, while transmission gets an absolute 1e-12. s12 == s21
    // checks exact reciprocity.
    EXPECT_EQ(s.s11, c.s11);
    EXPECT_EQ(s.s22, c.s11);
    EXPECT_NEAR(s.s21.real(), c.s21.real(), 1e-12);
    EXPECT_NEAR(s.s21.imag(), c.s21.imag(), 1e-12);
    EXPECT_EQ(s.s12, s.s21);
}

// Below or at cut-off the guide reflects fully: s11 = 1 and s21 = 0. At zero length, s11 = 0 and
// s21 = 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, StraightGuide,
    testing::Values(StraightCase{"Propagating", kA, 0.1, 1e10, 0.0, {-0.9932954616083299, 0.1156033128776797}},
                    StraightCase{"BelowCutoff", kA, 0.1, 5e9, 1.0, 0.0},
                    StraightCase{"AtCutoff", width_at_cutoff(8e9), 0.1, 8e9, 1.0, 0.0},
                    StraightCase{"ZeroLength", kA, 0.0, 1e10, 0.0, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StraightGuide, ZeroLengthTransmitsExactlyOne) {
    // Exact equality here, with no tolerance, so a zero-length phase must yield exactly 1 + 0j.
    EXPECT_EQ(straight_waveguide_sparams({kA, kB}, 0.0, 1e10).s21, Complex(1.0, 0.0));
}

// Eigenmodes of the WR-90 cross-section.

TEST(PortEigens, TeCutoffsOfWr90FromAbove) {
    // On this mesh the constant null-space vector comes out with a positive
    // eigenvalue of rounding size (about 6e-9); it must not become a mode.
    const std::vector<PortMode> modes =
        solve_port_eigens(wr90_section(), 3, kOmega, 1.0, 1.0, ModePolarization::TE);
    ASSERT_EQ(modes.size(), 3u);
    // These are TE10, TE20 and TE01. Since 2b is shorter than a, TE01 lies above TE20, so this is
    // ascending order.
    const double exact[3] = {kSpeedOfLight / (2 * kA), kSpeedOfLight / kA, kSpeedOfLight / (2 * kB)};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(modes[i].fc, exact[i]);  // Rayleigh-Ritz bound
        // The upper bound allows 0.5 % discretisation error above the exact cut-off.
        EXPECT_LT(modes[i].fc, 1.005 * exact[i]);
        EXPECT_NEAR(modes[i].kc, 2 * kPi * modes[i].fc / kSpeedOfLight, 1e-9 * modes[i].kc);
    }
}

TEST(PortEigens, TeModeImpedanceAndUnitPower) {
    const Mesh& mesh = wr90_section();
    const std::vector<PortMode> modes = solve_port_eigens(mesh, 3, kOmega, 1.0, 1.0, ModePolarization::TE);
    ASSERT_EQ(modes.size(), 3u);
    const double k0 = kOmega / kSpeedOfLight;
    for (const PortMode& mode : modes) {
        EXPECT_EQ(mode.pol, ModePolarization::TE);
        EXPECT_EQ(mode.omega, kOmega);
        EXPECT_EQ(mode.eps, Complex(kVacuumPermittivity));
        EXPECT_EQ(mode.mu, Complex(kVacuumPermeability));
        ASSERT_EQ(mode.field.size(), static_cast<Eigen::Index>(mesh.nodes.size()));
        // Comparing beta squared checks the magnitude but not which root was taken. The sign is
        // tested after the loop.
        const Complex beta_sq = k0 * k0 - mode.kc * mode.kc;
        EXPECT_NEAR(std::abs(mode.beta * mode.beta - beta_sq), 0.0, 1e-9 * k0 * k0);
        const Complex z_te = kOmega * kVacuumPermeability / mode.beta;
        EXPECT_NEAR(std::abs(mode.Z0 - z_te), 0.0, 1e-12 * std::abs(z_te));
        // |E x H*| = omega mu |beta| |grad u|^2 / kc^4 for TE; P = 1/2 of its integral.
        const double power = kOmega * kVacuumPermeability * std::abs(mode.beta) / std::pow(mode.kc, 4) / 2.0 *
                             gradient_energy(mesh, mode.field);
        // Every returned TE mode must be normalised to unit power within 1e-9.
        EXPECT_NEAR(power, 1.0, 1e-9);
    }
    // At 10 GHz only TE10 propagates; TE20 (13.1 GHz) is evanescent with
    // beta = +j|beta|.
    EXPECT_GT(modes[0].beta.real(), 0.0);
    // Exact zeros: a propagating beta must be purely real and an evanescent one purely imaginary.
    EXPECT_EQ(modes[0].beta.imag(), 0.0);
    EXPECT_EQ(modes[1].beta.real(), 0.0);
    EXPECT_GT(modes[1].beta.imag(), 0.0);
}

TEST(PortEigens, NormalisedTe10MatchesAnalyticAmplitude) {
    // Unit power of the TE10 mode of a WR-90 guide at 10 GHz: u = A cos(pi x / a)
    // with A = sqrt(4 a kc^4 / (b omega mu beta pi^2)).
    const PortMode numeric = solve_port_eigens(wr90_section(), 1, kOmega, 1.0, 1.0, ModePolarization::TE).at(0);
    const PortMode exact = solve_te10_mode({kA, kB}, 1e10);
    const double amplitude = std::sqrt(4 * kA * std::pow(exact.kc, 4) /
                                       (kB * kOmega * kVacuumPermeability * exact.beta.real() * kPi * kPi));
    // The peak nodal magnitude stands for A. A 1 % tolerance covers the mesh approximation.
    EXPECT_NEAR(numeric.field.cwiseAbs().maxCoeff(), amplitude, 0.01 * amplitude);
}

TEST(PortEigens, Tm11HoldsTheWallsAtZero) {
    const Mesh& mesh = wr90_section();
    const std::vector<PortMode> modes = solve_port_eigens(mesh, 2, kOmega, 1.0, 1.0, ModePolarization::TM);
    ASSERT_EQ(modes.size(), 2u);
    // TM11 cut-off c/2 * sqrt(1/a^2 + 1/b^2), about 16 GHz for WR-90, so at 10 GHz the mode is
    // evanescent.
    const double exact = kSpeedOfLight / 2.0 * std::hypot(1.0 / kA, 1.0 / kB);
    EXPECT_GE(modes[0].fc, exact);
    EXPECT_LT(modes[0].fc, 1.005 * exact);
    EXPECT_GT(modes[1].fc, modes[0].fc);
    // Each node on a wall line must be held at exactly zero, not merely near it.
    for (const LineElement& line : mesh.lines) {
        EXPECT_EQ(modes[0].field[mesh.nodeIndex.at(line.n0)], Complex(0.0));
        EXPECT_EQ(modes[0].field[mesh.nodeIndex.at(line.n1)], Complex(0.0));
    }
    // Below cut-off: beta = +j|beta|, Z0 = beta / (omega eps).
    const PortMode& tm11 = modes[0];
    EXPECT_GT(tm11.beta.imag(), 0.0);
    const Complex z_tm = tm11.beta / (kOmega * kVacuumPermittivity);
    EXPECT_NEAR(std::abs(tm11.Z0 - z_tm), 0.0, 1e-12 * std::abs(z_tm));
}

TEST(PortEigens, TmWithoutWallLinesIsTheNeumannProblem) {
    Mesh mesh = wr90_section();
    // Relabelling every line with tag 5 leaves no line treated as wall. TM then has no held nodes,
    // so its eigenvalues must equal TE's.
    for (LineElement& line : mesh.lines) line.phys = 5;
    const auto te = solve_port_eigens(mesh, 2, kOmega, 1.0, 1.0, ModePolarization::TE);
    const auto tm = solve_port_eigens(mesh, 2, kOmega, 1.0, 1.0, ModePolarization::TM);
    ASSERT_EQ(tm.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(tm[i].pol, ModePolarization::TM);
        EXPECT_NEAR(tm[i].kc, te[i].kc, 1e-9 * te[i].kc);
    }
}

TEST(PortEigens, DielectricFillingScalesTheWavenumber) {
    // Cut-offs are geometric; eps_r = 4 doubles k, so TE20 propagates.
    const auto modes = solve_port_eigens(wr90_section(), 2, kOmega, 4.0, 1.0, ModePolarization::TE);
    ASSERT_EQ(modes.size(), 2u);
    // With eps_r = 4, k is 2 * omega / c, which puts TE20 above cut-off so its beta is real.
    const double k = 2.0 * kOmega / kSpeedOfLight;
    EXPECT_NEAR(modes[1].beta.real(), std::sqrt(k * k - modes[1].kc * modes[1].kc), 1e-9 * k);
    EXPECT_EQ(modes[1].eps, Complex(4.0 * kVacuumPermittivity));
}

TEST(PortEigens, ModeCountFollowsNumModes) {
    const Mesh& mesh = wr90_section();
    EXPECT_TRUE(solve_port_eigens(mesh, 0, kOmega, 1.0, 1.0, ModePolarization::TE).empty());
    // Every node but the constant null space yields a mode.
    const auto all = solve_port_eigens(mesh, 1 << 30, kOmega, 1.0, 1.0, ModePolarization::TE);
    EXPECT_EQ(all.size(), mesh.nodes.size() - 1);
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_LE(all[i - 1].fc, all[i].fc);
    // A negative count reaches a std::vector size request; the test expects length_error with
    // message "vector".
    EXPECT_THROW(
        {
            try {
                solve_port_eigens(mesh, -1, kOmega, 1.0, 1.0, ModePolarization::TE);
            } catch (const std::length_error& e) {
                EXPECT_STREQ(e.what(), "vector");
                throw;
            }
        },
        std::length_error);
}

TEST(PortEigens, NodeOutsideTheTrianglesTakesNoPart) {
    Mesh mesh = wr90_section();
    const auto reference = solve_port_eigens(mesh, 1, kOmega, 1.0, 1.0, ModePolarization::TE);
    // The appended node is in the index but in no triangle. Its field entry must be exactly zero
    // and the first cut-off unchanged.
    mesh.nodeIndex[99999] = static_cast<std::int32_t>(mesh.nodes.size());
    mesh.nodes.push_back({99999, Eigen::Vector3d(0.0, 0.0, 0.05)});
    const auto modes = solve_port_eigens(mesh, 1, kOmega, 1.0, 1.0, ModePolarization::TE);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0].field.size(), static_cast<Eigen::Index>(mesh.nodes.size()));
    EXPECT_EQ(modes[0].field[mesh.nodes.size() - 1], Complex(0.0));
    EXPECT_NEAR(modes[0].kc, reference[0].kc, 1e-9 * reference[0].kc);
}

TEST(PortEigens, EveryNodeHeldGivesNoModes) {
    // One triangle whose three sides are wall lines.
    const Mesh mesh = mesh_from_text(
        "$Nodes\n3\n1 0 0 0\n2 1 0 0\n3 0 1 0\n$EndNodes\n"
        "$Elements\n4\n1 2 1 2 1 2 3\n2 1 1 1 1 2\n3 1 1 1 2 3\n4 1 1 1 3 1\n$EndElements\n");
    // With all three nodes held, the TM problem has no unknowns; the result is an empty list, not
    // an exception.
    EXPECT_TRUE(solve_port_eigens(mesh, 3, kOmega, 1.0, 1.0, ModePolarization::TM).empty());
}

// Failures, in the order they are met.

struct EigensFault {
    // Each fault gives a test name, mesh text, drive frequency, polarisation and the exact message
    // expected from what().
    const char* name;
    const char* mesh_text;
    double omega;
    ModePolarization pol;
    const char* message;
};

class PortEigensFault : public testing::TestWithParam<EigensFault> {};

TEST_P(PortEigensFault, RaisesItsMessage) {
    const EigensFault& c = GetParam();
    const Mesh mesh = mesh_from_text(c.mesh_text);
    try {
        // Reaching the next line means nothing was thrown, which fails the test.
        solve_port_eigens(mesh, 1, c.omega, 1.0, 1.0, c.pol);
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), c.message);
    }
}

// The mesh holds only a line element and no triangles.
constexpr const char* kNoTriangles =
    "$Nodes\n2\n1 0 0 0\n2 1 0 0\n$EndNodes\n$Elements\n1\n1 1 1 1 1 2\n$EndElements\n";
constexpr const char* kTriangle =
    "$Nodes\n3\n1 0 0 0\n2 1 0 0\n3 0 1 0\n$EndNodes\n$Elements\n1\n1 2 1 2 1 2 3\n$EndElements\n";
// The wall line names node 7, which is not among the nodes, so looking up its index fails.
constexpr const char* kWallToMissingNode =
    "$Nodes\n3\n1 0 0 0\n2 1 0 0\n3 0 1 0\n$EndNodes\n$Elements\n2\n1 2 1 2 1 2 3\n2 1 1 1 1 7\n$EndElements\n";

// The first case has both no triangles and zero omega, and expects the 2D-mesh message. That pins
// the mesh check ahead of the frequency check.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortEigensFault,
    testing::Values(
        EigensFault{"NoTrianglesBeforeZeroOmega", kNoTriangles, 0.0, ModePolarization::TE,
                    "Port eigensolver requires a 2D mesh."},
        EigensFault{"ZeroOmega", kTriangle, 0.0, ModePolarization::TE, "Port eigensolver requires non-zero frequency."},
        EigensFault{"TmWallNodeMissing", kWallToMissingNode, kOmega, ModePolarization::TM,
                    "unordered_map::at: key not found"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PortEigens, TriangleNodeMissingFromIndex) {
    Mesh mesh = mesh_from_text(kTriangle);
    // With the key erased, the node lookup by id throws out_of_range.
    mesh.nodeIndex.erase(2);
    EXPECT_THROW(solve_port_eigens(mesh, 1, kOmega, 1.0, 1.0, ModePolarization::TE), std::out_of_range);
    // The index now points past the three stored nodes; the expected "vector" message shows a
    // bounds-checked vector access raises it.
    mesh.nodeIndex[2] = 5;  // a position outside nodes
    try {
        solve_port_eigens(mesh, 1, kOmega, 1.0, 1.0, ModePolarization::TE);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "vector");
    }
}
