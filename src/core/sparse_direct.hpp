#pragma once
// Sparse direct solution of A X = B: one factorisation of A, any number of
// right-hand sides solved from it, every solution checked against its true
// residual. Nothing comes back silently wrong: a solve either meets the
// tolerance or throws.
//
// Every driver that solves an assembled system for its ports factorises it
// once per call and solves each port's right-hand side from the factors. The
// embedded-pattern drivers do the same: they factorise the system loaded with
// all ports, then solve each excited port; a std::runtime_error (singular
// system, failed factorisation, residual) gives that port empty cuts, while a
// std::bad_alloc passes on.
//
// The backend is sequential MUMPS (complex ZMUMPS, real DMUMPS); it stays
// inside sparse_direct.cpp, so that a distributed build can replace it
// without touching the drivers.

#include <Eigen/Core>
#include <Eigen/SparseCore>

#include <complex>
#include <cstdint>
#include <memory>

namespace korvane::detail {

struct DirectSolveOptions {
    // Largest accepted relative residual ||b - A x|| / ||b|| of a solution.
    double tolerance = 1e-10;
    // Memory the factors may take in core (MB); negative: the machine's free
    // memory. Beyond it they go out of core, to a temporary folder.
    double in_core_budget_mb = -1.0;
    // Working-memory limit of the factorisation in MB, 0 for none; a tiny
    // limit makes the factorisation fail, which is how tests force it.
    std::int32_t workspace_limit_mb = 0;
};

// What a factorisation cost, for benchmarks.
struct FactorisationFigures {
    double analysis_seconds = 0.0;
    double factorisation_seconds = 0.0;
    // The in-core memory estimate of the analysis (MB).
    double in_core_estimate_mb = 0.0;
    bool out_of_core = false;
    // A equalled its transpose: only its lower triangle was factorised.
    bool symmetric = false;
};

// ||b - A x|| / ||b||, 0 for b = 0.
template <class Scalar>
double relative_residual(const Eigen::SparseMatrix<Scalar, Eigen::ColMajor, int>& A,
                         const Eigen::Ref<const Eigen::Matrix<Scalar, Eigen::Dynamic, 1>>& b,
                         const Eigen::Ref<const Eigen::Matrix<Scalar, Eigen::Dynamic, 1>>& x);

// The factors of a square sparse matrix, for Scalar double or
// std::complex<double>. The symmetric factorisation is used when A equals
// its transpose exactly, the general one otherwise; stored zeros are left
// out. A must outlive the solver (the residuals are taken against it).
//
// Failures throw: std::runtime_error "System matrix is singular" (a null
// pivot, or numerical or structural singularity), "Linear solve failed: MUMPS
// error " + the backend's code for any other failed analysis or
// factorisation, "Linear solve failed: residual " + the value for a solution
// that iterative refinement leaves above the tolerance; std::bad_alloc when
// the backend runs out of memory.
template <class Scalar>
class SparseDirectSolver {
public:
    using Matrix = Eigen::SparseMatrix<Scalar, Eigen::ColMajor, int>;
    using Block = Eigen::Matrix<Scalar, Eigen::Dynamic, Eigen::Dynamic>;

    // Analyses and factorises A.
    explicit SparseDirectSolver(const Matrix& A, const DirectSolveOptions& options = {});
    SparseDirectSolver(Matrix&&, const DirectSolveOptions& = {}) = delete;  // A must outlive the solver
    ~SparseDirectSolver();
    SparseDirectSolver(const SparseDirectSolver&) = delete;
    SparseDirectSolver& operator=(const SparseDirectSolver&) = delete;

    // X with A X = B, each column within the tolerance; a zero column of B
    // gives a zero column of X without a solve or a check.
    Block solve(const Block& B) const;

    const FactorisationFigures& figures() const;

private:
    struct Backend;
    std::unique_ptr<Backend> backend_;
};

using ComplexDirectSolver = SparseDirectSolver<std::complex<double>>;
using RealDirectSolver = SparseDirectSolver<double>;

}  // namespace korvane::detail
