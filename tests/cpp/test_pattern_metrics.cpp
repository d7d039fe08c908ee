#include "korvane/far_field.hpp"
#include "korvane/pattern_files.hpp"

#include "expect_message.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using korvane::FFPattern3D;
using korvane::testing_support::message_of;

namespace {

constexpr double kPi = 3.141592653589793;

// Degrees first to first + step·(count − 1).
std::vector<double> degrees(double first, double step, int count) {
    std::vector<double> values(count);
    for (int k = 0; k < count; ++k) values[k] = first + step * k;
    return values;
}

// A pattern on the grid theta_deg × phi_deg whose power is power(θ, φ),
// angles in degrees, carried by E_theta alone.
FFPattern3D pattern_of(const std::vector<double>& theta_deg, const std::vector<double>& phi_deg,
                       const std::function<double(double, double)>& power) {
    const Eigen::Index rows = theta_deg.size(), cols = phi_deg.size();
    FFPattern3D p;
    p.theta_grid.resize(rows, cols);
    p.phi_grid.resize(rows, cols);
    p.E_theta.resize(rows, cols);
    p.E_phi = Eigen::MatrixXcd::Zero(rows, cols);
    for (Eigen::Index i = 0; i < rows; ++i) {
        for (Eigen::Index j = 0; j < cols; ++j) {
            p.theta_grid(i, j) = theta_deg[i] * kPi / 180;
            p.phi_grid(i, j) = phi_deg[j] * kPi / 180;
            p.E_theta(i, j) = std::sqrt(power(theta_deg[i], phi_deg[j]));
        }
    }
    return p;
}

// Half power at `width` degrees from `centre`.
double half_at(double offset, double width) { return std::pow(0.5, (offset / width) * (offset / width)); }

// A beam on the north pole whose half-power angle from the pole is 20.5
// degrees in the plane phi = 0 and 30.5 degrees in the plane phi = 90.
double pole_beam(double theta, double phi) {
    const double c = std::cos(phi * kPi / 180), s = std::sin(phi * kPi / 180);
    return half_at(theta, std::sqrt(20.5 * 20.5 * c * c + 30.5 * 30.5 * s * s));
}

}  // namespace

TEST(PatternDb, RelativeToThePeakWithAFloor) {
    const FFPattern3D p = pattern_of(degrees(0, 10, 3), degrees(0, 10, 2), [](double theta, double phi) {
        if (theta == 10 && phi == 0) return 1.0;
        if (theta == 20 && phi == 10) return 1e-21;
        return 0.5;
    });
    const Eigen::MatrixXd dB = p.pattern_dB();
    EXPECT_EQ(dB(1, 0), 0.0);
    EXPECT_NEAR(dB(0, 0), -3.0103, 1e-4);
    EXPECT_NEAR(dB(2, 0), 10 * std::log10(0.5), 1e-12);
    EXPECT_EQ(dB(2, 1), -200.0);
    const FFPattern3D none = pattern_of(degrees(0, 10, 3), degrees(0, 10, 2), [](double, double) { return 0.0; });
    EXPECT_EQ(none.pattern_dB(), Eigen::MatrixXd::Constant(3, 2, -200.0));
    EXPECT_EQ(FFPattern3D().pattern_dB().size(), 0);
}

TEST(Directivity, ConstantPowerOverTheSphereIsIsotropic) {
    const FFPattern3D p = pattern_of(degrees(0, 1, 181), degrees(0, 1, 361), [](double, double) { return 3.0; });
    EXPECT_NEAR(korvane::compute_directivity(p), 1.0, 1e-4);
    EXPECT_DOUBLE_EQ(korvane::compute_max_gain(p, 0.5), 0.5 * korvane::compute_directivity(p));
    EXPECT_DOUBLE_EQ(korvane::compute_max_gain(p), korvane::compute_directivity(p));
}

