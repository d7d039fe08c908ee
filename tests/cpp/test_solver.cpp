/*
 * Tests solve_linear on small complex sparse systems with BiCGSTAB and with CG. They check the
 * SolveOptions and SolveResult defaults, the results on zero and limited iterations, the residuals
 * and the size checks. CerrCapture redirects std::cerr so that the verbose header and end lines,
 * and the stream format the solver leaves, can be compared exactly. The completion callback is
 * checked to run once, after the end line has been written. Matrices come from from_triplets,
 * directly or through identity and laplacian.
 */
#include "korvane/solver.hpp"

#include <gtest/gtest.h>

#include <iomanip>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using korvane::SolveOptions;
using korvane::SolveResult;
using korvane::solve_linear;
using korvane::SpMatC;
using korvane::VecC;
using Complex = std::complex<double>;

namespace {

SpMatC from_triplets(int n, const std::vector<Eigen::Triplet<Complex>>& entries) {
    SpMatC a(n, n);
    // setFromTriplets sums duplicate (row, column) entries.
    a.setFromTriplets(entries.begin(), entries.end());
    return a;
}

SpMatC identity(int n) {
    std::vector<Eigen::Triplet<Complex>> entries;
    for (int i = 0; i < n; ++i) entries.emplace_back(i, i, 1.0);
    return from_triplets(n, entries);
}

// Hermitian positive definite tridiagonal matrix (1-D Laplacian with a
// complex coupling).
SpMatC laplacian(int n) {
    std::vector<Eigen::Triplet<Complex>> entries;
    for (int i = 0; i < n; ++i) {
        entries.emplace_back(i, i, 2.0);
        if (i + 1 < n) {
            // The coupling has modulus 1 (0.36 + 0.64), and the upper entry is its conjugate, so
            // the matrix is Hermitian. It stores 3n - 2 entries: 13 for n = 5 and 16 for n = 6.
            entries.emplace_back(i + 1, i, Complex(-0.6, 0.8));
            entries.emplace_back(i, i + 1, Complex(-0.6, -0.8));
        }
    }
    return from_triplets(n, entries);
}

// Redirects std::cerr while alive; restores its buffer and number format.
class CerrCapture {
public:
    // Members are initialised in declaration order, so text_ exists before its buffer is handed to
    // std::cerr. saved_ must stay declared after text_.
    CerrCapture() : saved_(std::cerr.rdbuf(text_.rdbuf())), flags_(std::cerr.flags()), precision_(std::cerr.precision()) {}
    // Restoring the format keeps a later test from inheriting what the solver left on std::cerr.
    ~CerrCapture() {
        std::cerr.rdbuf(saved_);
        std::cerr.flags(flags_);
        std::cerr.precision(precision_);
    }
    std::string text() const { return text_.str(); }
    // Tests use this to check that a verbose solve leaves std::cerr in fixed notation with
    // precision 6, as seen while the capture is alive.
    static bool left_fixed_6() {
        return (std::cerr.flags() & std::ios::floatfield) == std::ios::fixed && std::cerr.precision() == 6;
    }

private:
    std::ostringstream text_;
    std::streambuf* saved_;
    std::ios::fmtflags flags_;
    std::streamsize precision_;
};

}  // namespace

TEST(Solver, DefaultsOfTheRecords) {
    const SolveOptions options;
    EXPECT_TRUE(options.use_bicgstab);
    EXPECT_EQ(options.tolerance, 1e-10);
    EXPECT_EQ(options.max_iterations, 10000);
    EXPECT_FALSE(options.verbose);
    EXPECT_FALSE(options.completion_callback);
    const SolveResult result;
    EXPECT_TRUE(result.method.empty() && result.error_message.empty());
    EXPECT_EQ(result.iters, 0);
    EXPECT_EQ(result.residual, 0.0);
    EXPECT_FALSE(result.converged);
    EXPECT_EQ(result.x.size(), 0);
}

