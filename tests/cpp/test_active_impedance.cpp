#include "korvane/active_impedance.hpp"

#include "detail.hpp"
#include "expect_message.hpp"

#include <gtest/gtest.h>

#include <cblas.h>

#include <cmath>
#include <complex>
#include <limits>
#include <stdexcept>
#include <vector>

using korvane::MatC;
using korvane::VecC;
using korvane::testing_support::message_of;
using cd = std::complex<double>;

namespace {

// A record whose port count disagrees with its S-matrix; the library never
// makes one, but nothing stops a C++ caller.
korvane::CouplingMatrix record(const MatC& S, std::int32_t num_ports) {
    korvane::CouplingMatrix cm;
    cm.S = S;
    cm.z0 = 50.0;
    cm.num_ports = num_ports;
    return cm;
}

std::vector<Eigen::Vector3d> on_x_axis(int n) {
    std::vector<Eigen::Vector3d> positions;
    for (int i = 0; i < n; ++i) positions.emplace_back(0.01 * i, 0.0, 0.0);
    return positions;
}

}  // namespace

// Z and the scan loss follow Γ, which has one entry per row of S, whatever
// num_ports says.
TEST(ActiveImpedance, InconsistentPortCountReadsOnlyTheExcitation) {
    MatC S(2, 2);
    S << 0.5, 0.0, 0.0, 0.0;
    const auto r = korvane::compute_active_impedance(record(S, 5), VecC::Ones(2));
    ASSERT_EQ(r.Gamma_active.size(), 2);
    ASSERT_EQ(r.Z_active.size(), 2);
    EXPECT_NEAR(std::abs(r.Z_active(0) - cd(150.0)), 0.0, 1e-12);
    EXPECT_EQ(r.Z_active(1), cd(50.0));
    EXPECT_NEAR(r.scan_loss_db, -10.0 * std::log10(1.0 - 0.125), 1e-13);
}

// The scan rejects, before its first angle, what the per-angle evaluation
// would reject there; without angles there is nothing to reject.
TEST(ActiveImpedance, ScanChecksTheRecordOnlyWhenThereIsAnAngle) {
    const auto short_s = record(MatC::Zero(2, 2), 3);
    EXPECT_EQ(message_of<std::runtime_error>(
                  [&] { korvane::active_impedance_scan(short_s, on_x_axis(3), {0.0}, {0.0}, 200.0); }),
              "Excitation size must match S-matrix dimension");
    EXPECT_TRUE(korvane::active_impedance_scan(short_s, on_x_axis(3), {0.0}, {}, 200.0).empty());
    const auto non_square = record(MatC::Zero(2, 3), 2);
    EXPECT_EQ(message_of<std::runtime_error>(
                  [&] { korvane::active_impedance_scan(non_square, on_x_axis(2), {0.0}, {0.0}, 200.0); }),
              "S-matrix must be square");
    EXPECT_EQ(message_of<std::runtime_error>([&] { korvane::compute_active_impedance(non_square, VecC::Ones(2)); }),
              "S-matrix must be square");
}

TEST(ActiveImpedance, NoPortsGiveEmptyResults) {
    const auto scan = korvane::active_impedance_scan(korvane::CouplingMatrix{}, {}, {0.1, 0.2}, {0.3}, 200.0);
    ASSERT_EQ(scan.size(), 2u);
    EXPECT_EQ(scan[1].theta, 0.2);
    EXPECT_EQ(scan[1].Z_active.size() + scan[1].Gamma_active.size(), 0);
    EXPECT_EQ(scan[1].scan_loss_db, 0.0);
}

// modulus_below(z, b) is std::abs(z) < b, also at the bound and where |z|²
// under- or overflows.
TEST(ModulusBelow, AgreesWithTheModulus) {
    const double bound = 1e-20;
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<cd> values = {
        {bound, 0.0}, {std::nextafter(bound, 0.0), 0.0}, {0.0, -bound}, {0.6e-20, 0.8e-20}, {0.6e-20, 0.80000001e-20},
        {1e-200, 1e-200}, {1e200, 0.0}, {0.0, 0.0}, {inf, 0.0}, {std::nan(""), 0.0}, {0.5e-20, 0.5e-20},
        {1.0, 1.0}};
    for (const cd z : values) {
        for (const double b : {bound, 1e-12, 1.0}) {
            EXPECT_EQ(korvane::detail::modulus_below(z, b), std::abs(z) < b) << z << " against " << b;
        }
    }
}

// The scan's products run on one BLAS thread and leave the caller's count.
TEST(ActiveImpedance, ScanLeavesTheCallersBlasThreadCount) {
    const int saved = openblas_get_num_threads();
    openblas_set_num_threads(3);
    const auto coupling = record(0.1 * MatC::Identity(4, 4), 4);
    EXPECT_EQ(korvane::active_impedance_scan(coupling, on_x_axis(4), {0.0, 0.5}, {0.0}, 200.0).size(), 2u);
    EXPECT_EQ(openblas_get_num_threads(), 3);
    openblas_set_num_threads(saved);
}
