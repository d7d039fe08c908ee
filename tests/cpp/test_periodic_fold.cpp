/*
 * Tests detail::fold_periodic_pairs, which folds each slave row and column of a sparse system into
 * its master. A dense copy is folded step by step by dense_fold, and the sparse result must match
 * it bit for bit, storing only non-zero entries. Further tests check that the folded free rows and
 * columns equal T^H A T and T^H b, that a PEC slave leaves the system alone, and that an
 * out-of-range edge throws before anything changes. Inputs come from seeded mt19937 generators, so
 * every run sees the same matrices.
 */
#include "core/periodic_fold.hpp"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <complex>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_set>

using namespace korvane;
using Complex = std::complex<double>;
using Dirichlet = std::unordered_set<std::int32_t>;

namespace {

// A random sparse complex matrix with about `fill` of its entries stored,
// some of them stored as exact zeros.
SpMatC random_matrix(int n, double fill, unsigned seed) {
    // Visits entries column by column and draws one value in [0, 1) per entry. The diagonal is
    // always stored; about one stored entry in ten (draw < 0.1 * fill) is an explicit zero, which
    // tests that the fold drops stored zeros.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<Eigen::Triplet<Complex>> entries;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const double draw = 0.5 * (u(rng) + 1.0);
            if (i == j || draw < fill) entries.emplace_back(i, j, draw < 0.1 * fill ? Complex() : Complex(u(rng), u(rng)));
        }
    }
    SpMatC A(n, n);
    A.setFromTriplets(entries.begin(), entries.end());
    return A;
}

// Seeded separately from the matrix, so matrix and vector draws stay independent.
VecC random_vector(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    VecC b(n);
    for (int i = 0; i < n; ++i) b[i] = {u(rng), u(rng)};
    return b;
}

// The fold on a dense copy, step by step as written: per free pair row m +=
// conj(c) row s, column m += c column s, b[m] += conj(c) b[s]; then identity
// rows and columns at the free slaves.
void dense_fold(Eigen::MatrixXcd& D, VecC& v, const PeriodicBC& pbc, const Dirichlet& dirichlet) {
    const auto n = D.rows();
    for (const PeriodicPair& p : pbc.pairs) {
        const int m = p.master_edge, s = p.slave_edge;
        // The first pass skips any pair with a Dirichlet master or slave.
        if (dirichlet.count(m) || dirichlet.count(s)) continue;
        const Complex c = pbc.phase_shift * double(p.master_orient) * double(p.slave_orient);
        // Row s is copied before row m changes, so a pair of an edge with itself adds the
        // unmodified row. The column pass that follows reads the already row-updated matrix, which
        // fixes the order the sparse fold must follow.
        const Eigen::VectorXcd row_s = D.row(s).transpose();
        for (Eigen::Index j = 0; j < n; ++j) D(m, j) = D(m, j) + std::conj(c) * row_s[j];
        const Eigen::VectorXcd col_s = D.col(s);
        for (Eigen::Index i = 0; i < n; ++i) D(i, m) = D(i, m) + c * col_s[i];
        v[m] = v[m] + std::conj(c) * v[s];
    }
    // The second pass skips only Dirichlet slaves. A free slave whose master is Dirichlet still
    // gets an identity row and column here, although the first pass did not fold it.
    for (const PeriodicPair& p : pbc.pairs) {
        const int s = p.slave_edge;
        if (dirichlet.count(s)) continue;
        D.row(s).setZero();
        D.col(s).setZero();
        D(s, s) = 1.0;
        v[s] = 0.0;
    }
}

PeriodicBC pairs_of(std::vector<PeriodicPair> pairs, Complex phase) {
    PeriodicBC pbc;
    pbc.pairs = std::move(pairs);
    pbc.phase_shift = phase;
    return pbc;
}

struct FoldCase {
    const char* name;
    PeriodicBC pbc;
    Dirichlet dirichlet;
};

class SparseFold : public testing::TestWithParam<FoldCase> {};

// A unit-modulus phase that is neither real nor imaginary, so conj(c) and c differ and a swapped
// conjugate would show up.
const Complex kPhase = std::polar(1.0, 0.7);

}  // namespace

