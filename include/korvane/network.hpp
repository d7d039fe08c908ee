#pragma once
// Network matrices of an N-port from its S-matrix, and network checks.
// S-matrices are square, rows = receiving port, columns = driving port.

#include "korvane/linalg.hpp"

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace korvane {

// Impedance and admittance matrices of an N-port. Invariant: num_ports
// equals the dimension of S, Z and Y.
struct CouplingMatrix {
    // Impedance matrix, ohms.
    MatC Z;
    // Admittance matrix, siemens.
    MatC Y;
    // The S-matrix Z and Y were computed from.
    MatC S;
    // Operating frequency, Hz.
    double frequency = 0.0;
    // Reference impedance of every port, ohms.
    double z0 = 0.0;
    std::int32_t num_ports = 0;
};

// Decibels of a linear magnitude: 20·log10(max(linear, 1e-20)), so 0 and
// negative values give -400 dB. Complex values are converted by modulus.
inline double to_db(double linear) { return 20.0 * std::log10(std::max(linear, 1e-20)); }

// Z = z0 (I + S)(I − S)⁻¹ and Y = (1/z0)(I − S)(I + S)⁻¹, ohms and siemens;
// a singular factor is shifted by 1e-12 on its diagonal before inversion.
// Throws std::runtime_error when S is not square.
CouplingMatrix compute_coupling(const MatC& S, double freq, double z0 = 50.0);

// |S(i, j)| in dB for every port pair, return losses on the diagonal.
Eigen::MatrixXd mutual_coupling_db(const CouplingMatrix& cm);

// Active reflection Γ_i = (S a)_i / a_i for the incident waves a; 0 for a port
// with |a_i| < 1e-20. Throws std::runtime_error when S is not square or the
// excitation length differs from the port count.
VecC active_reflection(const MatC& S, const VecC& excitation);

// True when no singular value of S exceeds 1 + tolerance; false for a
// non-square S and for an S with a NaN or infinite entry.
bool is_passive(const MatC& S, double tolerance = 1e-6);

// True when SᴴS equals the identity within the relative Frobenius tolerance;
// false for a non-square S and for an S with a NaN or infinite entry.
bool is_lossless(const MatC& S, double tolerance = 1e-6);

// True when S equals its transpose within the relative Frobenius tolerance;
// false for a non-square S and for an S with a NaN or infinite entry.
bool is_reciprocal(const MatC& S, double tolerance = 1e-6);

}  // namespace korvane
