#include "korvane/network.hpp"

#include "expect_message.hpp"

#include <Eigen/LU>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <stdexcept>
#include <string>

using korvane::MatC;
using korvane::VecC;
using korvane::testing_support::message_of;
using cd = std::complex<double>;

namespace {


// A reciprocal, lossy three-port: a lossless matched divider scaled by 0.9.
MatC lossy_divider() {
    MatC S(3, 3);
    const double a = 0.9 / std::sqrt(2.0);
    S << 0.0, a, a, a, 0.0, 0.0, a, 0.0, 0.0;
    return S;
}

}  // namespace

TEST(ToDb, ClampsTheValueAsGiven) {
    EXPECT_EQ(korvane::to_db(0.0), -400.0);
    EXPECT_EQ(korvane::to_db(-3.0), -400.0);
    EXPECT_EQ(korvane::to_db(1.0), 0.0);
    EXPECT_NEAR(korvane::to_db(0.5), -6.020599913279624, 1e-14);
    EXPECT_EQ(korvane::to_db(10.0), 20.0);
    EXPECT_TRUE(std::isnan(korvane::to_db(std::numeric_limits<double>::quiet_NaN())));
}

TEST(ComputeCoupling, MatchedPortsGiveTheReferenceImpedance) {
    const auto cm = korvane::compute_coupling(MatC::Zero(3, 3), 2e9, 75.0);
    EXPECT_TRUE(cm.Z.isApprox(75.0 * MatC::Identity(3, 3), 1e-15));
    EXPECT_TRUE(cm.Y.isApprox(MatC::Identity(3, 3) / 75.0, 1e-15));
    EXPECT_EQ(cm.S, MatC::Zero(3, 3));
    EXPECT_EQ(cm.frequency, 2e9);
    EXPECT_EQ(cm.z0, 75.0);
    EXPECT_EQ(cm.num_ports, 3);
}

// Open ports (S = I) make I − S singular: Z takes the shifted inverse and Y
// is exactly zero; shorted ports (S = −I) swap the roles.
TEST(ComputeCoupling, OpenAndShortedPortsTakeTheShiftedInverse) {
    const MatC I = MatC::Identity(2, 2);
    const auto open = korvane::compute_coupling(I, 1e9);
    EXPECT_TRUE(open.Z.isApprox(2e12 * 50.0 * I, 1e-12));
    EXPECT_EQ(open.Y, MatC::Zero(2, 2));
    const auto shorted = korvane::compute_coupling(-I, 1e9);
    EXPECT_EQ(shorted.Z, MatC::Zero(2, 2));
    EXPECT_TRUE(shorted.Y.isApprox(2e12 / 50.0 * I, 1e-12));
}

// One open port among matched ones: the rank-deficient branch shifts the
// whole diagonal, so the matched port keeps Z = z0.
TEST(ComputeCoupling, PartlyOpenNetwork) {
    MatC S = MatC::Zero(2, 2);
    S(0, 0) = 1.0;
    const auto cm = korvane::compute_coupling(S, 1e9);
    EXPECT_NEAR(cm.Z(0, 0).real(), 2e12 * 50.0, 1.0);
    EXPECT_NEAR(std::abs(cm.Z(1, 1) - cd(50.0 / (1.0 + 1e-12))), 0.0, 1e-12);
    EXPECT_EQ(cm.Z(0, 1), cd(0.0));
    EXPECT_NEAR(std::abs(cm.Y(0, 0)), 0.0, 1e-30);
    EXPECT_NEAR(std::abs(cm.Y(1, 1) - cd(0.02)), 0.0, 1e-17);
}

