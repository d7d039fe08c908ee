#pragma once
// Dense generalized symmetric-definite eigenproblem.

#include <Eigen/Core>

namespace korvane::detail {

// Solves K v = lambda M v for symmetric K and symmetric positive definite M
// (both consumed). On success fills the eigenvalues in ascending order and
// the M-orthonormal eigenvectors as columns, and returns true; returns false
// when M is not positive definite or the iteration does not converge.
bool solve_generalized_symmetric(Eigen::MatrixXd&& K, Eigen::MatrixXd&& M, Eigen::VectorXd& values,
                                 Eigen::MatrixXd& vectors);

}  // namespace korvane::detail