TEST(Solver, IdentityReturnsTheRightHandSide) {
    const VecC b = (VecC(3) << 1.0, 2.0, 3.0).finished();
    const SolveResult result = solve_linear(identity(3), b);
    EXPECT_EQ(result.method, "BiCGSTAB");
    EXPECT_TRUE(result.converged);
    EXPECT_LE(result.residual, 1e-10);
    EXPECT_TRUE(result.error_message.empty());
    EXPECT_LT((result.x - b).norm(), 1e-12);
}

class BothMethods : public testing::TestWithParam<bool> {};

TEST_P(BothMethods, ZeroRightHandSideGivesZero) {
    SolveOptions options;
    options.use_bicgstab = GetParam();
    // With b = 0 both methods must return at once: no iterations, residual 0, converged.
    const SolveResult result = solve_linear(laplacian(4), VecC::Zero(4), options);
    EXPECT_EQ(result.method, GetParam() ? "BiCGSTAB" : "CG");
    EXPECT_TRUE(result.converged);
    EXPECT_EQ(result.x, VecC::Zero(4));
    EXPECT_EQ(result.iters, 0);
    EXPECT_EQ(result.residual, 0.0);
}

TEST_P(BothMethods, ZeroIterationsFailWithTheStartingResidual) {
    SolveOptions options;
    options.use_bicgstab = GetParam();
    options.max_iterations = 0;
    const SolveResult result = solve_linear(laplacian(4), VecC::Ones(4), options);
    EXPECT_FALSE(result.converged);
    EXPECT_EQ(result.iters, 0);
    // The residual is relative: b is all ones of norm 2, so |b - A·0| / |b| = 1.
    EXPECT_EQ(result.residual, 1.0);
    EXPECT_EQ(result.error_message, "Solver did not converge within max iterations");
    EXPECT_EQ(result.x, VecC::Zero(4));
}

