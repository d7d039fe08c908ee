// Power pattern, dB pattern, directivity, gain and beamwidths of a far-field pattern.
#include "korvane/far_field.hpp"

#include "detail.hpp"
#include "korvane/constants.hpp"

#include <cmath>
#include <stdexcept>

namespace korvane {

namespace {

using Eigen::Index;
using Eigen::MatrixXd;

// Below this the pattern counts as having no field.
constexpr double kNoField = 2.220446049250313e-16;
// A peak this close to theta 0 or π lies on a pole.
constexpr double kPoleTolerance = 1e-12;

// Position (column-major) of the first largest entry of a non-empty matrix.
Index first_peak(const MatrixXd& P) {
    Index peak = 0;
    for (Index k = 1; k < P.size(); ++k) {
        if (P(k) > P(peak)) peak = k;
    }
    return peak;
}

// The first index at or below `half` met walking from `start` towards `end`,
// else `end` (the walk stops there whatever its value).
template <class Power>
Index half_power_index(const Power& power, Index start, Index end, double half) {
    const Index step = end >= start ? 1 : -1;
    for (Index k = start; k != end; k += step) {
        if (power(k) <= half) return k;
    }
    return end;
}

// Beamwidths of a peak at (i0, j0) off the poles: the grid samples that
// first reach half power on either side, along the column and along the row.
std::pair<double, double> off_pole_hpbw(const FFPattern3D& p, const MatrixXd& P, Index i0, Index j0, double half) {
    const auto column = [&](Index k) { return P(k, j0); };
    const auto row = [&](Index l) { return P(i0, l); };
    const Index lo = half_power_index(column, i0, 0, half);
    const Index hi = half_power_index(column, i0, P.rows() - 1, half);
    const Index lo_phi = half_power_index(row, j0, 0, half);
    const Index hi_phi = half_power_index(row, j0, P.cols() - 1, half);
    // By magnitude: the lists may descend.
    const double e_plane = std::abs(p.theta_grid(hi, j0) - p.theta_grid(lo, j0));
    const double h_plane = std::abs(p.phi_grid(i0, hi_phi) - p.phi_grid(i0, lo_phi)) * std::sin(p.theta_grid(i0, j0));
    return {detail::degrees(e_plane), detail::degrees(h_plane)};
}

// Column whose phi lies within half a phi step of `target` (modulo 2π),
// the nearest one; -1 when there is none.
Index column_at(const FFPattern3D& p, Index row, double target) {
    const Index cols = p.phi_grid.cols();
    const double tolerance =
        cols > 1 ? 0.5 * std::abs(p.phi_grid(row, cols - 1) - p.phi_grid(row, 0)) / (cols - 1) * (1.0 + 1e-9)
                 : kPoleTolerance;
    Index best = -1;
    double best_distance = 0.0;
    for (Index j = 0; j < cols; ++j) {
        const double distance = std::abs(std::remainder(p.phi_grid(row, j) - target, 2.0 * kPi));
        if (distance <= tolerance && (best < 0 || distance < best_distance)) {
            best = j;
            best_distance = distance;
        }
    }
    return best;
}

// Beamwidths of a peak on a pole at row i0, measured through the pole: each
// plane adds the half-power angles from the pole on two columns half a turn
// apart; a column the grid lacks counts as its partner.
std::pair<double, double> pole_hpbw(const FFPattern3D& p, const MatrixXd& P, Index i0, Index j0, double half) {
    // Walk along the longer part of the column, away from the pole.
    const Index end = P.rows() - 1 - i0 >= i0 ? P.rows() - 1 : 0;
    const auto one_sided = [&](Index j) {
        const Index k = half_power_index([&](Index i) { return P(i, j); }, i0, end, half);
        return std::abs(p.theta_grid(k, j) - p.theta_grid(i0, j));
    };
    const auto through_pole = [&](Index a, Index b, double fallback) {
        if (a < 0 && b < 0) return 2.0 * fallback;
        if (a < 0) return 2.0 * one_sided(b);
        if (b < 0) return 2.0 * one_sided(a);
        return one_sided(a) + one_sided(b);
    };
    const double phi0 = p.phi_grid(i0, j0);
    const double peak_side = one_sided(j0);
    const double e_plane = through_pole(j0, column_at(p, i0, phi0 + kPi), peak_side);
    const double h_plane =
        through_pole(column_at(p, i0, phi0 + 0.5 * kPi), column_at(p, i0, phi0 - 0.5 * kPi), peak_side);
    return {detail::degrees(e_plane), detail::degrees(h_plane)};
}

// Throws std::runtime_error "Pattern matrices must have equal shapes" unless
// the four matrices of the pattern share one shape.
void check_pattern_shape(const FFPattern3D& p) {
    const auto same = [&](const auto& m) { return m.rows() == p.E_theta.rows() && m.cols() == p.E_theta.cols(); };
    if (!same(p.theta_grid) || !same(p.phi_grid) || !same(p.E_phi)) {
        throw std::runtime_error("Pattern matrices must have equal shapes");
    }
}

}  // namespace

MatrixXd FFPattern3D::total_magnitude() const { return power_pattern().cwiseSqrt(); }

MatrixXd FFPattern3D::power_pattern() const {
    check_pattern_shape(*this);
    return E_theta.cwiseAbs2() + E_phi.cwiseAbs2();
}

MatrixXd FFPattern3D::pattern_dB() const {
    const MatrixXd P = power_pattern();
    if (P.size() == 0) return P;
    const double p_max = P(first_peak(P));
    if (p_max < kNoField) return MatrixXd::Constant(P.rows(), P.cols(), -200.0);
    return P.unaryExpr([p_max](double p) {
        const double ratio = p / p_max;
        return ratio > 1e-20 ? 10.0 * std::log10(ratio) : -200.0;
    });
}

double compute_directivity(const FFPattern3D& pattern) {
    const MatrixXd P = pattern.power_pattern();
    if (P.size() == 0) return 0.0;
    // Radiation intensity U = P / (2η).
    const double two_eta = 2.0 * kFreeSpaceImpedance;
    const double u_max = P(first_peak(P)) / two_eta;
    if (u_max < kNoField) return 0.0;
    const Index rows = pattern.theta_grid.rows(), cols = pattern.theta_grid.cols();
    if (rows < 2 || cols < 2) return 1.0;
    // Steps by magnitude: either list may descend.
    const double d_theta = std::abs(pattern.theta_grid(rows - 1, 0) - pattern.theta_grid(0, 0)) / (rows - 1);
    const double d_phi = std::abs(pattern.phi_grid(0, cols - 1) - pattern.phi_grid(0, 0)) / (cols - 1);
    const auto weight = [](Index k, Index count) { return k == 0 || k == count - 1 ? 0.5 : 1.0; };
    double sum = 0.0;
    for (Index i = 0; i < rows; ++i) {
        const double sin_theta = std::sin(pattern.theta_grid(i, 0));
        for (Index j = 0; j < cols; ++j) sum += weight(i, rows) * weight(j, cols) * sin_theta * (P(i, j) / two_eta);
    }
    const double p_rad = d_theta * d_phi * sum;
    if (p_rad < kNoField) return 0.0;
    return 4.0 * kPi * u_max / p_rad;
}

double compute_max_gain(const FFPattern3D& pattern, double efficiency) {
    return compute_directivity(pattern) * efficiency;
}

std::pair<double, double> compute_hpbw(const FFPattern3D& pattern) {
    const MatrixXd P = pattern.power_pattern();
    if (P.size() == 0) return {0.0, 0.0};
    const Index peak = first_peak(P);
    const double p_max = P(peak);
    if (p_max < kNoField) return {0.0, 0.0};
    const Index i0 = peak % P.rows(), j0 = peak / P.rows();
    const double theta0 = pattern.theta_grid(i0, j0);
    const bool on_pole = std::abs(theta0) <= kPoleTolerance || std::abs(theta0 - kPi) <= kPoleTolerance;
    // Every column of a pole's row is one direction, their powers equal up
    // to rounding: the planes are measured from the first column.
    return on_pole ? pole_hpbw(pattern, P, i0, 0, 0.5 * p_max) : off_pole_hpbw(pattern, P, i0, j0, 0.5 * p_max);
}

}  // namespace korvane
