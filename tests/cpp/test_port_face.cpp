#include "core/port_face.hpp"

#include "mesh_fixtures.hpp"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace korvane;
using namespace korvane::detail;
using namespace korvane::testing_support;

namespace {

// A rigid motion out of the x-y plane: rotation about a skew axis, then a shift.
Eigen::Vector3d moved(const Eigen::Vector3d& p) {
    const Eigen::AngleAxisd rotation(0.7, Eigen::Vector3d(1.0, -2.0, 0.5).normalized());
    return rotation * p + Eigen::Vector3d(0.3, -1.2, 2.0);
}

struct TriangleCase {
    std::string name;
    TriangleVertices p;
};

void PrintTo(const TriangleCase& c, std::ostream* out) { *out << c.name; }

class FaceMatrix : public ::testing::TestWithParam<TriangleCase> {};

double area_of(const TriangleVertices& p) { return (p[1] - p[0]).cross(p[2] - p[0]).norm() / 2.0; }

}  // namespace

TEST(PortFace, UnitRightTriangleMatrixInAnyPlaneAndScale) {
    // Vertices (0,0), (1,0), (0,1): ∫|N|² is 1/3 on both legs and 1/6 on the
    // hypotenuse, the legs couple by -1/6 and the hypotenuse to neither.
    Eigen::Matrix3d expected;
    expected << 1.0 / 3, 0.0, -1.0 / 6, 0.0, 1.0 / 6, 0.0, -1.0 / 6, 0.0, 1.0 / 3;
    const TriangleVertices unit{Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 1, 0)};
    EXPECT_LT((whitney_face_matrix(unit) - expected).cwiseAbs().maxCoeff(), 1e-15);
    // The matrix is dimensionless: a 3 mm copy in a tilted plane has the same.
    TriangleVertices small;
    for (int k = 0; k < 3; ++k) small[k] = moved(3e-3 * unit[k]);
    EXPECT_LT((whitney_face_matrix(small) - expected).cwiseAbs().maxCoeff(), 1e-12);
}

TEST_P(FaceMatrix, DiagonalIsTheClosedFormOfEachEdge) {
    // ∫|N_k|² dS = (3 la² + 3 lb² − lk²) / (48 A) for edge k = (a, b) of length
    // lk, la and lb the sides opposite a and b.
    const TriangleVertices& p = GetParam().p;
    const Eigen::Matrix3d B = whitney_face_matrix(p);
    const double area = area_of(p);
    const auto opposite = [&](int v) { return (p[(v + 2) % 3] - p[(v + 1) % 3]).squaredNorm(); };
    for (int k = 0; k < 3; ++k) {
        const auto [a, b] = kTriEdges[k];
        const double expected = (3.0 * opposite(a) + 3.0 * opposite(b) - (p[b] - p[a]).squaredNorm()) / (48.0 * area);
        EXPECT_NEAR(B(k, k), expected, 1e-12 * expected) << "edge " << k;
    }
    EXPECT_LT((B - B.transpose()).cwiseAbs().maxCoeff(), 1e-15 * B.norm());
    EXPECT_GT(Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(B).eigenvalues().minCoeff(), 0.0);
}

TEST_P(FaceMatrix, ConstantFieldHasItsEnergyOverTheArea) {
    // The edge functions reproduce a constant tangential field c from its
    // line integrals w_k = c · (p_b − p_a), so w^T B w = |c_t|² A; the normal
    // part of c has zero line integrals and no energy.
    const TriangleVertices& p = GetParam().p;
    const Eigen::Matrix3d B = whitney_face_matrix(p);
    const Eigen::Vector3d normal = (p[1] - p[0]).cross(p[2] - p[0]).normalized();
    for (const Eigen::Vector3d& c : {Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0.3, -2, 1), normal}) {
        Eigen::Vector3d w;
        for (int k = 0; k < 3; ++k) w[k] = c.dot(p[kTriEdges[k][1]] - p[kTriEdges[k][0]]);
        const double tangential = (c - c.dot(normal) * normal).squaredNorm();
        EXPECT_NEAR(w.dot(B * w), tangential * area_of(p), 1e-12 * c.squaredNorm() * area_of(p));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Triangles, FaceMatrix,
    ::testing::Values(
        TriangleCase{"Acute", {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(2, 0.2, 0), Eigen::Vector3d(0.8, 1.5, 0)}},
        TriangleCase{"ObtuseClockwise",
                     {Eigen::Vector3d(0, 0, 1), Eigen::Vector3d(-0.5, 0.4, 1), Eigen::Vector3d(3, 0.3, 1)}},
        TriangleCase{"TiltedMillimetre",
                     {moved(Eigen::Vector3d(0, 0, 0)), moved(Eigen::Vector3d(1e-3, 0, 0)),
                      moved(Eigen::Vector3d(0.4e-3, 0.7e-3, 0))}}),
    [](const auto& info) { return info.param.name; });

TEST(PortFace, TrianglesOfThePortEdgesOnlyAndEachOnce) {
    // The square face (tag 2) of square_port, listed a second time under tag
    // 7; triangles 1 and 4 have one edge on the face and are no part of it.
    std::string text = square_port(false);
    const std::string elements = "$Elements\n6\n";
    text.replace(text.find(elements), elements.size(), "$Elements\n8\n");
    text.replace(text.find("$EndElements"), 0, "7 2 2 7 7 1 3 4\n8 2 2 7 7 3 2 1\n");
    const Mesh mesh = mesh_from_text(text);
    ASSERT_EQ(mesh.tris.size(), 6u);

    std::set<std::int32_t> on_face;
    for (const Element& tri : mesh.tris) {
        if (tri.phys == 2) on_face.insert(tri.edges.begin(), tri.edges.begin() + 3);
    }
    ASSERT_EQ(on_face.size(), 5u);
    // Each face edge listed twice, as a port may list it.
    std::vector<std::int32_t> port_edges(on_face.begin(), on_face.end());
    port_edges.insert(port_edges.end(), on_face.begin(), on_face.end());
    const Grouping by_edge = triangles_by_edge(mesh);
    const auto face = face_triangles(mesh, by_edge, port_edges, [&](std::int32_t e) { return on_face.count(e) > 0; });
    ASSERT_EQ(face.size(), 2u);
    for (const std::int32_t t : face) EXPECT_EQ(mesh.tris[t].phys, 2) << "triangle " << t;
}
