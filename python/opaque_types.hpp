#pragma once
// Included first by every binding file: the complex sparse matrix and the
// complex vector stay bound classes (SpMatC, VecC) and are never converted
// to NumPy arrays by the Eigen casters.

#include <Eigen/Core>
#include <Eigen/SparseCore>

#include <complex>

#include <pybind11/pybind11.h>

namespace korvane {
using SpMatC = Eigen::SparseMatrix<std::complex<double>, Eigen::ColMajor, int>;
using VecC = Eigen::VectorXcd;
}  // namespace korvane

PYBIND11_MAKE_OPAQUE(korvane::SpMatC)
PYBIND11_MAKE_OPAQUE(korvane::VecC)

#include <pybind11/eigen.h>
#include <pybind11/stl.h>
