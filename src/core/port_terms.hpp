#pragma once
// The right-hand side that an excited wave port brings to the system, and
// the checks of the ports that the solvers take.

#include "korvane/linalg.hpp"
#include "korvane/pec.hpp"
#include "korvane/wave_port.hpp"

#include "detail.hpp"

#include <cmath>
#include <complex>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace korvane::detail {

// A port is loaded (and can be excited) only with one weight per edge and a
// non-zero modal impedance.
inline bool is_loaded(const WavePort& port) {
    return port.weights.size() == static_cast<Eigen::Index>(port.edges.size()) &&
           port.mode.Z0 != std::complex<double>(0.0, 0.0);
}

// Adds (2 / sqrt(Z0)) w to b on the port edges for which is_free(edge) holds;
// nothing for a port that is not loaded.
template <class IsFree>
void add_port_excitation(const WavePort& port, const IsFree& is_free, VecC& b) {
    if (!is_loaded(port)) return;
    const std::complex<double> amplitude = 2.0 / std::sqrt(port.mode.Z0);
    for (std::size_t k = 0; k < port.edges.size(); ++k) {
        if (is_free(port.edges[k])) b[port.edges[k]] += amplitude * port.weights[k];
    }
}

// Right-hand side of the assembly with `port` excited: its excitation on
// the edges outside the PEC set of bc.
inline VecC port_excitation(Eigen::Index num_edges, const BC& bc, const WavePort& port) {
    VecC b = VecC::Zero(num_edges);
    add_port_excitation(port, [&](std::int32_t e) { return bc.dirichlet_edges.count(e) == 0; }, b);
    return b;
}

// Every edge of the port must be a position in the edge system.
inline void check_port_edges(const WavePort& port, Eigen::Index num_edges) {
    for (const std::int32_t e : port.edges) check_edge_position(e, num_edges);
}

// Every port must name edges of the system and carry one weight per edge.
inline void check_ports(const std::vector<WavePort>& ports, Eigen::Index num_edges) {
    for (const WavePort& port : ports) {
        check_port_edges(port, num_edges);
        if (port.weights.size() != static_cast<Eigen::Index>(port.edges.size())) {
            throw std::out_of_range("Port weights do not match its edges");
        }
    }
}

}  // namespace korvane::detail
