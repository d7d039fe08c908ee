/*
 * Checks the tetrahedron quality routines: the signed volume, computed from a mesh element and
 * from four points, the aspect ratio, and the validate_mesh report that counts degenerate and
 * inverted tetrahedra and lists their positions. Every mesh is built by mesh_of, whose node IDs
 * start at 10, so an ID never equals the node's position. A table of single-tetrahedron cases
 * drives one parameterised test. Further tests cover a mixed mesh, the empty mesh, the default
 * report and a connectivity ID with no node.
 */
#include "korvane/quality.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using Eigen::Vector3d;
using korvane::Element;
using korvane::Mesh;
using korvane::MeshQualityReport;
using korvane::tet_aspect_ratio;
using korvane::tet_volume;
using korvane::validate_mesh;

namespace {

using Points = std::vector<Vector3d>;

// A mesh of the given points (node IDs 10, 11, ...) and tetrahedra given by point positions.
Mesh mesh_of(const Points& points, const std::vector<std::array<int, 4>>& tets) {
    Mesh mesh;
    for (const Vector3d& p : points) {
        // The ID is 10 plus the position the node is about to take, so nodeIndex maps 10 to 0, 11
        // to 1, and so on.
        const auto id = static_cast<std::int64_t>(10 + mesh.nodes.size());
        mesh.nodeIndex[id] = static_cast<std::int32_t>(mesh.nodes.size());
        mesh.nodes.push_back({id, p});
    }
    for (const auto& t : tets) {
        Element tet;
        tet.type = korvane::ElemType::Tet4;
        // Tetrahedra are given as point positions; adding 10 turns them into the IDs assigned
        // above.
        for (int k = 0; k < 4; ++k) tet.conn[k] = 10 + t[k];
        mesh.tets.push_back(tet);
    }
    return mesh;
}

const Points kUnit = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

Points regular_tet(double edge) {
    // Any two of these vertices are 2·sqrt(2)·s apart, so s = edge / sqrt(8) gives edges of the
    // asked length; edge 1 gives s of about 0.354.
    const double s = edge / std::sqrt(8.0);
    return {{s, s, s}, {-s, s, -s}, {s, -s, -s}, {-s, -s, s}};
}

struct TetCase {
    const char* name;
    Points points;
    double volume;
    double aspect_ratio;
    // These are the expected counts in validate_mesh's report for the one tetrahedron, each 0 or
    // 1.
    int degenerate;
    int inverted;
};

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

const TetCase kTetCases[] = {
    {"Unit", kUnit, 1.0 / 6.0, std::sqrt(2.0), 0, 0},
    {"SwappedNodes", {kUnit[1], kUnit[0], kUnit[2], kUnit[3]}, -1.0 / 6.0, std::sqrt(2.0), 0, 1},
    // Coplanar with a slightly negative computed volume: degenerate, not inverted.
    {"CoplanarSlightlyNegative", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.3, 0.3, -1e-16}}, -1e-16 / 6.0,
     std::sqrt(2.0) / std::sqrt(0.18), 1, 0},
    // The threshold is absolute: a regular micrometre tetrahedron is degenerate.
    {"RegularMicrometre", regular_tet(1e-6), 1e-18 / (6.0 * std::sqrt(2.0)), 1.0, 1, 0},
    {"RegularMetre", regular_tet(1.0), 1.0 / (6.0 * std::sqrt(2.0)), 1.0, 0, 0},
    {"TwoNodesCoincide", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 1}}, 0.0, kInf, 1, 0},
    {"NonFiniteCoordinate", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, kNaN}}, kNaN, kNaN, 1, 0},
};

// Equal within rounding; NaN matches NaN and infinity matches itself.
void expect_close(double actual, double expected) {
    // The tolerance is relative plus a floor of 1e-30. An expected 0 allows |actual| up to 1e-30.
    // The micrometre volume of about 1.18e-19 allows about 1.1e-30.
    if (std::isnan(expected)) EXPECT_TRUE(std::isnan(actual)) << actual;
    else if (std::isinf(expected)) EXPECT_EQ(actual, expected);
    else EXPECT_NEAR(actual, expected, 1e-12 * std::abs(expected) + 1e-30);
}

class TetQuality : public testing::TestWithParam<TetCase> {};

}  // namespace

