/*
 * Tests the TE eigenvector search on an edge mesh, which picks the eigenvector of K v = lambda M v
 * nearest a target. Eigenvalues at or below detail::kMinEigenvalue are never chosen, and held
 * edges stay at zero. On a WR-90 box the result at kc^2 = (pi/a)^2 is compared with the analytic
 * TE10 port. The sparse search is checked against the dense solve, and the node gradients against
 * the null space of K. Last come the weights and scaling that build_wave_port_from_eigenvector
 * gives a port, and its error cases.
 */
#include "korvane/constants.hpp"
#include "korvane/pec.hpp"
#include "korvane/port_eigenvector.hpp"
#include "korvane/port_modes.hpp"
#include "korvane/wave_port.hpp"

#include "core/edge_eigenproblem.hpp"

#include "box_mesh.hpp"
#include "expect_message.hpp"
#include "mesh_fixtures.hpp"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <complex>
#include <stdexcept>
#include <string>

using namespace korvane;
using korvane::testing_support::corner_tet;
using korvane::testing_support::data_mesh;
using korvane::testing_support::message_of;
using korvane::testing_support::mesh_from_text;
using korvane::testing_support::square_port;
using Complex = std::complex<double>;

namespace {

// Broad width a and narrow height b of the guide cross-section, in metres.
constexpr double kA = 0.02286;
constexpr double kB = 0.01016;

// One tetrahedron with edges of about `size` metres.
Mesh single_tet(double size) { return mesh_from_text(corner_tet(size)); }

// |<x, y>| / (|x| |y|)
double alignment(const VecC& x, const VecC& y) { return std::abs(x.dot(y)) / (x.norm() * y.norm()); }

// Members initialise in declaration order, so mesh is ready before the PEC edges (tag 4) and the
// port surface (tag 2) are derived from it.
struct Wr90Box {
    Mesh mesh = data_mesh("wr90_box.msh");
    std::unordered_set<std::int32_t> pec = build_edge_pec(mesh, 4).dirichlet_edges;
    PortSurfaceMesh port = extract_surface_mesh(mesh, 2);
};

const Wr90Box& wr90_box() {
    // Built once and shared by every test that uses it, since loading and solving the box is
    // costly.
    static const Wr90Box box;
    return box;
}

// The box's eigenvector nearest kc^2 = (pi/a)^2.
const Eigen::VectorXd& box_te10_vector() {
    static const Eigen::VectorXd v =
        compute_te_eigenvector(wr90_box().mesh, wr90_box().pec, (kPi / kA) * (kPi / kA));
    return v;
}

}  // namespace

TEST(TeEigenvector, Wr90CutoffModeIsTheTe10Port) {
    // Side walls PEC, ends open: the mode at kc^2 = (pi/a)^2 is TE10 at cut-off,
    // uniform along z, so its port-face edge values are TE10 line integrals.
    const Wr90Box& box = wr90_box();
    const Eigen::VectorXd& v = box_te10_vector();
    ASSERT_EQ(v.size(), static_cast<Eigen::Index>(box.mesh.edges.size()));
    // Edges on the PEC walls must be exactly zero, not just small.
    for (std::int32_t e : box.pec) EXPECT_EQ(v[e], 0.0);

    PortMode mode = solve_te10_mode({kA, kB}, 1e10);
    const WavePort from_vector = build_wave_port_from_eigenvector(box.mesh, box.port, v, mode, box.pec);
    populate_te10_field(box.port, {kA, kB}, mode);
    WavePort analytic = build_wave_port(box.mesh, box.port, mode);
    ASSERT_EQ(from_vector.edges, analytic.edges);
    // PEC edges carry zero weight in the eigenvector port. Zeroing them in the analytic copy too
    // restricts the comparison to free edges.
    for (std::size_t k = 0; k < analytic.edges.size(); ++k)
        if (box.pec.count(analytic.edges[k])) {
            EXPECT_EQ(from_vector.weights[k], Complex(0.0));
            analytic.weights[k] = 0.0;
        }
    // The eigenvector and the analytic field must point the same way to within 1 percent; the
    // overall scale is checked on the next line.
    EXPECT_GT(alignment(from_vector.weights, analytic.weights), 0.99);
    // Scaled so that sum |w|^2 = sqrt(Re Z0).
    EXPECT_NEAR(from_vector.weights.squaredNorm(), std::sqrt(mode.Z0.real()), 1e-9);
    EXPECT_EQ(from_vector.surface_tag, 2);
    EXPECT_EQ(from_vector.mode.Z0, mode.Z0);
}

