#pragma once
// Near-to-far-field transformation of tangential fields sampled on a closed
// surface around a radiator, and metrics of the resulting patterns.
// Directions: theta is the polar angle from +z, phi the azimuth from +x,
// radians; time dependence e^{+jωt}. A far-field component is the amplitude
// r·E(r)·exp(+j k0 r) of the radiated field as r → ∞, in volts.

#include <Eigen/Core>

#include <complex>
#include <utility>
#include <vector>

namespace korvane {

// One far-field sample of a cut at fixed phi.
struct NTFPoint2D {
    double theta_deg = 0.0;
    std::complex<double> e_theta{0.0, 0.0};
    std::complex<double> e_phi{0.0, 0.0};
};

// A far-field pattern on Nt theta rows by Np phi columns. Invariant: the
// four matrices share that shape; the methods, the metrics and the pattern
// files throw std::runtime_error "Pattern matrices must have equal shapes"
// otherwise.
struct FFPattern3D {
    // theta of each grid point, radians; every column is the theta list
    Eigen::MatrixXd theta_grid;
    // phi of each grid point, radians; every row is the phi list
    Eigen::MatrixXd phi_grid;
    Eigen::MatrixXcd E_theta;
    Eigen::MatrixXcd E_phi;

    // sqrt(|E_theta|² + |E_phi|²) at each grid point, volts.
    Eigen::MatrixXd total_magnitude() const;
    // |E_theta|² + |E_phi|² at each grid point, V².
    Eigen::MatrixXd power_pattern() const;
    // 10·log10(P / Pmax) of the power pattern, -200 where P / Pmax <= 1e-20
    // and everywhere when Pmax < 2.220446049250313e-16.
    Eigen::MatrixXd pattern_dB() const;
};

// Far field of the surface samples: positions r (m), outward unit normals n,
// tangential complex fields E (V/m) and H (A/m), patch areas (m²), with the
// equivalent currents M = E × n and J = n × H:
//   F = (j k0 / 4π) Σ area · exp(+j k0 r̂·r) · [ r̂ × M + η r̂ × (r̂ × J) ],
// e_theta = θ̂·F, e_phi = φ̂·F; k0 is the free-space wavenumber (rad/m).
// The phasor exp(+j k0 r̂·r) keeps modulus 1 and its phase to the
// resolution of k0 r̂·r at any finite value.
// Throws std::runtime_error "Sample lists must have equal lengths" unless
// the five lists have one entry per sample.

// One point per theta (radians) of the cut at phi_rad, in order.
std::vector<NTFPoint2D> stratton_chu_2d(const std::vector<Eigen::Vector3d>& r, const std::vector<Eigen::Vector3d>& n,
                                        const std::vector<Eigen::Vector3cd>& E,
                                        const std::vector<Eigen::Vector3cd>& H, const std::vector<double>& area,
                                        const std::vector<double>& theta_rad, double phi_rad, double k0);

// The pattern on the grid theta_rad (rows) × phi_rad (columns), radians.
FFPattern3D stratton_chu_3d(const std::vector<Eigen::Vector3d>& r, const std::vector<Eigen::Vector3d>& n,
                            const std::vector<Eigen::Vector3cd>& E, const std::vector<Eigen::Vector3cd>& H,
                            const std::vector<double>& area, const std::vector<double>& theta_rad,
                            const std::vector<double>& phi_rad, double k0);

// Directivity 4π Umax / P_rad (linear) by the trapezoid rule over a grid of
// uniform steps (either list ascending or descending), with U = P / (2η). 0
// for a pattern without field or grid points, 1 for a single theta row or
// phi column.
double compute_directivity(const FFPattern3D& pattern);

// compute_directivity(pattern) · efficiency.
double compute_max_gain(const FFPattern3D& pattern, double efficiency = 1.0);

// Half-power beamwidths (E-plane along the peak's phi column, H-plane along
// its theta row), degrees, between the first grid points at or below half
// power on either side of the peak (or the grid's ends), in either order of
// the lists. A peak on a pole (theta 0 or π) is measured through the pole:
// the E-plane on the first column and the one opposite, the H-plane on the
// two columns 90 degrees away.
// (0, 0) for a pattern without field or grid points.
std::pair<double, double> compute_hpbw(const FFPattern3D& pattern);

}  // namespace korvane
