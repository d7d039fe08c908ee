#include "korvane/network.hpp"

#include "detail.hpp"

#include <Eigen/LU>
#include <Eigen/QR>
#include <Eigen/SVD>

#include <stdexcept>

namespace korvane {

namespace {

// numerator · denominator⁻¹: the pseudo-inverse of the complete orthogonal
// decomposition when the denominator has full rank, otherwise the LU inverse
// of the denominator with 1e-12 added to its diagonal (open or shorted ports).
MatC right_divide(const MatC& numerator, const MatC& denominator) {
    const Eigen::CompleteOrthogonalDecomposition<MatC> decomposition(denominator);
    if (decomposition.rank() < denominator.rows()) {
        const MatC shifted = denominator + 1e-12 * MatC::Identity(denominator.rows(), denominator.cols());
        return numerator * shifted.inverse();
    }
    return numerator * decomposition.pseudoInverse();
}

}  // namespace

CouplingMatrix compute_coupling(const MatC& S, double freq, double z0) {
    detail::require_square(S);
    CouplingMatrix cm;
    cm.S = S;
    cm.frequency = freq;
    cm.z0 = z0;
    cm.num_ports = static_cast<std::int32_t>(S.rows());
    // The decompositions do not accept an empty matrix; Z and Y of no ports are empty.
    if (S.size() == 0) return cm;
    const MatC identity = MatC::Identity(S.rows(), S.cols());
    const MatC A = identity - S;
    const MatC B = identity + S;
    cm.Z = right_divide(z0 * B, A);
    cm.Y = right_divide((1.0 / z0) * A, B);
    return cm;
}

Eigen::MatrixXd mutual_coupling_db(const CouplingMatrix& cm) {
    const Eigen::Index n = cm.num_ports;
    Eigen::MatrixXd db(n, n);
    for (Eigen::Index j = 0; j < n; ++j) {
        for (Eigen::Index i = 0; i < n; ++i) db(i, j) = to_db(std::abs(cm.S(i, j)));
    }
    return db;
}

VecC active_reflection(const MatC& S, const VecC& excitation) {
    detail::require_square(S);
    if (excitation.size() != S.rows()) {
        throw std::runtime_error("Excitation vector size must match S-matrix dimension");
    }
    const VecC reflected = S * excitation;
    VecC gamma(reflected.size());
    for (Eigen::Index i = 0; i < gamma.size(); ++i) gamma(i) = detail::port_reflection(reflected(i), excitation(i));
    return gamma;
}

bool is_passive(const MatC& S, double tolerance) {
    if (S.rows() != S.cols()) return false;
    if (S.size() == 0) return true;
    // The SVD leaves its singular values unwritten for a non-finite entry.
    if (!S.allFinite()) return false;
    const Eigen::JacobiSVD<MatC> svd(S);
    return !(svd.singularValues().array() > 1.0 + tolerance).any();
}

bool is_lossless(const MatC& S, double tolerance) {
    if (S.rows() != S.cols() || !S.allFinite()) return false;
    const MatC power = S.adjoint() * S;
    return power.isApprox(MatC::Identity(S.rows(), S.cols()), tolerance);
}

bool is_reciprocal(const MatC& S, double tolerance) {
    // An infinite entry would pass the relative test against infinite norms.
    if (S.rows() != S.cols() || !S.allFinite()) return false;
    return S.isApprox(S.transpose(), tolerance);
}

}  // namespace korvane