TEST(TeEigenvector, ChoosesTheNearestCandidateAndTheLowerOnATie) {
    const Wr90Box& box = wr90_box();
    const Eigen::VectorXd& te10 = box_te10_vector();
    // Cosine between the box's TE10 vector and another vector; the sign is ignored.
    const auto overlap = [&](const Eigen::VectorXd& v) { return std::abs(te10.dot(v)) / (te10.norm() * v.norm()); };
    // TE10 at cut-off is the lowest non-gradient mode of the box.
    EXPECT_NEAR(overlap(compute_te_eigenvector(box.mesh, box.pec, 0.0)), 1.0, 1e-9);
    EXPECT_LT(overlap(compute_te_eigenvector(box.mesh, box.pec, 1e12)), 0.1);
    // Every eigenvalue is 1e30 away in double arithmetic: the lowest wins.
    EXPECT_NEAR(overlap(compute_te_eigenvector(box.mesh, box.pec, 1e30)), 1.0, 1e-9);
}

// The sparse search against the dense solve of the same problem.

// |v^T M w| of two M-normalised vectors over the mesh's edges: 1 when they
// are the same up to sign.
double mass_overlap(const detail::EdgeEigenproblem& problem, const Eigen::VectorXd& v, const Eigen::VectorXd& w) {
    // Copies only the free edges (free_number >= 0) into the numbering of K and M before forming
    // v^T M w.
    Eigen::VectorXd free_v(problem.K.rows()), free_w(problem.K.rows());
    for (std::size_t e = 0; e < problem.free_number.size(); ++e) {
        if (problem.free_number[e] < 0) continue;
        free_v[problem.free_number[e]] = v[static_cast<Eigen::Index>(e)];
        free_w[problem.free_number[e]] = w[static_cast<Eigen::Index>(e)];
    }
    return std::abs(free_v.dot(problem.M * free_w));
}

// The dense choice as a vector over the mesh's edges.
Eigen::VectorXd dense_choice(const detail::EdgeEigenproblem& problem, double target) {
    // Spreads the dense result back over all mesh edges, with held edges left at zero.
    const Eigen::VectorXd free = detail::dense_nearest_eigenvector(problem, target).value();
    Eigen::VectorXd v = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(problem.free_number.size()));
    for (std::size_t e = 0; e < problem.free_number.size(); ++e) {
        if (problem.free_number[e] >= 0) v[static_cast<Eigen::Index>(e)] = free[problem.free_number[e]];
    }
    return v;
}

struct TargetCase {
    const char* name;
    double target;
    // Only the sparse search is checked for a result here; the final vector must match the dense
    // choice either way.
    bool found_by_lanczos;  // else by the dense fallback
};

class SparseAgainstDense : public testing::TestWithParam<TargetCase> {};

TEST_P(SparseAgainstDense, SameVectorUpToSign) {
    const TargetCase& c = GetParam();
    const Wr90Box& box = wr90_box();
    const detail::EdgeEigenproblem problem = detail::assemble_edge_eigenproblem(box.mesh, box.pec);
    // A problem this large makes the sparse path a real test and not a tiny special case.
    ASSERT_GT(problem.K.rows(), 500);
    EXPECT_EQ(detail::sparse_nearest_eigenvector(problem, c.target).has_value(), c.found_by_lanczos);
    const Eigen::VectorXd v = compute_te_eigenvector(box.mesh, box.pec, c.target);
    EXPECT_NEAR(mass_overlap(problem, v, dense_choice(problem, c.target)), 1.0, 1e-10);
}

