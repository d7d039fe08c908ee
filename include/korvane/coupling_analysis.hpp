#pragma once
// Mutual coupling of an array read out of its S-matrix (rows = receiving
// port, columns = driving port): coefficients with magnitude, phase and
// element separation, nearest-neighbour coupling, coupling against
// separation and summary statistics. Positions are one 3-vector per port, m.

#include "korvane/linalg.hpp"

#include <Eigen/Core>

#include <complex>
#include <cstdint>
#include <map>
#include <vector>

namespace korvane {

// Coupling from driving port j into receiving port i.
struct CouplingCoefficient {
    // Receiving port, row of S.
    std::int32_t port_i = 0;
    // Driving port, column of S.
    std::int32_t port_j = 0;
    std::complex<double> S_ij{0.0, 0.0};
    // to_db(|S_ij|)
    double magnitude_db = 0.0;
    // Phase of S_ij, degrees in [−180, 180].
    double phase_deg = 0.0;
    // Separation of the two elements, m; 0 without positions.
    double distance = 0.0;
};

// Statistics of the off-diagonal couplings in dB.
struct CouplingStats {
    double max_coupling_db = 0.0;
    double min_coupling_db = 0.0;
    double mean_coupling_db = 0.0;
    // Population standard deviation.
    double std_coupling_db = 0.0;
    // Row and column of the first largest coupling, row-major.
    std::int32_t max_coupling_i = 0;
    std::int32_t max_coupling_j = 0;
};

// Every off-diagonal coefficient, row-major. Distances only when positions
// has one entry per port, otherwise 0. Throws std::runtime_error when S is
// not square.
std::vector<CouplingCoefficient> extract_all_couplings(const MatC& S,
                                                       const std::vector<Eigen::Vector3d>& positions = {});

// Mean over both directions of the pair coupling in dB, averaged per distance
// bin: bin (d − d_min)/w truncated, w = (d_max − d_min)/10 (d_max/10 when all
// separations are equal), so keys run from 0 to 10. Empty when all elements
// coincide. Throws std::runtime_error when S is not square or positions has
// not one entry per port.
std::map<std::int32_t, double> coupling_vs_separation(const MatC& S, const std::vector<Eigen::Vector3d>& positions);

// For each port in turn, its coefficients from the max_neighbors nearest
// other ports, nearest first, equal distances by lower port. Throws
// std::runtime_error when S is not square or positions has not one entry
// per port.
std::vector<CouplingCoefficient> extract_nearest_neighbor_coupling(const MatC& S,
                                                                   const std::vector<Eigen::Vector3d>& positions,
                                                                   std::int32_t max_neighbors = 4);

// Largest, smallest, mean and standard deviation of the off-diagonal
// couplings in dB; −inf, +inf and zeros without off-diagonal entries.
// Throws std::runtime_error when S is not square.
CouplingStats compute_coupling_stats(const MatC& S);

}  // namespace korvane
