/*
 * Checks korvane's Whitney edge-element routines against exact properties: reference values on the
 * unit tetrahedron, barycentric coordinates, rejection of bad vertex indices, and, over four
 * parameterised elements, symmetry, the gradient null space, mirror invariance and energy
 * identities. The helpers turn a known field into edge values t_i by integrating it along each
 * local edge of kTetEdges. They can also rebuild a field from those values with the Whitney basis.
 * Each test compares what the matrices or that interpolant give back with an exact integral.
 */
#include "korvane/whitney.hpp"

#include <gtest/gtest.h>

#include <Eigen/Eigenvalues>

#include <stdexcept>
#include <string>

using Eigen::Vector3d;
using korvane::compute_barycentric;
using korvane::compute_grad_lambda;
using korvane::kTetEdges;
using korvane::TetVertices;
using korvane::whitney_curl_curl_matrix;
using korvane::whitney_edge_curls;
using korvane::whitney_element_matrices;
using korvane::whitney_mass_matrix;
using korvane::WhitneyMatrix;

namespace {

using EdgeValues = Eigen::Matrix<double, 6, 1>;

// Reference tetrahedron: its barycentric gradients are the three unit axes and (−1,−1,−1), and its
// volume is 1/6.
const TetVertices kUnit = {Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0), Vector3d(0, 0, 1)};

// A skewed element, millimetre-sized, listed with positive det.
const TetVertices kSkewed = {Vector3d(0.1e-3, 0.2e-3, -0.3e-3), Vector3d(1.3e-3, 0.1e-3, 0.2e-3),
                             Vector3d(0.2e-3, 1.1e-3, 0.4e-3), Vector3d(0.3e-3, 0.4e-3, 1.5e-3)};

double volume_of(const TetVertices& p) {
    // Absolute scalar triple product over six, so vertex order and mirroring never change the
    // sign; for kUnit the product is (0,0,−1)·(1,1,1) = −1, giving 1/6.
    return std::abs((p[0] - p[3]).dot((p[1] - p[3]).cross(p[2] - p[3]))) / 6.0;
}

TetVertices mirrored(TetVertices p) {
    // Negating x reverses the orientation, so the determinant changes sign; p is taken by value,
    // so the caller's vertices stay as they were.
    for (Vector3d& v : p) v.x() = -v.x();
    return p;
}

// Edge values t_i = ∫ E · dl along local edge i of a field linear in x.
template <class Field>
EdgeValues edge_values(const TetVertices& p, Field field) {
    EdgeValues t;
    for (int i = 0; i < 6; ++i) {
        const auto [a, b] = kTetEdges[i];
        t(i) = field(0.5 * (p[a] + p[b])).dot(p[b] - p[a]);  // midpoint rule is exact for linear fields
    }
    return t;
}

// Σ t_i N_i(x), N_i = λa ∇λb − λb ∇λa.
Vector3d interpolate(const TetVertices& p, const EdgeValues& t, const Vector3d& x) {
    // Coordinates are not clamped, so an x outside the element extrapolates the linear basis.
    const Eigen::Vector4d lambda = compute_barycentric(p, x);
    Vector3d field = Vector3d::Zero();
    for (int i = 0; i < 6; ++i) {
        const auto [a, b] = kTetEdges[i];
        field += t(i) * (lambda(a) * compute_grad_lambda(p, b) - lambda(b) * compute_grad_lambda(p, a));
    }
    return field;
}

// The unit element, the skewed one, its mirror image with negative determinant, and the skewed one
// with its first two vertices swapped, which also reverses orientation and reorders the local
// edges.
const TetVertices kElements[] = {kUnit, kSkewed, mirrored(kSkewed), {kSkewed[1], kSkewed[0], kSkewed[2], kSkewed[3]}};