TEST(Directivity, DegenerateGrids) {
    const auto one = [](double, double) { return 1.0; };
    const auto zero = [](double, double) { return 0.0; };
    EXPECT_EQ(korvane::compute_directivity(pattern_of({45}, degrees(0, 10, 36), one)), 1.0);
    EXPECT_EQ(korvane::compute_directivity(pattern_of(degrees(0, 10, 19), {0}, one)), 1.0);
    EXPECT_EQ(korvane::compute_directivity(pattern_of({45}, degrees(0, 10, 36), zero)), 0.0);
    EXPECT_EQ(korvane::compute_directivity(pattern_of(degrees(0, 10, 19), degrees(0, 10, 37), zero)), 0.0);
    EXPECT_EQ(korvane::compute_directivity(FFPattern3D()), 0.0);
    EXPECT_EQ(korvane::compute_max_gain(FFPattern3D(), 0.5), 0.0);
}

TEST(Beamwidth, OffThePoleBetweenTheFirstSamplesAtHalfPower) {
    // Half power 12 degrees off the peak in theta, 22 in phi: the first
    // samples at or below it lie 15 and 25 degrees away.
    const FFPattern3D p = pattern_of(degrees(0, 5, 37), degrees(0, 5, 72), [](double theta, double phi) {
        return half_at(theta - 45, 12) * half_at(phi - 90, 22);
    });
    const auto [e_plane, h_plane] = korvane::compute_hpbw(p);
    EXPECT_NEAR(e_plane, 30.0, 1e-12);
    EXPECT_NEAR(h_plane, 50.0 * std::sin(kPi / 4), 1e-12);
}

TEST(Beamwidth, NoHalfPowerPointGivesTheGridSpan) {
    const FFPattern3D p =
        pattern_of(degrees(10, 5, 15), degrees(0, 5, 72), [](double, double phi) { return half_at(phi - 90, 22); });
    EXPECT_NEAR(korvane::compute_hpbw(p).first, 70.0, 1e-12);
}

TEST(Beamwidth, EqualMaximaTakeTheLowestColumnThenRow) {
    // Two beams of equal peak: the narrow one at phi 100 is met first.
    const FFPattern3D columns = pattern_of(degrees(0, 5, 37), degrees(0, 5, 72), [](double theta, double phi) {
        return std::max(half_at(theta - 60, 12) * half_at(phi - 100, 12), half_at(theta - 60, 32) * half_at(phi - 200, 32));
    });
    EXPECT_NEAR(korvane::compute_hpbw(columns).first, 30.0, 1e-12);
    // Equal peaks at theta 40 and 80 in one column: row 40 is the peak.
    const FFPattern3D rows = pattern_of(degrees(0, 5, 37), degrees(0, 5, 72), [](double theta, double phi) {
        return std::max(half_at(theta - 40, 8), half_at(theta - 80, 8)) * half_at(phi - 90, 22);
    });
    EXPECT_NEAR(korvane::compute_hpbw(rows).second, 50.0 * std::sin(40 * kPi / 180), 1e-12);
}

TEST(Beamwidth, PeakOnAPoleIsMeasuredThroughThePole) {
    struct Case {
        std::vector<double> theta, phi;
        std::function<double(double, double)> power;
        double e_plane, h_plane;
    };
    const auto south = [](double theta, double phi) { return pole_beam(180 - theta, phi); };
    // Rounding makes one column of the pole's row the largest: the planes
    // still start from the first column.
    const auto noisy = [](double theta, double phi) {
        return pole_beam(theta, phi) * (theta == 0 && phi == 37 ? 1 + 1e-15 : 1);
    };
    const Case cases[] = {
        // Columns at 0, 90, 180 and 270 degrees: both sides of both planes.
        {degrees(0, 1, 181), degrees(0, 1, 361), pole_beam, 42.0, 62.0},
        {degrees(0, 1, 181), degrees(0, 1, 361), south, 42.0, 62.0},
        {degrees(0, 1, 181), degrees(0, 1, 361), noisy, 42.0, 62.0},
        // Only a quarter turn: the missing sides mirror the present ones.
        {degrees(0, 1, 181), degrees(0, 1, 91), pole_beam, 42.0, 62.0},
        // A single column: the H-plane repeats the E-plane's side.
        {degrees(0, 1, 181), {0}, pole_beam, 42.0, 42.0},
    };
    for (const Case& c : cases) {
        const auto [e_plane, h_plane] = korvane::compute_hpbw(pattern_of(c.theta, c.phi, c.power));
        EXPECT_NEAR(e_plane, c.e_plane, 1e-9);
        EXPECT_NEAR(h_plane, c.h_plane, 1e-9);
    }
}