INSTANTIATE_TEST_SUITE_P(Targets, SparseAgainstDense,
                         testing::Values(TargetCase{"Te10Cutoff", (kPi / kA) * (kPi / kA), true},
                                         TargetCase{"Zero", 0.0, true}, TargetCase{"NearTheBound", 99.0, true},
                                         TargetCase{"BetweenHigherModes", 2.5e5, true},
                                         TargetCase{"AboveTheSpectrum", 1e12, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SparseAgainstDense, TargetOnAnEigenvalueFindsIt) {
    // K - target M is singular up to rounding: the shift moves off it.
    const Wr90Box& box = wr90_box();
    const detail::EdgeEigenproblem problem = detail::assemble_edge_eigenproblem(box.mesh, box.pec);
    Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> dense(Eigen::MatrixXd(problem.K),
                                                                   Eigen::MatrixXd(problem.M));
    const Eigen::VectorXd& lambdas = dense.eigenvalues();
    Eigen::Index third = 0;
    // third advances after each check, so when the third eigenvalue above the bound is at index k,
    // the loop exits with third = k + 1.
    for (int above = 0; above < 3; ++third) above += lambdas[third] > detail::kMinEigenvalue;
    const double target = lambdas[third - 1];
    const Eigen::VectorXd v = compute_te_eigenvector(box.mesh, box.pec, target);
    EXPECT_NEAR(mass_overlap(problem, v, dense_choice(problem, target)), 1.0, 1e-10);
}

// mesh is a factory so each case builds or copies its own Mesh. walls_held adds PEC on tag 4.
struct GradientCase {
    const char* name;
    Mesh (*mesh)();
    bool walls_held;
};

class NodeGradients : public testing::TestWithParam<GradientCase> {};

TEST_P(NodeGradients, SpanTheNullSpaceOfCurlCurl) {
    const GradientCase& c = GetParam();
    const Mesh mesh = c.mesh();
    const std::unordered_set<std::int32_t> held =
        c.walls_held ? build_edge_pec(mesh, 4).dirichlet_edges : std::unordered_set<std::int32_t>{};
    const detail::EdgeEigenproblem problem = detail::assemble_edge_eigenproblem(mesh, held);
    const Eigen::MatrixXd G(problem.gradients);
    const Eigen::MatrixXd K(problem.K);
    // Each gradient column must lie in the null space of K, relative to the sizes of K and G.
    EXPECT_LT((K * G).norm(), 1e-12 * K.norm() * G.norm());
    // As many independent gradients as eigenvalues at zero.
    const Eigen::VectorXd lambdas =
        Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd>(K, Eigen::MatrixXd(problem.M)).eigenvalues();
    // Eigenvalues below the bound count as the null space. G must have exactly that many columns,
    // all independent (full rank).
    const auto null_count = (lambdas.array() < detail::kMinEigenvalue).count();
    EXPECT_EQ(G.cols(), null_count);
    EXPECT_EQ(Eigen::FullPivLU<Eigen::MatrixXd>(G).rank(), G.cols());
}

INSTANTIATE_TEST_SUITE_P(Meshes, NodeGradients,
                         testing::Values(GradientCase{"GuideWithHeldWalls", [] { return wr90_box().mesh; }, true},
                                         GradientCase{"GuideWithNothingHeld", [] { return wr90_box().mesh; }, false},
                                         GradientCase{"SingleTet", [] { return single_tet(0.01); }, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The mesh has over 5000 edges. With a target of 1e14 above the whole spectrum, the result is an
// all-zero vector rather than a dense fallback.
TEST(TeEigenvector, BeyondTheDenseLimitATargetAboveTheSpectrumGivesZeros) {
    testing_support::BoxShape shape;
    shape.cells = {12, 6, 12};
    shape.size = {kA, kB, 0.03};
    const Mesh mesh = mesh_from_text(testing_support::box_mesh_text(shape));
    ASSERT_GT(mesh.edges.size(), 5000u);
    EXPECT_EQ(compute_te_eigenvector(mesh, {}, 1e14), Eigen::VectorXd::Zero(mesh.edges.size()));
}

TEST(TeEigenvector, NoEdgesGivesAnEmptyVector) {
    EXPECT_EQ(compute_te_eigenvector(Mesh{}, {}, 1e4).size(), 0);
}

TEST(TeEigenvector, EveryEdgeHeldGivesZeros) {
    const Mesh mesh = single_tet(0.01);
    // All six edges of the tetrahedron held leaves no free unknown, so the result is zeros.
    const Eigen::VectorXd v = compute_te_eigenvector(mesh, {0, 1, 2, 3, 4, 5}, 1e4);
    EXPECT_EQ(v, Eigen::VectorXd::Zero(6));
}

// Curl eigenvalues scale as 1/size^2, so a 1000 m element keeps them all below the bound. No
// target then selects anything and the result is zeros.
TEST(TeEigenvector, EigenvaluesUpToTheBoundAreNeverChosen) {
    // A 1 km element: every eigenvalue is far below 100 rad^2/m^2.
    const Mesh huge = single_tet(1000.0);
    for (const double target : {0.0, 1e-6, 1e4})
        EXPECT_EQ(compute_te_eigenvector(huge, {}, target), Eigen::VectorXd::Zero(6));
    // A 1 cm element has three curl modes above it.
    EXPECT_GT(compute_te_eigenvector(single_tet(0.01), {}, 0.0).norm(), 0.0);
}

TEST(TeEigenvector, HeldEdgesAreZero) {
    const Mesh mesh = mesh_from_text(square_port(false));
    // Scale to centimetres so that curl modes lie above the bound.
    Mesh small = mesh;
    for (Node& node : small.nodes) node.xyz *= 0.01;
    // Edges 0 and 3 are held. The free edges must still give a non-zero vector.
    const std::unordered_set<std::int32_t> held = {0, 3};
    const Eigen::VectorXd v = compute_te_eigenvector(small, held, 0.0);
    ASSERT_EQ(v.size(), static_cast<Eigen::Index>(small.edges.size()));
    EXPECT_EQ(v[0], 0.0);
    EXPECT_EQ(v[3], 0.0);
    EXPECT_GT(v.norm(), 0.0);
}

TEST(TeEigenvector, MissingNodeIsAnIndexError) {
    Mesh mesh = single_tet(0.01);
    // Node id 4 removed from the index: the error from nodeIndex.at must pass through unchanged.
    mesh.nodeIndex.erase(4);
    EXPECT_EQ(message_of<std::out_of_range>([&] { compute_te_eigenvector(mesh, {}, 1e4); }),
              "unordered_map::at: key not found");
}

// Weights from a vector.

struct VectorPortCase {
    const char* name;
    double z0;
    bool zero_vector;
    // Expected sum of |w|^2 after scaling, or negative when the weights should be the raw vector
    // values times j.
    double expected_energy;  // sum |w|^2, < 0: unscaled
};

class PortFromEigenvector : public testing::TestWithParam<VectorPortCase> {};

TEST_P(PortFromEigenvector, WeightsAndScale) {
    const VectorPortCase& c = GetParam();
    const Mesh mesh = mesh_from_text(square_port(false));
    const PortSurfaceMesh surface = extract_surface_mesh(mesh, 2);
    Eigen::VectorXd v = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(mesh.edges.size()));
    if (!c.zero_vector)
        for (Eigen::Index e = 0; e < v.size(); ++e) v[e] = 0.5 + e;
    PortMode mode;
    mode.Z0 = Complex(c.z0, 3.0);
    mode.field = VecC::Ones(2);
    const std::int32_t held = mesh.tris[1].edges[0];
    // 999 is not a mesh edge, so listing it as held has no effect. Only held is zeroed.
    const WavePort port = build_wave_port_from_eigenvector(mesh, surface, v, mode, {held, 999});

    EXPECT_EQ(port.surface_tag, 2);
    EXPECT_EQ(port.mode.field, mode.field);
    // The same edges as the projected port.
    PortMode linear;
    linear.kc = 1.0;
    linear.field = VecC::Ones(4);
    EXPECT_EQ(port.edges, build_wave_port(mesh, surface, linear).edges);
    ASSERT_EQ(port.weights.size(), static_cast<Eigen::Index>(port.edges.size()));
    double unscaled_energy = 0.0;
    for (std::size_t k = 0; k < port.edges.size(); ++k)
        if (port.edges[k] != held) unscaled_energy += v[port.edges[k]] * v[port.edges[k]];
    // scale = sqrt(E / sum of v^2 over the free port edges), so each weight j * scale * v[e] gives
    // sum |w|^2 = E. With Re Z0 = 100, E = 10 = sqrt(Re Z0).
    const double scale = c.expected_energy < 0 ? 1.0 : std::sqrt(c.expected_energy / unscaled_energy);
    for (std::size_t k = 0; k < port.edges.size(); ++k) {
        const std::int32_t e = port.edges[k];
        const Complex expected = e == held ? 0.0 : Complex(0.0, scale * v[e]);
        EXPECT_NEAR(std::abs(port.weights[k] - expected), 0.0, 1e-12) << "edge " << e;
    }
    if (c.expected_energy >= 0) EXPECT_NEAR(port.weights.squaredNorm(), c.expected_energy, 1e-12);
}

// Scaling is skipped when Re Z0 is 0 or the vector is all zeros.
INSTANTIATE_TEST_SUITE_P(Cases, PortFromEigenvector,
                         testing::Values(VectorPortCase{"Scaled", 100.0, false, 10.0},
                                         VectorPortCase{"ZeroImpedanceUnscaled", 0.0, false, -1.0},
                                         VectorPortCase{"ZeroVector", 100.0, true, -1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PortFromEigenvector, EmptySurfaceGivesAnEmptyPort) {
    const Mesh mesh = mesh_from_text(square_port(false));
    // Tag 42 has no triangles, so the port is empty and has surface_tag 0.
    const WavePort port = build_wave_port_from_eigenvector(mesh, extract_surface_mesh(mesh, 42),
                                                           Eigen::VectorXd::Ones(mesh.edges.size()), PortMode{}, {});
    EXPECT_EQ(port.surface_tag, 0);
    EXPECT_TRUE(port.edges.empty());
    EXPECT_EQ(port.weights.size(), 0);
}

TEST(PortFromEigenvector, Failures) {
    const Mesh mesh = mesh_from_text(square_port(false));
    PortSurfaceMesh surface = extract_surface_mesh(mesh, 2);
    const Eigen::VectorXd v = Eigen::VectorXd::Ones(mesh.edges.size());
    // A vector one entry short or one too long must both be rejected with the same message.
    for (const Eigen::Index size : {v.size() - 1, v.size() + 1}) {
        EXPECT_EQ(message_of<std::runtime_error>([&] {
                      build_wave_port_from_eigenvector(mesh, surface, Eigen::VectorXd::Ones(size), PortMode{}, {});
                  }),
                  "Eigenvector length does not match the number of mesh edges");
    }
    // Index 7 is past the mesh's triangles, so an out_of_range with the message "vector" is
    // expected.
    surface.volume_tri_indices = {1, 7};
    EXPECT_EQ(
        message_of<std::out_of_range>([&] { build_wave_port_from_eigenvector(mesh, surface, v, PortMode{}, {}); }),
        "vector");
    // A single triangle index also throws out_of_range; no message is fixed for this case.
    surface.volume_tri_indices = {1};
    EXPECT_THROW(build_wave_port_from_eigenvector(mesh, surface, v, PortMode{}, {}), std::out_of_range);
}
