#pragma once
// Active impedance of a phased array: what each element sees when all are
// driven together with the progressive phase that steers the beam to
// (theta, phi), for one excitation or over a sweep of scan angles, and the
// scan angles at which an element goes blind.

#include "korvane/linalg.hpp"
#include "korvane/network.hpp"

#include <Eigen/Core>

#include <complex>
#include <cstdint>
#include <map>
#include <vector>

namespace korvane {

// Active reflection and impedance of every port at one scan angle. Made by
// this family, both vectors have one entry per port.
struct ActiveImpedanceResult {
    // Scan angle from +z, rad.
    double theta = 0.0;
    // Scan azimuth from +x, rad.
    double phi = 0.0;
    // Active impedance of each port, ohms.
    VecC Z_active;
    // Active reflection coefficient of each port.
    VecC Gamma_active;
    // Share of the incident power not reflected, as a loss in dB (at most 200).
    double scan_loss_db = 0.0;
};

// Unit-amplitude excitation a_n = exp(−j k0 r̂·p_n) that steers the beam to
// r̂ = (sinθ cosφ, sinθ sinφ, cosθ); positions in m, angles in rad, k0 in
// rad/m. Throws std::runtime_error when positions has not num_elements entries.
VecC uniform_scan_excitation(std::int32_t num_elements, const std::vector<Eigen::Vector3d>& positions,
                             double theta, double phi, double k0);

// Γ = active_reflection(S, a), Z = z0 (1 + Γ)/(1 − Γ) (1e12 ohms where
// |1 − Γ| < 1e-12) and the scan loss −10 log10(1 − P_refl/P_inc) of the
// incident waves a; theta and phi stay 0. Throws std::runtime_error when the
// excitation length differs from the rows of S, or S is not square.
ActiveImpedanceResult compute_active_impedance(const CouplingMatrix& coupling, const VecC& excitation);

// compute_active_impedance of uniform_scan_excitation at every (θ, φ) of
// the grid, θ outer and φ inner, with theta and phi set. Throws
// std::runtime_error when positions has not one entry per port.
std::vector<ActiveImpedanceResult> active_impedance_scan(const CouplingMatrix& coupling,
                                                         const std::vector<Eigen::Vector3d>& positions,
                                                         const std::vector<double>& theta_rad,
                                                         const std::vector<double>& phi_rad, double k0);

// VSWR (1 + |Γ|)/(1 − |Γ|), 1e12 once |Γ| ≥ 1 − 1e-12.
double active_vswr(std::complex<double> Gamma_active);

// For each element whose active VSWR exceeds vswr_threshold (strictly) in
// some results: the theta of each such result, in list order.
std::map<std::int32_t, std::vector<double>> find_scan_blindness(
    const std::vector<ActiveImpedanceResult>& scan_results, double vswr_threshold = 10.0);

}  // namespace korvane
