#pragma once
// The loaded system of the eigenmode S-parameter extraction: the assembly
// without port terms plus j gamma on every free port edge, excited by unit
// port vectors.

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

struct EigenmodeSystem {
    // The loaded system matrix; empty when the first port's mode does not propagate.
    SpMatC A;
    // j gamma = j beta * port_abc_scale of the first port's mode (1/m).
    std::complex<double> j_gamma = 0.0;
    // One unit port vector per port.
    std::vector<PortVector> port_vectors;
};

// Whether the first port's mode propagates at params.omega, so that the
// system exists; ports must be non-empty.
bool eigenmode_propagates(const MaxwellParams& params, const std::vector<WavePort>& ports);

// Assembles the loaded system once; call only when eigenmode_propagates.
EigenmodeSystem build_eigenmode_system(const Mesh& mesh, const MaxwellParams& params, const BC& bc,
                                       const std::vector<WavePort>& ports);

// Right-hand side 2 j gamma e_i of port i excited.
VecC eigenmode_excitation(const EigenmodeSystem& system, std::size_t i);

// v^H x.
std::complex<double> dot(const PortVector& v, const Eigen::Ref<const VecC>& x);

}  // namespace korvane::detail
