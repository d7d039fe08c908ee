#pragma once
// The reference solution of a small sparse system: a dense LU solve.

#include "korvane/linalg.hpp"

#include <Eigen/Dense>

namespace korvane::testing_support {

// A^-1 B by partial-pivoting LU of the dense copy of A.
inline Eigen::MatrixXcd dense_solve(const SpMatC& A, const Eigen::MatrixXcd& B) {
    return Eigen::MatrixXcd(A).partialPivLu().solve(B);
}

}  // namespace korvane::testing_support