TEST(PatternMetrics, DescendingListsMeasureAsAscendingOnes) {
    // A short dipole (sin²θ: directivity 1.5, E-plane 90 degrees, no
    // half-power point in phi), a beam off the pole and one on the pole,
    // on 1-degree grids with either list reversed. The dipole's power is
    // taken at θ folded to [0, 90] so that both samples at half power, 45
    // and 135 degrees, round alike.
    const auto dipole = [](double theta, double) {
        return std::pow(std::sin(std::min(theta, 180 - theta) * kPi / 180), 2);
    };
    const auto beam = [](double theta, double phi) { return half_at(theta - 45, 12) * half_at(phi - 90, 22); };
    struct Case {
        std::function<double(double, double)> power;
        double e_plane, h_plane;
    };
    const Case cases[] = {
        {dipole, 90.0, 360.0},
        {beam, 26.0, 46.0 * std::sin(kPi / 4)},
        {pole_beam, 42.0, 62.0},
    };
    const std::vector<double> theta_up = degrees(0, 1, 181), theta_down = degrees(180, -1, 181);
    const std::vector<double> phi_up = degrees(0, 1, 361), phi_down = degrees(360, -1, 361);
    for (const Case& c : cases) {
        const double ascending = korvane::compute_directivity(pattern_of(theta_up, phi_up, c.power));
        for (const auto* theta : {&theta_up, &theta_down}) {
            for (const auto* phi : {&phi_up, &phi_down}) {
                const FFPattern3D p = pattern_of(*theta, *phi, c.power);
                const auto [e_plane, h_plane] = korvane::compute_hpbw(p);
                const std::string grid = std::string(theta == &theta_up ? "theta up" : "theta down") +
                                         (phi == &phi_up ? ", phi up" : ", phi down");
                EXPECT_NEAR(korvane::compute_directivity(p), ascending, 1e-13 * ascending) << grid;
                EXPECT_NEAR(e_plane, c.e_plane, 1e-9) << grid;
                EXPECT_NEAR(h_plane, c.h_plane, 1e-9) << grid;
            }
        }
    }
    EXPECT_NEAR(korvane::compute_directivity(pattern_of(theta_down, phi_down, dipole)), 1.5, 1e-4);
}

TEST(Beamwidth, NoFieldOrNoGrid) {
    const FFPattern3D none = pattern_of(degrees(0, 10, 19), degrees(0, 10, 37), [](double, double) { return 0.0; });
    EXPECT_EQ(korvane::compute_hpbw(none), std::make_pair(0.0, 0.0));
    EXPECT_EQ(korvane::compute_hpbw(FFPattern3D()), std::make_pair(0.0, 0.0));
}

TEST(PatternShape, MatricesOfDifferentShapesAreRefused) {
    FFPattern3D p = pattern_of(degrees(0, 10, 3), degrees(0, 10, 4), [](double, double) { return 1.0; });
    p.E_phi.resize(3, 3);
    const std::string expected = "Pattern matrices must have equal shapes";
    const std::string path = testing::TempDir() + "korvane_refused_pattern";
    EXPECT_EQ(message_of<std::runtime_error>([&] { p.power_pattern(); }), expected);
    EXPECT_EQ(message_of<std::runtime_error>([&] { p.total_magnitude(); }), expected);
    EXPECT_EQ(message_of<std::runtime_error>([&] { p.pattern_dB(); }), expected);
    EXPECT_EQ(message_of<std::runtime_error>([&] { korvane::compute_directivity(p); }), expected);
    EXPECT_EQ(message_of<std::runtime_error>([&] { korvane::compute_hpbw(p); }), expected);
    EXPECT_EQ(message_of<std::runtime_error>([&] { korvane::write_pattern_3d_csv(path, p); }), expected);
    p.E_phi.resize(3, 4);
    p.theta_grid.resize(4, 3);
    EXPECT_EQ(message_of<std::runtime_error>([&] { korvane::write_pattern_3d_vtk(path, p); }), expected);
    EXPECT_EQ(message_of<std::runtime_error>([&] { korvane::compute_directivity(p); }), expected);
}