// Z and Y of a full-rank network are inverses of each other, and a
// reciprocal network has symmetric Z.
TEST(ComputeCoupling, ImpedanceAndAdmittanceAreInverse) {
    MatC S = lossy_divider();
    S(1, 1) = cd(0.1, -0.2);
    S(2, 2) = cd(-0.05, 0.3);
    const auto cm = korvane::compute_coupling(S, 1e9);
    EXPECT_TRUE((cm.Z * cm.Y).isApprox(MatC::Identity(3, 3), 1e-12));
    EXPECT_TRUE(cm.Z.isApprox(cm.Z.transpose(), 1e-12));
    // back to S: S = (Z − z0 I)(Z + z0 I)⁻¹
    const MatC I = MatC::Identity(3, 3);
    EXPECT_TRUE(((cm.Z - 50.0 * I) * (cm.Z + 50.0 * I).inverse()).isApprox(S, 1e-12));
}

TEST(ComputeCoupling, EmptyAndNonSquareMatrices) {
    const auto empty = korvane::compute_coupling(MatC(0, 0), 1e9);
    EXPECT_EQ(empty.num_ports, 0);
    EXPECT_EQ(empty.Z.size() + empty.Y.size() + empty.S.size(), 0);
    EXPECT_EQ(message_of<std::runtime_error>([] { korvane::compute_coupling(MatC::Zero(2, 3), 1e9); }),
              "S-matrix must be square");
}

TEST(MutualCoupling, DecibelsOfEveryEntry) {
    MatC S(2, 2);
    S << cd(0.3, 0.4), cd(0.0, -0.1), 0.0, 1.0;
    auto cm = korvane::compute_coupling(S, 1e9);
    const Eigen::MatrixXd db = korvane::mutual_coupling_db(cm);
    ASSERT_EQ(db.rows(), 2);
    ASSERT_EQ(db.cols(), 2);
    EXPECT_NEAR(db(0, 0), 20.0 * std::log10(0.5), 1e-13);
    EXPECT_NEAR(db(0, 1), -20.0, 1e-13);
    EXPECT_EQ(db(1, 0), -400.0);
    EXPECT_EQ(db(1, 1), 0.0);
    EXPECT_EQ(korvane::mutual_coupling_db(korvane::CouplingMatrix{}).size(), 0);
}

TEST(ActiveReflection, ReflectedOverIncidentWave) {
    MatC S(3, 3);
    S << cd(0.1, 0.1), 0.2, cd(0.0, 0.3), 0.2, -0.1, 0.05, cd(0.0, 0.3), 0.05, 0.4;
    VecC a(3);
    a << 1.0, cd(0.0, 1.0), 0.0;
    const VecC gamma = korvane::active_reflection(S, a);
    ASSERT_EQ(gamma.size(), 3);
    EXPECT_NEAR(std::abs(gamma(0) - (cd(0.1, 0.1) + cd(0.0, 0.2))), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(gamma(1) - (cd(0.2) / cd(0.0, 1.0) - 0.1)), 0.0, 1e-15);
    // a port that is not driven has no active reflection
    EXPECT_EQ(gamma(2), cd(0.0));
}

TEST(ActiveReflection, UniformExcitationOfAMatchedPortSumsTheRow) {
    const MatC S = lossy_divider();
    const VecC gamma = korvane::active_reflection(S, VecC::Ones(3));
    EXPECT_NEAR(std::abs(gamma(0) - cd(2.0 * 0.9 / std::sqrt(2.0))), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(gamma(1) - cd(0.9 / std::sqrt(2.0))), 0.0, 1e-15);
}

TEST(ActiveReflection, Errors) {
    EXPECT_EQ(message_of<std::runtime_error>([] { korvane::active_reflection(MatC::Zero(2, 3), VecC::Zero(5)); }),
              "S-matrix must be square");
    EXPECT_EQ(message_of<std::runtime_error>([] { korvane::active_reflection(MatC::Zero(2, 2), VecC::Zero(3)); }),
              "Excitation vector size must match S-matrix dimension");
    EXPECT_EQ(korvane::active_reflection(MatC(0, 0), VecC(0)).size(), 0);
}

