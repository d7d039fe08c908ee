#pragma once
// Embedded element patterns: the radiation of an array element driven alone
// while every other port is terminated in its matched load, so that mutual
// coupling shapes it. Two cuts (E- and H-plane) over theta, each normalised
// to a peak of 1, from the solved edge values taken as short current
// elements along the mesh edges.

#include "korvane/mesh.hpp"
#include "korvane/params.hpp"
#include "korvane/pec.hpp"
#include "korvane/wave_port.hpp"

#include <Eigen/Core>

#include <cstdint>
#include <vector>

namespace korvane {

// One sample of a pattern cut.
struct FFPoint2D {
    // Angle from +z, rad.
    double theta = 0.0;
    // Field magnitude, linear.
    double magnitude = 0.0;
    // Phase of the field, rad.
    double phase = 0.0;
};

// The two cuts of one driven port. Both cuts are empty when its solve failed.
struct EmbeddedPattern {
    // The driven port.
    std::int32_t port_index = 0;
    // E-plane cut, at phi = ArrayPatternConfig::phi_e_plane.
    std::vector<FFPoint2D> pattern_phi0;
    // H-plane cut, at phi = ArrayPatternConfig::phi_h_plane.
    std::vector<FFPoint2D> pattern_phi90;
    // Operating frequency, Hz.
    double frequency = 0.0;
    // Mean of the end nodes of the port's edges, m; 0 without edges.
    Eigen::Vector3d element_position = Eigen::Vector3d::Zero();
};

// Angles of the cuts.
struct ArrayPatternConfig {
    // Theta of both cuts, rad, in output order.
    std::vector<double> theta_rad;
    // Phi of the E-plane cut, rad.
    double phi_e_plane = 0.0;
    // Phi of the H-plane cut, rad.
    double phi_h_plane = 1.5707963267948966;
    // Free-space wavenumber, rad/m.
    double k0 = 0.0;
    // Stored only; the edge sum has no Huygens surface.
    double huygens_radius = 0.0;
};

// compute_single_embedded_pattern for every port, in port order, from one
// assembly and one factorisation of the system; each pattern equals the
// single-port result bit for bit. Throws like it.
std::vector<EmbeddedPattern> compute_embedded_patterns(const Mesh& mesh, const MaxwellParams& params, const BC& bc,
                                                       const std::vector<WavePort>& ports,
                                                       const ArrayPatternConfig& config);

// The pattern of port active_port driven and every other port loaded, at
// params.omega: F(r̂) = Σ_i x_i ‖r̂ × t̂_i‖ exp(+j k0 r̂·m_i) over the edges
// (unit tangent t̂_i, midpoint m_i, solved value x_i), e^{+jωt}. A failed
// solve (singular system, failed factorisation, residual above 1e-10)
// leaves both cuts empty; an out-of-range active_port drives nothing. Each
// phasor keeps modulus 1 and its phase to the resolution of k0 r̂·m_i at any
// finite value. Before assembling, throws
// std::out_of_range "Edge position out of range: N" for a port edge outside
// the mesh and "Port weights do not match its edges" for a port without one
// weight per edge, as the S-parameter extractions do; later, std::out_of_range
// for a node ID that the mesh lacks, std::bad_alloc when the factorisation
// runs out of memory, and whatever the assembly throws.
EmbeddedPattern compute_single_embedded_pattern(const Mesh& mesh, const MaxwellParams& params, const BC& bc,
                                                const std::vector<WavePort>& ports, std::int32_t active_port,
                                                const ArrayPatternConfig& config);

// Divides every magnitude by the largest one when that exceeds 1e-20.
void normalize_pattern(std::vector<FFPoint2D>& pattern);

}  // namespace korvane