TEST_P(TetQuality, VolumeAspectRatioAndClassification) {
    const TetCase& c = GetParam();
    const Mesh mesh = mesh_of(c.points, {{0, 1, 2, 3}});
    const double v = tet_volume(mesh, mesh.tets[0]);
    expect_close(v, c.volume);
    // The four-point overload must agree with the mesh overload on every case.
    expect_close(tet_volume(c.points[0], c.points[1], c.points[2], c.points[3]), c.volume);
    expect_close(tet_aspect_ratio(mesh, mesh.tets[0]), c.aspect_ratio);

    const MeshQualityReport report = validate_mesh(mesh);
    EXPECT_EQ(report.num_degenerate_tets, c.degenerate);
    EXPECT_EQ(report.num_inverted_tets, c.inverted);
    EXPECT_EQ(report.is_valid(), c.degenerate + c.inverted == 0);
    // The case mesh has one tetrahedron, at position 0, so a bad one is listed as a single 0 and a
    // good one gives an empty list.
    EXPECT_EQ(report.bad_tet_indices, std::vector<std::int32_t>(c.degenerate + c.inverted, 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, TetQuality, testing::ValuesIn(kTetCases),
                         [](const testing::TestParamInfo<TetCase>& info) { return std::string(info.param.name); });

TEST(MeshQuality, ReportListsBadTetrahedraInMeshOrder) {
    // 0 good, 1 inverted, 2 degenerate (two nodes coincide), 3 good (twice as large), 4 inverted.
    const Points points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0}, {1, 0, 0}};
    // Tetrahedron 2 uses point 5, a copy of point 1, so its volume is 0. Tetrahedron 3 uses (2, 0,
    // 0), which doubles the unit volume to 2/6. Tetrahedron 4 is tetrahedron 3 with two nodes
    // swapped, giving -2/6.
    const Mesh mesh = mesh_of(points, {{0, 1, 2, 3}, {1, 0, 2, 3}, {0, 1, 5, 3}, {0, 4, 2, 3}, {0, 4, 3, 2}});
    const MeshQualityReport report = validate_mesh(mesh);
    EXPECT_EQ(report.num_degenerate_tets, 1);
    EXPECT_EQ(report.num_inverted_tets, 2);
    EXPECT_EQ(report.bad_tet_indices, (std::vector<std::int32_t>{1, 2, 4}));
    // The smallest volume comes from tetrahedron 4, which is inverted.
    EXPECT_DOUBLE_EQ(report.min_volume, -2.0 / 6.0);
    // Tetrahedron 2's coincident nodes give the infinite maximum.
    EXPECT_EQ(report.max_aspect_ratio, kInf);
    EXPECT_FALSE(report.is_valid());
}

TEST(MeshQuality, EmptyMeshAndDefaultReport) {
    const MeshQualityReport report = validate_mesh(Mesh{});
    // validate_mesh starts its minimum at the largest double and its maximum aspect at 0, so an
    // empty mesh reports those values. A default-constructed report instead holds min_volume 0.
    EXPECT_EQ(report.min_volume, std::numeric_limits<double>::max());
    EXPECT_EQ(report.max_aspect_ratio, 0.0);
    EXPECT_TRUE(report.bad_tet_indices.empty());
    EXPECT_TRUE(report.is_valid());
    EXPECT_EQ(MeshQualityReport{}.min_volume, 0.0);
    EXPECT_TRUE(MeshQualityReport{}.is_valid());
}

TEST(MeshQuality, MissingNodeIdThrowsTheLookupMessage) {
    Mesh mesh = mesh_of(kUnit, {{0, 1, 2, 3}});
    // ID 999 has no entry in nodeIndex.
    mesh.tets[0].conn[3] = 999;
    // Only std::out_of_range is caught; any other exception leaves the test.
    const auto message_of = [&](auto call) {
        try {
            call();
        } catch (const std::out_of_range& e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    // This is the text that the standard library's unordered_map::at puts in its exception. All
    // three routines must let that exception through unchanged.
    const std::string expected = "unordered_map::at: key not found";
    EXPECT_EQ(message_of([&] { tet_volume(mesh, mesh.tets[0]); }), expected);
    EXPECT_EQ(message_of([&] { tet_aspect_ratio(mesh, mesh.tets[0]); }), expected);
    EXPECT_EQ(message_of([&] { validate_mesh(mesh); }), expected);
}
