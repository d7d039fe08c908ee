/*
 * Solves a sparse complex system iteratively with Eigen, using BiCGSTAB or conjugate gradient,
 * each with a diagonal (Jacobi) preconditioner. solve_linear checks the sizes, handles a zero
 * right-hand side without iterating, and otherwise hands the chosen solver to run. It then copies
 * run's Outcome into the SolveResult, optionally logs a start and an end line to stderr, and calls
 * the completion callback.
 */
#include "korvane/solver.hpp"

#include <Eigen/IterativeLinearSolvers>

#include <iomanip>
#include <iostream>
#include <stdexcept>

namespace korvane {

namespace {

using Jacobi = Eigen::DiagonalPreconditioner<std::complex<double>>;

struct Outcome {
    std::int32_t iters = 0;
    double residual = 0.0;
    bool converged = false;
};

// Runs an Eigen iterative solver from x = 0. A negative limit means 2 N.
template <class Solver>
Outcome run(Solver& solver, const SpMatC& A, const VecC& b, const SolveOptions& options, VecC& x) {
    solver.setMaxIterations(options.max_iterations);
    solver.setTolerance(options.tolerance);
    // compute builds the diagonal preconditioner from A, so it must come before solve.
    solver.compute(A);
    x = solver.solve(b);
    // error() is Eigen's relative residual estimate. Convergence is counted only when info()
    // reports Success.
    return {static_cast<std::int32_t>(solver.iterations()), solver.error(), solver.info() == Eigen::Success};
}

void write_start_line(const SpMatC& A, const SolveOptions& options, const char* method) {
    // Stream format flags persist on std::cerr, so the line ends by resetting it to fixed with six
    // digits.
    std::cerr << "Solver: Starting " << method << " solve (N=" << A.rows() << ", nnz=" << A.nonZeros()
              << ", tol=" << std::scientific << std::setprecision(2) << options.tolerance
              << ", max_iter=" << options.max_iterations << ")\n"
              << std::fixed << std::setprecision(6);
}

void write_end_line(const SolveResult& result) {
    // Switches back to fixed after printing the residual in scientific form, leaving the stream as
    // the start line left it.
    std::cerr << "Solver: " << result.method << " " << (result.converged ? "CONVERGED" : "FAILED") << " in "
              << result.iters << " iterations" << ", residual=" << std::scientific << result.residual << "\n"
              << std::fixed;
}

}  // namespace

SolveResult solve_linear(const SpMatC& A, const VecC& b, const SolveOptions& options) {
    // Sizes are checked before any logging or work, so a mismatch throws with nothing written.
    if (A.rows() != A.cols() || b.size() != A.rows()) {
        throw std::runtime_error("Matrix and right-hand side sizes do not match");
    }
    SolveResult result;
    result.method = options.use_bicgstab ? "BiCGSTAB" : "CG";
    if (options.verbose) write_start_line(A, options, result.method.c_str());

    Outcome outcome;
    if (b.squaredNorm() == 0.0) {
        // x = 0 is exact: no iteration is done (Eigen's BiCGSTAB would report
        // the iteration limit and the tolerance here).
        result.x = VecC::Zero(b.size());
        outcome = {0, 0.0, true};
    } else if (options.use_bicgstab) {
        Eigen::BiCGSTAB<SpMatC::Base, Jacobi> solver;
        outcome = run(solver, A, b, options, result.x);
    } else {
        // Lower triangle only: A is taken as Hermitian.
        Eigen::ConjugateGradient<SpMatC::Base, Eigen::Lower, Jacobi> solver;
        outcome = run(solver, A, b, options, result.x);
    }
    result.iters = outcome.iters;
    result.residual = outcome.residual;
    result.converged = outcome.converged;
    if (!result.converged) result.error_message = "Solver did not converge within max iterations";

    if (options.verbose) write_end_line(result);
    // Runs on every path, including the zero right-hand side, which reports 0 iterations and
    // residual 0.
    if (options.completion_callback) options.completion_callback(result.iters, result.residual);
    return result;
}

}  // namespace korvane
