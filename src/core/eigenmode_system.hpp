#pragma once
// The loaded system of the eigenmode S-parameter extraction: each port p
// terminated by the first-order boundary condition of its own mode through
// its face's boundary matrix B_p,
//   A = (assembly without ports) + j sum_p gamma_p B_p,   A x_i = 2 j gamma_i B_i w_i,
//   S(l, i) = (w_l^T B_l x_i) / (w_l^T B_l w_l) - delta_li,  times sqrt(P_l / P_i),
// with gamma_p = 2 (beta_p / mu_r,p) port_abc_scale and P_p = (beta_p /
// mu_r,p) w_p^T B_p w_p, proportional to the power that the weights carry.
// The curl-curl term is weighted by 1/mu_r, so beta/mu_r is the matched
// load. w_p are the port's weights on its free (non-PEC) edges; B_p couples
// free edges only. A is complex symmetric, so the transposed forms keep S
// reciprocal for any mode.

#include "korvane/linalg.hpp"
#include "korvane/mesh.hpp"
#include "korvane/params.hpp"
#include "korvane/pec.hpp"
#include "korvane/wave_port.hpp"

#include <Eigen/SparseCore>

#include <complex>
#include <cstdint>
#include <vector>

namespace korvane::detail {

// A vector over the edges that is zero off a port: its distinct edges, in
// order of first appearance, and their values.
struct PortVector {
    std::vector<std::int32_t> edges;
    std::vector<std::complex<double>> values;
};

// One port as the system sees it.
struct EigenmodePort {
    // The port's face: positions in mesh.tris, ascending, each face once.
    std::vector<std::int32_t> face_triangles;
    // B_p on the port's free edges, entries (row, column, value) by edge position.
    std::vector<Eigen::Triplet<double>> face_matrix;
    // B_p w_p on the port's free edges: the shape of its excitation and of
    // its projection.
    PortVector face_weights;
    // w_p^T B_p w_p (V^2, not conjugated); a port with |w^T B w| <= 1e-30 (no
    // face, no free edges, zero weights) is empty: it projects to 0 and is
    // not rescaled.
    std::complex<double> face_power = 0.0;
    // k0^2 Re eps_r Re mu_r - kc^2 of the port's mode (rad^2/m^2).
    double beta_squared = 0.0;
    // Re mu_r of the port's mode.
    double mu_r = 1.0;
};

struct EigenmodeSystem {
    // The loaded system matrix.
    SpMatC A;
    // 2 port_abc_scale: the default 0.5 loads each port with beta/mu_r itself.
    double load_scale = 1.0;
    // One entry per port, in order.
    std::vector<EigenmodePort> ports;
};

// Each port's face, weights and mode constants at params.omega. A mode whose
// eps and mu are both 0 counts as vacuum. Throws std::out_of_range for
// triangle edges outside the mesh.
std::vector<EigenmodePort> eigenmode_ports(const Mesh& mesh, const MaxwellParams& params, const BC& bc,
                                           const std::vector<WavePort>& ports);

// Whether the port projects to 0: |w^T B w| <= 1e-30.
bool is_empty(const EigenmodePort& port);

// Whether the port's mode propagates: beta^2 > 0 (a not-a-number counts as
// propagating).
bool propagates(const EigenmodePort& port);

// Assembles the system once with the ports of eigenmode_ports(mesh, params,
// bc, ports) loaded; every port that is not empty must propagate. The
// absorbing boundary (params.use_abc) leaves the port faces alone. Throws
// std::invalid_argument before assembling when params.port_abc_scale is not
// positive and finite.
EigenmodeSystem build_eigenmode_system(const Mesh& mesh, const MaxwellParams& params, const BC& bc,
                                       const std::vector<WavePort>& ports, std::vector<EigenmodePort> system_ports);

// Right-hand side 2 j gamma_i B_i w_i of port i excited.
VecC eigenmode_excitation(const EigenmodeSystem& system, std::size_t i);

// S(l, i), rescaled, from the solution x for port i excited.
std::complex<double> eigenmode_s_entry(const EigenmodeSystem& system, std::size_t l, std::size_t i,
                                       const Eigen::Ref<const VecC>& x);

}  // namespace korvane::detail
