#pragma once
// Linear-algebra types of the library.

#include <Eigen/Core>
#include <Eigen/SparseCore>

#include <complex>

namespace korvane {

// Complex sparse system matrix: Eigen's column-major sparse matrix with
// 32-bit indices. Eigen 3.4 copies a sparse matrix where it could move it;
// this type adds the moves, so a system leaves a function or enters Python
// without a copy of its storage.
class SpMatC : public Eigen::SparseMatrix<std::complex<double>, Eigen::ColMajor, int> {
public:
    using Base = Eigen::SparseMatrix<std::complex<double>, Eigen::ColMajor, int>;
    using Base::Base;

    SpMatC() = default;
    SpMatC(const SpMatC&) = default;
    SpMatC(SpMatC&& other) noexcept { swap(other); }
    template <class Other>
    SpMatC(const Eigen::SparseMatrixBase<Other>& other) : Base(other) {}

    SpMatC& operator=(const SpMatC&) = default;
    SpMatC& operator=(SpMatC&& other) noexcept {
        swap(other);
        return *this;
    }
    template <class Other>
    SpMatC& operator=(const Eigen::SparseMatrixBase<Other>& other) {
        Base::operator=(other);
        return *this;
    }
};

// Complex dense vector (right-hand sides, solutions, excitations).
using VecC = Eigen::VectorXcd;
// Complex dense matrix (S, Z and Y matrices).
using MatC = Eigen::MatrixXcd;

}  // namespace korvane