std::string element_name(const testing::TestParamInfo<TetVertices>& info) {
    const char* names[] = {"Unit", "Skewed", "Mirrored", "Swapped"};
    // info.index follows the order of kElements, so these names must keep its order and count.
    return names[info.index];
}

class WhitneyElement : public testing::TestWithParam<TetVertices> {};

}  // namespace

TEST(Whitney, UnitTetrahedronReferenceValues) {
    EXPECT_EQ(compute_grad_lambda(kUnit, 0), Vector3d(-1, -1, -1));
    EXPECT_EQ(compute_grad_lambda(kUnit, 1), Vector3d(1, 0, 0));
    EXPECT_EQ(compute_grad_lambda(kUnit, 2), Vector3d(0, 1, 0));
    EXPECT_EQ(compute_grad_lambda(kUnit, 3), Vector3d(0, 0, 1));
    // The expected row equals 2 ∇λ0 × ∇λ1 = 2 (−1,−1,−1) × (1,0,0) = (0,−2,2).
    EXPECT_EQ(whitney_edge_curls(kUnit).row(0), Eigen::RowVector3d(0, -2, 2));
    // |(0,−2,2)|² = 8 times the volume 1/6 gives 4/3.
    EXPECT_NEAR(whitney_curl_curl_matrix(kUnit)(0, 0), 4.0 / 3.0, 1e-15);
    EXPECT_NEAR(whitney_mass_matrix(kUnit)(0, 0), 1.0 / 12.0, 1e-15);
}

TEST(Whitney, BarycentricAtVerticesAndCentroid) {
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(compute_barycentric(kSkewed, kSkewed[k]).isApprox(Eigen::Vector4d::Unit(k), 1e-12)) << k;
    }
    const Vector3d centroid = (kSkewed[0] + kSkewed[1] + kSkewed[2] + kSkewed[3]) / 4.0;
    EXPECT_TRUE(compute_barycentric(kSkewed, centroid).isApprox(Eigen::Vector4d::Constant(0.25), 1e-12));
    // Outside the element nothing is clamped.
    EXPECT_NEAR(compute_barycentric(kUnit, Vector3d(2, 0, 0))(1), 2.0, 1e-15);
    // Here λ0 = 1 − x − y − z, so x = 2 gives −1 while the four coordinates still sum to 1.
    EXPECT_NEAR(compute_barycentric(kUnit, Vector3d(2, 0, 0))(0), -1.0, 1e-15);
}

TEST(Whitney, GradLambdaRejectsVertexIndexOutsideTheElement) {
    // Both sides of the valid range 0..3 are probed.
    EXPECT_THROW(compute_grad_lambda(kUnit, -1), std::out_of_range);
    EXPECT_THROW(compute_grad_lambda(kUnit, 4), std::out_of_range);
}

TEST_P(WhitneyElement, CurlCurlAnnihilatesGradients) {
    const TetVertices& p = GetParam();
    // φ = 3x − 2y + 5z + 1: t_i = φ(p_b) − φ(p_a).
    const Vector3d grad_phi(3, -2, 5);
    const EdgeValues t = edge_values(p, [&](const Vector3d&) { return grad_phi; });
    const WhitneyMatrix K = whitney_curl_curl_matrix(p);
    // The tolerance is scaled by the norms because the size of the entries depends on the element
    // size, and the skewed elements are millimetre-sized.
    EXPECT_LT((K * t).norm(), 1e-12 * K.norm() * t.norm());
    // Exactly the three gradients span the null space: the other three modes carry curl.
    const Eigen::SelfAdjointEigenSolver<WhitneyMatrix> modes(K);
    // Eigenvalues come out in increasing order, so the first three form the null space and the
    // fourth must be clearly above zero.
    EXPECT_LT(modes.eigenvalues().head<3>().cwiseAbs().maxCoeff(), 1e-12 * K.norm());
    EXPECT_GT(modes.eigenvalues()(3), 1e-6 * K.norm());
}

