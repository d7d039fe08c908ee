#pragma once
// Iterative solution of the complex sparse system A x = b.

#include "korvane/linalg.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace korvane {

// Krylov method, stopping rule and diagnostics of one solve.
struct SolveOptions {
    // true: BiCGSTAB for general matrices; false: conjugate gradient, which
    // takes A as Hermitian and reads only its lower triangle.
    bool use_bicgstab = true;
    // stop when ||b - A x|| / ||b|| is at most this
    double tolerance = 1e-10;
    // iteration limit; a negative value means 2 N
    std::int32_t max_iterations = 10000;
    // write a start and an end line to the standard error stream
    bool verbose = false;
    // called once after every solve with (iterations, residual)
    std::function<void(std::int32_t, double)> completion_callback;
};

// How a solve ended and its solution.
struct SolveResult {
    std::string method;  // "BiCGSTAB" or "CG"
    std::int32_t iters = 0;
    double residual = 0.0;  // relative residual estimate ||b - A x|| / ||b||
    bool converged = false;
    std::string error_message;  // empty, or why the solve failed
    VecC x;                     // the solution, or the last iterate
};

// Solves A x = b from the zero initial guess with a Jacobi-preconditioned
// BiCGSTAB or conjugate gradient. A failed solve is reported in the result,
// not thrown. Throws std::runtime_error when A is not square or b does not
// have its size.
SolveResult solve_linear(const SpMatC& A, const VecC& b, const SolveOptions& options = {});

}  // namespace korvane