TEST_P(BothMethods, SolvesAHermitianSystem) {
    SolveOptions options;
    options.use_bicgstab = GetParam();
    const SpMatC a = laplacian(30);
    const VecC b = VecC::LinSpaced(30, 1.0, 2.0);
    const SolveResult result = solve_linear(a, b, options);
    EXPECT_TRUE(result.converged);
    EXPECT_GT(result.iters, 0);
    // The residual is recomputed independently here, with a looser bound than the default
    // tolerance of 1e-10.
    EXPECT_LE((b - a * result.x).norm() / b.norm(), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Solver, BothMethods, testing::Bool());

TEST(Solver, NegativeLimitAllowsTwiceTheSize) {
    SolveOptions options;
    options.use_bicgstab = false;
    options.tolerance = 0.0;  // never met: the limit ends the iteration
    options.max_iterations = -1;
    options.verbose = true;
    CerrCapture capture;
    const SolveResult result = solve_linear(laplacian(6), VecC::Ones(6), options);
    const std::string lines = capture.text();
    // Twelve iterations is twice N = 6.
    EXPECT_EQ(result.iters, 12);
    EXPECT_FALSE(result.converged);
    // The header keeps the limit as given (-1) and formats the tolerance in scientific notation
    // with two digits.
    EXPECT_EQ(lines.substr(0, lines.find('\n')), "Solver: Starting CG solve (N=6, nnz=16, tol=0.00e+00, max_iter=-1)");
}

TEST(Solver, ConjugateGradientReadsOnlyTheLowerTriangle) {
    SolveOptions options;
    options.use_bicgstab = false;
    // Only upper off-diagonal entries are stored, and the right-hand side (2, 4, 8) gives x = (1,
    // 1, 1) only if they are ignored and the diagonal alone is used.
    const SpMatC a = from_triplets(3, {{0, 0, 2.0}, {1, 1, 4.0}, {2, 2, 8.0}, {0, 1, 5.0}, {1, 2, Complex(0, 7)}});
    const SolveResult result = solve_linear(a, (VecC(3) << 2.0, 4.0, 8.0).finished(), options);
    EXPECT_TRUE(result.converged);
    EXPECT_LT((result.x - VecC::Ones(3)).norm(), 1e-12);
}

TEST(Solver, ZeroDiagonalIsPreconditionedByOne) {
    // A swap: both diagonal entries are zero, one is not even stored.
    const SpMatC a = from_triplets(2, {{0, 1, 1.0}, {1, 0, 1.0}, {1, 1, 0.0}});
    const SolveResult result = solve_linear(a, (VecC(2) << 1.0, 2.0).finished());
    EXPECT_TRUE(result.converged);
    EXPECT_LT((result.x - (VecC(2) << 2.0, 1.0).finished()).norm(), 1e-12);
}

TEST(Solver, VerboseLinesAndStreamState) {
    SolveOptions options;
    options.verbose = true;
    CerrCapture capture;
    const SolveResult result = solve_linear(laplacian(5), VecC::Ones(5), options);
    EXPECT_TRUE(CerrCapture::left_fixed_6());
    const std::string lines = capture.text();
    std::ostringstream residual;
    // The end line prints the residual in scientific notation with six digits.
    residual << std::scientific << std::setprecision(6) << result.residual;
    EXPECT_EQ(lines, "Solver: Starting BiCGSTAB solve (N=5, nnz=13, tol=1.00e-10, max_iter=10000)\n"
                     "Solver: BiCGSTAB CONVERGED in " +
                         std::to_string(result.iters) + " iterations, residual=" + residual.str() + "\n");
}

TEST(Solver, FailedVerboseSolveSaysFailed) {
    SolveOptions options;
    options.verbose = true;
    options.max_iterations = 0;
    CerrCapture capture;
    solve_linear(identity(2), VecC::Ones(2), options);
    EXPECT_TRUE(CerrCapture::left_fixed_6());
    const std::string lines = capture.text();
    // Only the line after the header is compared. With identity(2) and no iterations, the relative
    // residual is 1.
    EXPECT_EQ(lines.substr(lines.find('\n') + 1), "Solver: BiCGSTAB FAILED in 0 iterations, residual=1.000000e+00\n");
}

TEST(Solver, QuietSolveWritesNothing) {
    CerrCapture capture;
    solve_linear(identity(2), VecC::Ones(2));
    EXPECT_EQ(capture.text(), "");
}

TEST(Solver, CallbackSeesTheResultAfterTheEndLine) {
    // A limit of 10000 converges. A limit of 1 does not, for this 20-unknown system.
    for (const int limit : {10000, 1}) {
        SolveOptions options;
        options.max_iterations = limit;
        options.verbose = true;
        int calls = 0;
        std::int32_t seen_iters = -1;
        double seen_residual = -1.0;
        std::string written_before;
        CerrCapture capture;
        options.completion_callback = [&](std::int32_t iters, double residual) {
            ++calls;
            seen_iters = iters;
            seen_residual = residual;
            // This records the captured text at the moment of the call, so the check below proves
            // that the end line comes before the callback.
            written_before = capture.text();
        };
        const SolveResult result = solve_linear(laplacian(20), VecC::Ones(20), options);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(seen_iters, result.iters);
        EXPECT_EQ(seen_residual, result.residual);
        EXPECT_EQ(result.converged, limit > 1);
        EXPECT_NE(written_before.find(result.converged ? "CONVERGED" : "FAILED"), std::string::npos);
    }
}

TEST(Solver, MismatchedSizesThrow) {
    const SpMatC rectangular(3, 2);
    // The three cases are b too short, b too long, and a 3 × 2 matrix whose row count matches b;
    // all of them must throw the same message.
    for (const auto& [a, n] : {std::pair{identity(3), 2}, std::pair{identity(3), 4}, std::pair{rectangular, 3}}) {
        try {
            solve_linear(a, VecC::Ones(n));
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Matrix and right-hand side sizes do not match");
        }
    }
}
