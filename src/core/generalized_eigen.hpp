#pragma once
// Dense generalized symmetric-definite eigenproblem.

#include <Eigen/Core>
#include <Eigen/Eigenvalues>

namespace korvane::detail {

// Eigenpairs of K v = lambda M v through the Cholesky factor M = L L^T: the
// standard problem of C = L^-1 K L^-T has the same eigenvalues, and v = L^-T y.
struct GeneralizedEigenpairs {
    // Eigenvalues (ascending) and eigenvectors y of C.
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> standard;
    // L in the lower triangle; the strictly upper one is workspace.
    Eigen::MatrixXd factor;
};

// Solves K v = lambda M v for symmetric K and symmetric positive definite M
// (both consumed) into pairs and returns true; returns false when M is not
// positive definite or the iteration does not converge.
bool solve_generalized_symmetric(Eigen::MatrixXd&& K, Eigen::MatrixXd&& M, GeneralizedEigenpairs& pairs);

// The M-orthonormal eigenvector of eigenvalue i of a solved problem.
Eigen::VectorXd generalized_eigenvector(const GeneralizedEigenpairs& pairs, Eigen::Index i);

}  // namespace korvane::detail
