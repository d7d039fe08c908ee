#pragma once
// Linear-algebra types of the library.

#include <Eigen/Core>
#include <Eigen/SparseCore>

#include <complex>

namespace korvane {

// Complex sparse system matrix: column-major, 32-bit indices.
using SpMatC = Eigen::SparseMatrix<std::complex<double>, Eigen::ColMajor, int>;
// Complex dense vector (right-hand sides, solutions, excitations).
using VecC = Eigen::VectorXcd;
// Complex dense matrix (S, Z and Y matrices).
using MatC = Eigen::MatrixXcd;

}  // namespace korvane
