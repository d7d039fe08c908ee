// At most two dense n x n matrices live at once: the standard solver reads
// one triangle of C, so L shares C's storage, and only the eigenvectors
// asked for are back-transformed.
#include "generalized_eigen.hpp"

#include <Eigen/Cholesky>

#include <utility>

namespace korvane::detail {

bool solve_generalized_symmetric(Eigen::MatrixXd&& K, Eigen::MatrixXd&& M, GeneralizedEigenpairs& pairs) {
    Eigen::VectorXd factor_diagonal;
    {
        Eigen::LLT<Eigen::Ref<Eigen::MatrixXd>> cholesky(M);  // factors in place: L in the lower triangle
        if (cholesky.info() != Eigen::Success) return false;
        cholesky.matrixL().solveInPlace<Eigen::OnTheLeft>(K);
        cholesky.matrixU().solveInPlace<Eigen::OnTheRight>(K);
        // C's lower triangle moves up, L takes its place.
        K.triangularView<Eigen::StrictlyUpper>() = K.transpose();
        K.triangularView<Eigen::StrictlyLower>() = M;
        factor_diagonal = M.diagonal();
    }
    M.resize(0, 0);
    pairs.standard.compute(K.transpose(), Eigen::ComputeEigenvectors);  // copies the lower triangle of C
    if (pairs.standard.info() != Eigen::Success) return false;
    K.diagonal() = factor_diagonal;
    pairs.factor = std::move(K);
    return true;
}

Eigen::VectorXd generalized_eigenvector(const GeneralizedEigenpairs& pairs, Eigen::Index i) {
    // A one-column matrix takes the triangular solve of a block of columns,
    // so the vector is bit for bit what back-transforming them all gives.
    Eigen::MatrixXd v = pairs.standard.eigenvectors().col(i);
    pairs.factor.triangularView<Eigen::Lower>().transpose().solveInPlace(v);
    return v.col(0);
}

}  // namespace korvane::detail