// The largest singular value of (1 + tol) I is exactly 1 + tol, which passes;
// the next double above it fails.
TEST(IsPassive, BoundaryIsInclusive) {
    const double tol = 1e-6;
    EXPECT_TRUE(korvane::is_passive((1.0 + tol) * MatC::Identity(3, 3), tol));
    EXPECT_FALSE(korvane::is_passive(std::nextafter(1.0 + tol, 2.0) * MatC::Identity(3, 3), tol));
    EXPECT_TRUE(korvane::is_passive(1.5 * MatC::Identity(2, 2), 0.5));
}

// A lossless network's singular values are all 1; amplification shows in the
// largest singular value even when every entry has modulus below 1.
TEST(IsPassive, SingularValuesNotEntries) {
    MatC unitary(2, 2);
    unitary << cd(0.0, 1.0) / std::sqrt(2.0), 1.0 / std::sqrt(2.0), 1.0 / std::sqrt(2.0), cd(0.0, 1.0) / std::sqrt(2.0);
    EXPECT_TRUE(korvane::is_passive(unitary));
    MatC active(2, 2);
    active << 0.8, 0.8, 0.8, 0.8;  // largest singular value 1.6
    EXPECT_FALSE(korvane::is_passive(active));
    EXPECT_TRUE(korvane::is_passive(lossy_divider()));
}

struct CheckCase {
    const char* name;
    MatC S;
    bool passive, lossless, reciprocal;
};

class NetworkChecks : public testing::TestWithParam<CheckCase> {};

TEST_P(NetworkChecks, AllThree) {
    const CheckCase& c = GetParam();
    EXPECT_EQ(korvane::is_passive(c.S), c.passive);
    EXPECT_EQ(korvane::is_lossless(c.S), c.lossless);
    EXPECT_EQ(korvane::is_reciprocal(c.S), c.reciprocal);
}

MatC circulator() {
    MatC S = MatC::Zero(3, 3);
    S(1, 0) = S(2, 1) = S(0, 2) = 1.0;
    return S;
}

// Largest singular value `scale`, but not lossless at any scale.
MatC divider_with(double scale) { return lossy_divider() / 0.9 * scale; }

// A lossy divider with one entry replaced by `value`.
MatC divider_holding(double value) {
    MatC S = lossy_divider();
    S(1, 0) = value;
    return S;
}

MatC nearly_symmetric(double asymmetry) {
    MatC S(2, 2);
    S << 0.5, 0.3, 0.3 + asymmetry, cd(0.0, 0.5);
    return S;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkChecks,
    testing::Values(CheckCase{"empty", MatC(0, 0), true, true, true},
                    CheckCase{"non_square", MatC::Zero(2, 3), false, false, false},
                    CheckCase{"zero", MatC::Zero(2, 2), true, false, true},
                    CheckCase{"identity", MatC::Identity(4, 4), true, true, true},
                    // a circulator is lossless but not reciprocal
                    CheckCase{"circulator", circulator(), true, true, false},
                    CheckCase{"lossy_divider", lossy_divider(), true, false, true},
                    CheckCase{"divider_at_unit_norm", divider_with(1.0 + 1e-7), true, false, true},
                    CheckCase{"divider_amplifying", divider_with(1.0 + 1e-5), false, false, true},
                    // relative tests: a relative change of 1e-7 is within 1e-6
                    CheckCase{"near_identity", (1.0 + 1e-7) * MatC::Identity(2, 2), true, true, true},
                    CheckCase{"amplifying_identity", (1.0 + 1e-5) * MatC::Identity(2, 2), false, false, true},
                    CheckCase{"nearly_symmetric", nearly_symmetric(1e-8), true, false, true},
                    CheckCase{"asymmetric", nearly_symmetric(1e-4), true, false, false},
                    // no singular value exists for a non-finite entry
                    CheckCase{"nan_entry", divider_holding(std::nan("")), false, false, false},
                    CheckCase{"infinite_entry", divider_holding(HUGE_VAL), false, false, false}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });
