#pragma once
// The loaded system of the eigenmode S-parameter extraction: the first-order
// port boundary condition with each port face's own boundary matrix B_p,
//   A = (assembly without ports) + j gamma sum_p B_p,   A x_i = 2 j gamma B_i w_i,
//   S(l, i) = (w_l^T B_l x_i) / (w_l^T B_l w_l) - delta_li,
// rescaled by sqrt(P_l / P_i), P = w^T B w, so that S stays symmetric when
// the port faces are meshed differently. w_p are the port's weights on its
// free (non-PEC) edges; B_p couples free edges only. A is complex symmetric,
// so the transposed forms keep S reciprocal for any mode.

#include "korvane/linalg.hpp"
#include "korvane/mesh.hpp"
#include "korvane/params.hpp"
#include "korvane/pec.hpp"
#include "korvane/wave_port.hpp"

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
    // B_p w_p on the port's free edges: the shape of its excitation and of
    // its projection.
    PortVector face_weights;
    // P = w_p^T B_p w_p (V^2); a port with |P| <= 1e-30 (no face, no free
    // edges, zero weights) projects to 0 and is not rescaled.
    std::complex<double> power = 0.0;
};

struct EigenmodeSystem {
    // The loaded system matrix.
    SpMatC A;
    // j gamma, gamma = 2 beta port_abc_scale (1/m) with beta of the first
    // port's mode: the default scale 0.5 loads the ports with beta itself.
    std::complex<double> j_gamma = 0.0;
    // One entry per port, in order.
    std::vector<EigenmodePort> ports;
};

// Whether the first port's mode propagates at params.omega, so that the
// system exists; ports must be non-empty.
bool eigenmode_propagates(const MaxwellParams& params, const std::vector<WavePort>& ports);

// Assembles the loaded system once; call only when eigenmode_propagates.
// The face of a port is the set of triangles of mesh.tris whose three edges
// all lie in its edges. Throws std::out_of_range for triangle edges outside
// the mesh.
EigenmodeSystem build_eigenmode_system(const Mesh& mesh, const MaxwellParams& params, const BC& bc,
                                       const std::vector<WavePort>& ports);

// Right-hand side 2 j gamma B_i w_i of port i excited.
VecC eigenmode_excitation(const EigenmodeSystem& system, std::size_t i);

// S(l, i), rescaled, from the solution x for port i excited.
std::complex<double> eigenmode_s_entry(const EigenmodeSystem& system, std::size_t l, std::size_t i,
                                       const Eigen::Ref<const VecC>& x);

}  // namespace korvane::detail
