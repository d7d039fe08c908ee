/*
 * Checks the sparse direct solvers, complex and real, against dense solves and residuals. The
 * systems come from a small waveguide section, either with port loading only or folded with a
 * complex Floquet phase. Each solver factorises in its constructor, and figures() then reports
 * what it decided: symmetry, out-of-core storage and a memory estimate. Further tests cover
 * scratch files under TMPDIR, singular and rank-deficient matrices, backend failure under a
 * workspace limit, the residual tolerance, empty and mismatched input, the symmetry test on 3x3
 * matrices, and the caller's BLAS thread count.
 */
#include "core/sparse_direct.hpp"

#include "korvane/assembly.hpp"
#include "korvane/periodic.hpp"

#include "dense_solve.hpp"
#include "expect_message.hpp"
#include "wr90_section.hpp"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cblas.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

using namespace korvane;
using namespace korvane::testing_support;
using korvane::detail::ComplexDirectSolver;
using korvane::detail::DirectSolveOptions;
using korvane::detail::RealDirectSolver;
using Complex = std::complex<double>;

namespace {

// The guide's system with its port loading: complex symmetric.
SpMatC loaded_system(const Guide& g) { return assemble_maxwell(g.mesh, g.params, g.bc, g.ports, -1).A; }

// The same system folded with a complex Floquet phase across the guide's
// length: no longer symmetric.
SpMatC folded_system(const Guide& g) {
    PeriodicBC pbc = build_periodic_pairs(g.mesh, 15, 16, Eigen::Vector3d(0.0, 0.0, 12e-3), 1e-9);
    // A unit-modulus phase of 0.7 rad is not real, so the folded matrix stops equalling its
    // transpose, and the FloquetFolded case expects symmetric to be false.
    pbc.phase_shift = std::polar(1.0, 0.7);
    return assemble_maxwell_periodic(g.mesh, g.params, g.bc, pbc, g.ports, -1).A;
}

// Right-hand sides: two dense random columns around a zero one.
Eigen::MatrixXcd right_hand_sides(Eigen::Index n) {
    // Eigen's Random draws from std::rand, so reseeding gives identical columns on every call. The
    // out-of-core test relies on this when it compares two solves of the same B.
    std::srand(7);
    Eigen::MatrixXcd B = Eigen::MatrixXcd::Random(n, 3);
    // The zero middle column checks that the solver returns exact zeros for it rather than a
    // computed, rounded answer.
    B.col(1).setZero();
    return B;
}

// Relative Frobenius-norm error; the reference must not be all zero, or this divides by zero.
double relative_error(const Eigen::MatrixXcd& x, const Eigen::MatrixXcd& reference) {
    return (x - reference).norm() / reference.norm();
}

}  // namespace

// One parameterised case: name becomes the test-name suffix, system builds the matrix from a
// guide, and symmetric is what figures() must report for it.
struct SystemCase {
    const char* name;
    SpMatC (*system)(const Guide&);
    bool symmetric;
};

class DirectSolve : public testing::TestWithParam<SystemCase> {};

TEST_P(DirectSolve, EqualsTheDenseSolveColumnByColumn) {
    const SystemCase& c = GetParam();
    const SpMatC A = c.system(small_wr90_section(10e9));
    const Eigen::MatrixXcd B = right_hand_sides(A.rows());
    const ComplexDirectSolver solver(A);
    // Symmetry is decided while constructing, before any solve.
    EXPECT_EQ(solver.figures().symmetric, c.symmetric);
    // The small section fits the default in-core budget, so no scratch files are expected here.
    EXPECT_FALSE(solver.figures().out_of_core);
    EXPECT_GT(solver.figures().in_core_estimate_mb, 0.0);

    const Eigen::MatrixXcd X = solver.solve(B);
    const Eigen::MatrixXcd dense = dense_solve(A, B);
    EXPECT_LT(relative_error(X, dense), 1e-9);
    // Exact equality, not a tolerance: the zero column must come back as exact zeros.
    EXPECT_EQ(X.col(1), Eigen::VectorXcd::Zero(A.rows()));  // a zero column is not solved
    // Only the two random columns get a residual check; column 1 is already checked exactly above.
    for (const Eigen::Index j : {0, 2}) {
        EXPECT_LE(detail::relative_residual<Complex>(A, B.col(j), X.col(j)), 1e-10);
    }
}

