// K v = lambda M v through the Cholesky factor M = L L^T: the standard
// problem of C = L^-1 K L^-T has the same eigenvalues, and v = L^-T y.
#include "generalized_eigen.hpp"

#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>

namespace korvane::detail {

bool solve_generalized_symmetric(Eigen::MatrixXd&& K, Eigen::MatrixXd&& M, Eigen::VectorXd& values,
                                 Eigen::MatrixXd& vectors) {
    Eigen::LLT<Eigen::Ref<Eigen::MatrixXd>> cholesky(M);  // factors in place
    if (cholesky.info() != Eigen::Success) return false;
    cholesky.matrixL().solveInPlace<Eigen::OnTheLeft>(K);
    cholesky.matrixU().solveInPlace<Eigen::OnTheRight>(K);
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(K, Eigen::ComputeEigenvectors);
    K.resize(0, 0);  // the solver works on its own copy
    if (solver.info() != Eigen::Success) return false;
    values = solver.eigenvalues();
    vectors = solver.eigenvectors();
    cholesky.matrixU().solveInPlace(vectors);
    return true;
}

}  // namespace korvane::detail
