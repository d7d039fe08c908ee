#pragma once
// The right-hand side that an excited wave port brings to the system.

#include "korvane/linalg.hpp"
#include "korvane/wave_port.hpp"

#include <cmath>
#include <complex>
#include <cstdint>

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

}  // namespace korvane::detail