// The lambda names each instance by its case, giving names such as
// Systems/DirectSolve.EqualsTheDenseSolveColumnByColumn/LoadedGuide.
INSTANTIATE_TEST_SUITE_P(Systems, DirectSolve,
                         testing::Values(SystemCase{"LoadedGuide", loaded_system, true},
                                         SystemCase{"FloquetFolded", folded_system, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DirectSolve, RealIndefiniteSystem) {
    // K - sigma M of the guide, symmetric and indefinite.
    const Guide g = small_wr90_section(10e9);
    const SpMatC A = loaded_system(g);
    const Eigen::SparseMatrix<double> real = A.real();
    const Eigen::VectorXd b = Eigen::VectorXd::LinSpaced(A.rows(), -1.0, 2.0);
    const RealDirectSolver solver(real);
    EXPECT_TRUE(solver.figures().symmetric);
    const Eigen::VectorXd x = solver.solve(b);
    // Dense LU with partial pivoting is the reference, and the error is scaled by the sparse
    // solution's norm.
    EXPECT_LT((x - Eigen::MatrixXd(real).partialPivLu().solve(b)).norm() / x.norm(), 1e-9);
}

TEST(DirectSolve, OutOfCoreGivesTheSameSolutionAndLeavesNoFiles) {
    const SpMatC A = folded_system(small_wr90_section(10e9));
    const Eigen::MatrixXcd B = right_hand_sides(A.rows());
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "korvane_ooc_test";
    // A fresh, empty folder, so the emptiness checks below see only this solver's files.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const char* saved = std::getenv("TMPDIR");
    // The text is copied because setenv may invalidate the pointer getenv returned; the pointer is
    // used only as a did-it-exist flag afterwards.
    const std::string saved_text = saved ? saved : "";
    setenv("TMPDIR", folder.c_str(), 1);
    {
        DirectSolveOptions options;
        // A zero in-core budget forces out-of-core factorisation whatever the system's size.
        options.in_core_budget_mb = 0.0;
        const ComplexDirectSolver solver(A, options);
        EXPECT_TRUE(solver.figures().out_of_core);
        // Scratch files must exist while the solver lives.
        EXPECT_FALSE(std::filesystem::is_empty(folder));
        // The reference is an in-core solver of the same A, and it must agree to 1e-12.
        EXPECT_LT(relative_error(solver.solve(B), ComplexDirectSolver(A).solve(B)), 1e-12);
    }
    // The block above ends the solver's lifetime, so an empty folder here shows that destruction
    // removes its files.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    // Restores TMPDIR to its earlier value, or removes it if it was unset, so later tests see the
    // environment unchanged.
    if (saved) {
        setenv("TMPDIR", saved_text.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    std::filesystem::remove_all(folder);
}

TEST(DirectSolve, CurlCurlAloneIsSingular) {
    // At omega = 0 the system is the curl-curl matrix: the gradients of the
    // interior nodes are its null space.
    Guide g = small_wr90_section(10e9);
    // With omega zero, only the curl-curl part remains, and both solvers must refuse it in their
    // constructors.
    g.params.omega = 0.0;
    const SpMatC A = assemble_maxwell(g.mesh, g.params, g.bc, {}, -1).A;
    EXPECT_EQ(message_of<std::runtime_error>([&] { ComplexDirectSolver solver(A); }), "System matrix is singular");
    const Eigen::SparseMatrix<double> real = A.real();
    EXPECT_EQ(message_of<std::runtime_error>([&] { RealDirectSolver solver(real); }), "System matrix is singular");
}

TEST(DirectSolve, FailedFactorisationNamesTheBackendsError) {
    DirectSolveOptions options;
    // A one-megabyte workspace limit, against factors of several megabytes, makes the backend
    // fail.
    options.workspace_limit_mb = 1;
    // Factors of some megabytes against a limit of one.
    const SpMatC A = loaded_system(small_wr90_section(10e9, {8, 4, 12}));
    // The message passes the backend's own error code through unchanged.
    EXPECT_EQ(message_of<std::runtime_error>([&] { ComplexDirectSolver solver(A, options); }),
              "Linear solve failed: MUMPS error -19");
}

TEST(DirectSolve, ResidualAboveTheToleranceIsAnError) {
    DirectSolveOptions options;
    // A tolerance of 1e-300 is below any attainable residual, so every non-zero solve must fail
    // the check.
    options.tolerance = 1e-300;
    const SpMatC A = loaded_system(small_wr90_section(10e9));
    const ComplexDirectSolver solver(A, options);
    const std::string message =
        message_of<std::runtime_error>([&] { solver.solve(Eigen::MatrixXcd::Ones(A.rows(), 1)); });
    // rfind with start position 0 returns 0 only when the message begins with this prefix.
    EXPECT_EQ(message.rfind("Linear solve failed: residual ", 0), 0u) << message;
    // The residual is taken from the last space-separated token of the message.
    const double residual = std::stod(message.substr(message.rfind(' ') + 1));
    EXPECT_GT(residual, 0.0);
    // The residual is positive yet tiny, so the solve itself was accurate and only the tolerance
    // rejected it.
    EXPECT_LT(residual, 1e-10);
    // Zero right-hand sides need no solve and pass.
    EXPECT_EQ(solver.solve(Eigen::MatrixXcd::Zero(A.rows(), 2)), Eigen::MatrixXcd::Zero(A.rows(), 2));
}

TEST(DirectSolve, EmptySystemAndMismatchedRightHandSide) {
    const SpMatC none(0, 0);
    // A 0 x 0 system constructs without error, and solving a 0 x 2 block keeps both columns.
    const ComplexDirectSolver empty(none);
    EXPECT_EQ(empty.solve(Eigen::MatrixXcd(0, 2)).cols(), 2);
    const SpMatC A = loaded_system(small_wr90_section(10e9));
    const ComplexDirectSolver solver(A);
    // One row too many must fail the size check before any solve.
    EXPECT_EQ(message_of<std::runtime_error>([&] { solver.solve(Eigen::MatrixXcd::Ones(A.rows() + 1, 1)); }),
              "Matrix and right-hand side sizes do not match");
}

TEST(DirectSolve, MatricesWithoutFullRankAreSingular) {
    // No entry at all; only stored zeros; an empty row and column; two equal
    // rows of a general matrix.
    const auto matrix = [](std::initializer_list<Eigen::Triplet<Complex>> entries) {
        SpMatC A(3, 3);
        A.setFromTriplets(entries.begin(), entries.end());
        return A;
    };
    const Complex j(0.0, 1.0);
    // Cases: no entries; only stored zeros; an empty row and column 1; rows 0 and 1 both equal (1,
    // 2, 0) in a non-symmetric matrix.
    for (const SpMatC& A : {matrix({}), matrix({{0, 0, 0.0}, {2, 1, 0.0}}), matrix({{0, 0, 2.0}, {2, 2, j}}),
                            matrix({{0, 0, 1.0}, {0, 1, 2.0}, {1, 0, 1.0}, {1, 1, 2.0}, {2, 2, 1.0}, {2, 0, j}})}) {
        // On failure, the dense form of the offending matrix is printed.
        EXPECT_EQ(message_of<std::runtime_error>([&] { ComplexDirectSolver solver(A); }), "System matrix is singular")
            << Eigen::MatrixXcd(A);
    }
}

TEST(DirectSolve, SymmetricOnlyWhenEqualToTheTranspose) {
    // Off-diagonal entries on a non-singular diagonal; stored zeros count as
    // absent, so a zero below cannot mirror a non-zero above.
    struct Case {
        std::vector<Eigen::Triplet<Complex>> off_diagonal;
        bool symmetric;
    };
    const Complex j(0.0, 1.0);
    // Cases: a mirrored pair; the same pair plus a stored zero at (1,0); only the upper entry;
    // only the lower entry; mirrored places with different values; and a stored zero at (1,0)
    // against 5 at (0,1).
    const std::vector<Case> cases = {
        {{{0, 2, j}, {2, 0, j}}, true},
        {{{0, 2, j}, {2, 0, j}, {1, 0, 0.0}}, true},
        {{{0, 2, j}}, false},
        {{{2, 0, j}}, false},
        {{{0, 2, j}, {2, 0, 1.0}}, false},
        {{{0, 2, j}, {2, 0, j}, {1, 0, 0.0}, {0, 1, 5.0}}, false},
    };
    for (const Case& c : cases) {
        std::vector<Eigen::Triplet<Complex>> entries = c.off_diagonal;
        // The diagonal is 2, 3, 4, which keeps every case solvable whichever path, symmetric or
        // general, the solver takes.
        for (int i = 0; i < 3; ++i) entries.emplace_back(i, i, 2.0 + i);
        SpMatC A(3, 3);
        A.setFromTriplets(entries.begin(), entries.end());
        const ComplexDirectSolver solver(A);
        EXPECT_EQ(solver.figures().symmetric, c.symmetric) << Eigen::MatrixXcd(A);
        const Eigen::VectorXcd b = Eigen::VectorXcd::LinSpaced(3, 1.0, 3.0);
        // Each case must also solve accurately, so a wrong symmetry decision would show here as a
        // large residual.
        EXPECT_LE(detail::relative_residual<Complex>(A, b, solver.solve(b)), 1e-10);
    }
}

TEST(DirectSolve, LeavesTheCallersBlasThreadCount) {
    const int saved = openblas_get_num_threads();
    // Three is set so that a solver resetting the count to some other value is caught.
    openblas_set_num_threads(3);
    const SpMatC A = folded_system(small_wr90_section(10e9));
    const ComplexDirectSolver solver(A);
    solver.solve(right_hand_sides(A.rows()));
    // After factorising and solving, the caller's setting of 3 must still be in force.
    EXPECT_EQ(openblas_get_num_threads(), 3);
    // Restores the count from before this test for the tests that follow.
    openblas_set_num_threads(saved);
}