// Run on three seeds, with one matrix and vector per seed.
TEST_P(SparseFold, EqualsTheDenseFoldEntryForEntry) {
    const FoldCase& c = GetParam();
    for (unsigned seed : {1u, 2u, 3u}) {
        const int n = 14;
        SpMatC A = random_matrix(n, 0.3, seed);
        VecC b = random_vector(n, seed + 100);
        Eigen::MatrixXcd D = Eigen::MatrixXcd(A);
        VecC v = b;
        dense_fold(D, v, c.pbc, c.dirichlet);
        detail::fold_periodic_pairs(A, b, c.pbc, c.dirichlet);

        // The same arithmetic: equal bit for bit, and exactly the non-zero
        // entries stored.
        ASSERT_EQ(A.rows(), n);
        // The stored count must equal the dense non-zero count, so explicit zeros from
        // random_matrix or from cancellation must be pruned.
        EXPECT_EQ(A.nonZeros(), (D.array() != Complex(0.0)).count());
        for (int j = 0; j < n; ++j) {
            for (SpMatC::InnerIterator it(A, j); it; ++it) EXPECT_NE(it.value(), Complex(0.0));
            // EXPECT_EQ on complex values demands identical bits, not closeness.
            for (int i = 0; i < n; ++i) EXPECT_EQ(A.coeff(i, j), D(i, j)) << "entry " << i << ", " << j;
        }
        for (int i = 0; i < n; ++i) EXPECT_EQ(b[i], v[i]) << "row " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, SparseFold,
    testing::Values(
        FoldCase{"OnePairUnitPhase", pairs_of({{2, 9, 1, 1, {}}}, 1.0), {}},
        FoldCase{"ComplexPhaseMixedOrientations",
                 pairs_of({{0, 7, 1, -1, {}}, {3, 11, -1, -1, {}}, {5, 13, 1, 1, {}}, {4, 8, -1, 1, {}}}, kPhase), {}},
        FoldCase{"AdjacentMastersAndSlaves", pairs_of({{1, 2, 1, 1, {}}, {3, 4, 1, -1, {}}, {5, 6, -1, 1, {}}}, kPhase),
                 {}},
        // Chains, a repeated master and a pair of an edge with itself: the
        // order of the pairs matters and must be kept.
        FoldCase{"ChainsAndRepeats",
                 pairs_of({{1, 5, 1, 1, {}}, {5, 9, 1, -1, {}}, {1, 10, -1, 1, {}}, {12, 12, 1, 1, {}}}, kPhase), {}},
        FoldCase{"DirichletMasterAndSlave", pairs_of({{0, 6, 1, 1, {}}, {2, 8, 1, -1, {}}, {3, 9, 1, 1, {}}}, kPhase),
                 {0, 8}},
        FoldCase{"EveryPairOnDirichletEdges", pairs_of({{0, 6, 1, 1, {}}}, kPhase), {0, 6}}),
    [](const testing::TestParamInfo<FoldCase>& info) { return info.param.name; });

TEST(SparseFold, FoldedSystemIsTheConstrainedOne) {
    // x = T y with x_s = c x_m for every pair: the folded rows and columns of
    // the free unknowns are T^H A T and T^H b.
    const int n = 16;
    const PeriodicBC pbc = pairs_of({{0, 8, 1, -1, {}}, {1, 9, 1, 1, {}}, {2, 10, -1, 1, {}}, {5, 15, -1, -1, {}}},
                                    std::polar(1.0, -2.1));
    SpMatC A = random_matrix(n, 0.4, 7);
    VecC b = random_vector(n, 8);
    Eigen::MatrixXcd T = Eigen::MatrixXcd::Identity(n, n);
    // T is the identity with each slave column emptied and T(s, m) = c, so x = T y sets x_s = c
    // x_m.
    for (const PeriodicPair& p : pbc.pairs) {
        T.col(p.slave_edge).setZero();
        T(p.slave_edge, p.master_edge) = pbc.phase_shift * double(p.master_orient * p.slave_orient);
    }
    const Eigen::MatrixXcd expected = T.adjoint() * Eigen::MatrixXcd(A) * T;
    const VecC expected_b = T.adjoint() * b;

    detail::fold_periodic_pairs(A, b, pbc, {});
    const Eigen::MatrixXcd folded(A);
    for (const PeriodicPair& p : pbc.pairs) {
        // Each slave ends with a unit diagonal and a zero right-hand side, decoupled from the
        // rest.
        EXPECT_EQ(folded(p.slave_edge, p.slave_edge), Complex(1.0));
        EXPECT_EQ(b[p.slave_edge], Complex(0.0));
    }
    for (int i = 0; i < n; ++i) {
        // Slave indices are zero columns of T and have no counterpart in T^H A T.
        if (T.col(i).isZero()) continue;
        EXPECT_NEAR(std::abs(b[i] - expected_b[i]), 0.0, 1e-14);
        for (int j = 0; j < n; ++j) {
            if (T.col(j).isZero()) continue;
            EXPECT_NEAR(std::abs(folded(i, j) - expected(i, j)), 0.0, 1e-14) << i << ", " << j;
        }
    }
}

TEST(SparseFold, PecSlaveLeavesBothEdgesAsAssembled) {
    const int n = 10;
    SpMatC A = random_matrix(n, 0.5, 3);
    VecC b = random_vector(n, 4);
    const Eigen::MatrixXcd before(A);
    const VecC b_before = b;
    // Slave 7 is Dirichlet, so the pair is skipped by both passes and neither row 2 nor row 7
    // changes.
    detail::fold_periodic_pairs(A, b, pairs_of({{2, 7, 1, 1, {}}}, kPhase), {7});
    const Eigen::MatrixXcd after(A);
    EXPECT_EQ(after, before);
    EXPECT_EQ(b, b_before);
}

TEST(SparseFold, EdgeOutsideTheSystemIsAnOutOfRangeError) {
    // Each tuple holds master, slave and the index the message must name: the first bad one,
    // master before slave.
    for (const auto& [master, slave, bad] : {std::tuple{0, 10, 10}, std::tuple{-1, 3, -1}, std::tuple{2, -5, -5}}) {
        SpMatC A = random_matrix(10, 0.3, 1);
        VecC b = random_vector(10, 2);
        const Eigen::MatrixXcd before(A);
        try {
            // A valid pair comes first, and the matrix must still be unchanged after the throw, so
            // every index is checked before any folding.
            detail::fold_periodic_pairs(A, b, pairs_of({{1, 4, 1, 1, {}}, {master, slave, 1, 1, {}}}, 1.0), {});
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(std::string(e.what()), "Edge position out of range: " + std::to_string(bad));
        }
        EXPECT_EQ(Eigen::MatrixXcd(A), before);
    }
}