TEST_P(WhitneyElement, MatricesSymmetricAndMassPositiveDefinite) {
    const WhitneyMatrix K = whitney_curl_curl_matrix(GetParam());
    const WhitneyMatrix M = whitney_mass_matrix(GetParam());
    // Exactly, as the symmetric factorisation of assembled systems needs.
    EXPECT_TRUE(K == K.transpose());
    EXPECT_TRUE(M == M.transpose());
    const Eigen::SelfAdjointEigenSolver<WhitneyMatrix> modes(M);
    // A positive smallest eigenvalue makes M positive definite for every vertex order in
    // kElements.
    EXPECT_GT(modes.eigenvalues().minCoeff(), 0.0);
}

TEST_P(WhitneyElement, MirrorLeavesMatricesUnchanged) {
    const TetVertices& p = GetParam();
    // Mirroring flips the orientation, so this checks that neither matrix depends on the sign of
    // the determinant.
    EXPECT_TRUE(whitney_curl_curl_matrix(mirrored(p)).isApprox(whitney_curl_curl_matrix(p), 1e-13));
    EXPECT_TRUE(whitney_mass_matrix(mirrored(p)).isApprox(whitney_mass_matrix(p), 1e-13));
}

TEST_P(WhitneyElement, BothMatricesAtOnceAreTheSeparateOnesBitForBit) {
    const korvane::WhitneyMatrices both = whitney_element_matrices(GetParam());
    // EXPECT_EQ compares the entries exactly, so any difference in rounding between the combined
    // and separate routines fails.
    EXPECT_EQ(both.curl_curl, whitney_curl_curl_matrix(GetParam()));
    EXPECT_EQ(both.mass, whitney_mass_matrix(GetParam()));
}

TEST_P(WhitneyElement, ConstantFieldReproducedWithItsEnergy) {
    const TetVertices& p = GetParam();
    const Vector3d E0(1.5, -0.5, 2.0);
    const EdgeValues t = edge_values(p, [&](const Vector3d&) { return E0; });
    // Three interior points given by weights summing to 1: the centroid, one near vertex 0, and an
    // uneven mix.
    for (const Eigen::Vector4d& w : {Eigen::Vector4d(0.25, 0.25, 0.25, 0.25), Eigen::Vector4d(0.7, 0.1, 0.1, 0.1),
                                     Eigen::Vector4d(0.05, 0.15, 0.3, 0.5)}) {
        const Vector3d x = w(0) * p[0] + w(1) * p[1] + w(2) * p[2] + w(3) * p[3];
        EXPECT_TRUE(interpolate(p, t, x).isApprox(E0, 1e-12));
    }
    // ∫ |E0|² dV = t·M t.
    EXPECT_NEAR(t.dot(whitney_mass_matrix(p) * t) / (E0.squaredNorm() * volume_of(p)), 1.0, 1e-12);
}

TEST_P(WhitneyElement, RotationFieldCurlEnergy) {
    const TetVertices& p = GetParam();
    // E = a × x lies in the element's span; curl E = 2a, so ∫ |curl E|² dV = 4 |a|² V.
    const Vector3d a(0.3, -1.2, 0.7);
    const EdgeValues t = edge_values(p, [&](const Vector3d& x) { return a.cross(x); });
    // Dividing by the exact energy normalises away the element's size, so one tolerance fits every
    // element.
    EXPECT_NEAR(t.dot(whitney_curl_curl_matrix(p) * t) / (4.0 * a.squaredNorm() * volume_of(p)), 1.0, 1e-12);
    const Vector3d x = 0.25 * (p[0] + p[1] + p[2] + p[3]);
    // The pointwise check is made only at the centroid.
    EXPECT_TRUE(interpolate(p, t, x).isApprox(a.cross(x), 1e-12));
}

INSTANTIATE_TEST_SUITE_P(Elements, WhitneyElement, testing::ValuesIn(kElements), element_name);
