#include "korvane/periodic.hpp"

#include "box_mesh.hpp"
#include "mesh_fixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

using namespace korvane;
using korvane::testing_support::box_mesh_text;
using korvane::testing_support::BoxSpec;
using korvane::testing_support::mesh_from_text;

namespace {

constexpr double kPi = 3.141592653589793;

Eigen::Vector3d position(const Mesh& mesh, std::int64_t id) { return mesh.nodes[mesh.nodeIndex.at(id)].xyz; }

Eigen::Vector3d midpoint(const Mesh& mesh, std::int32_t e) {
    return 0.5 * (position(mesh, mesh.edges[e].n0) + position(mesh, mesh.edges[e].n1));
}

// Unit vector along a global edge, from n0 to n1.
Eigen::Vector3d direction(const Mesh& mesh, std::int32_t e) {
    return (position(mesh, mesh.edges[e].n1) - position(mesh, mesh.edges[e].n0)).normalized();
}

std::string build_error(const Mesh& mesh, std::int32_t master, std::int32_t slave, const Eigen::Vector3d& period,
                        double tolerance = 1e-9) {
    try {
        build_periodic_pairs(mesh, master, slave, period, tolerance);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

struct CubeCase {
    const char* name;
    std::int32_t master_tag;
    std::int32_t slave_tag;
    Eigen::Vector3d period;
    bool shuffle_ids;
    bool outward_windings;
};

class CubePairs : public testing::TestWithParam<CubeCase> {};

}  // namespace

TEST_P(CubePairs, PairEveryMasterEdgeWithItsTranslatedImage) {
    const CubeCase c = GetParam();
    BoxSpec spec;
    spec.cells = {2, 3, 2};
    spec.size = {0.02, 0.03, 0.01};
    spec.shuffle_ids = c.shuffle_ids;
    spec.outward_windings = c.outward_windings;
    const Mesh mesh = mesh_from_text(box_mesh_text(spec));

    const PeriodicBC pbc = build_periodic_pairs(mesh, c.master_tag, c.slave_tag, c.period, 1e-9);
    EXPECT_EQ(pbc.phase_shift, std::complex<double>(1.0, 0.0));
    EXPECT_EQ(pbc.period_vector, c.period);
    ASSERT_EQ(pbc.pairs.size(), count_surface_edges(mesh, c.master_tag));
    EXPECT_EQ(pbc.pairs.size(), count_surface_edges(mesh, c.slave_tag));
    EXPECT_TRUE(validate_periodic_bc(mesh, pbc));

    int reversed = 0;
    for (const PeriodicPair& pair : pbc.pairs) {
        EXPECT_EQ(pair.translation, c.period);
        EXPECT_LT((midpoint(mesh, pair.master_edge) + c.period - midpoint(mesh, pair.slave_edge)).norm(), 1e-12);
        // The product of the orientations is the relative direction of the
        // two edges, whatever the node numbering and triangle winding.
        const double cosine = direction(mesh, pair.master_edge).dot(direction(mesh, pair.slave_edge));
        EXPECT_NEAR(std::abs(cosine), 1.0, 1e-12);
        EXPECT_EQ(pair.master_orient * pair.slave_orient, cosine > 0 ? 1 : -1);
        reversed += cosine < 0;

        // master_orient: the orientation that the last master triangle
        // holding the edge gives it.
        std::int32_t last = 1;
        for (const Element& tri : mesh.tris) {
            if (tri.phys != c.master_tag) continue;
            for (int k = 0; k < 3; ++k) {
                if (tri.edges[k] == pair.master_edge) {
                    if (tri.edge_orient[k] != 0) last = tri.edge_orient[k];
                    break;
                }
            }
        }
        EXPECT_EQ(pair.master_orient, last);
    }
    if (c.shuffle_ids) {
        EXPECT_GT(reversed, 0);
    } else {
        EXPECT_EQ(reversed, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Faces, CubePairs,
                         testing::Values(CubeCase{"X", 11, 12, {0.02, 0.0, 0.0}, false, true},
                                         CubeCase{"XShuffled", 11, 12, {0.02, 0.0, 0.0}, true, true},
                                         CubeCase{"XCopiedWindings", 11, 12, {0.02, 0.0, 0.0}, true, false},
                                         CubeCase{"YShuffled", 13, 14, {0.0, 0.03, 0.0}, true, true},
                                         CubeCase{"MinusZShuffled", 16, 15, {0.0, 0.0, -0.01}, true, true}),
                         [](const testing::TestParamInfo<CubeCase>& info) { return info.param.name; });

TEST(PeriodicPairs, ErrorsComeInTheOrderOfTheChecks) {
    const Mesh mesh = mesh_from_text(box_mesh_text({}));
    EXPECT_EQ(build_error(mesh, 99, 98, {1, 0, 0}), "No edges found on master surface with tag 99");
    EXPECT_EQ(build_error(mesh, 11, 98, {1, 0, 0}), "No edges found on slave surface with tag 98");

    // A period that misses the slave face: the first master edge tried is the
    // first edge of the first master triangle.
    std::int32_t first_master = -1;
    for (const Element& tri : mesh.tris) {
        if (tri.phys == 11) {
            first_master = tri.edges[0];
            break;
        }
    }
    EXPECT_EQ(build_error(mesh, 11, 12, {0.5, 0, 0}),
              "Could not find matching slave edge for master edge " + std::to_string(first_master));

    // A tolerance wider than the cell lets two master edges claim one slave.
    const std::string twice = build_error(mesh, 11, 12, {1, 0, 0}, 10.0);
    EXPECT_EQ(twice.rfind("Slave edge ", 0), 0u) << twice;
    EXPECT_NE(twice.find(" matched to multiple master edges"), std::string::npos) << twice;
}

TEST(PeriodicPairs, MissingNodeIdIsAnOutOfRangeError) {
    Mesh mesh = mesh_from_text(box_mesh_text({}));
    mesh.nodeIndex.erase(mesh.edges[mesh.tris[0].edges[0]].n0);
    try {
        build_periodic_pairs(mesh, mesh.tris[0].phys, mesh.tris[0].phys, {0, 0, 0}, 1e-9);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "unordered_map::at: key not found");
    }
}

TEST(PeriodicPairs, TheFallbackScanFindsAMatchInANeighbouringCell) {
    // The period overshoots the slave face by 0.06, within the tolerance of
    // 0.1 but across a hash cell boundary: every look-up misses and the scan
    // has to find the match.
    BoxSpec spec;
    spec.cells = {1, 4, 4};
    const Mesh mesh = mesh_from_text(box_mesh_text(spec));
    const PeriodicBC pbc = build_periodic_pairs(mesh, 11, 12, {1.06, 0, 0}, 0.1);
    ASSERT_EQ(pbc.pairs.size(), count_surface_edges(mesh, 11));
    for (const PeriodicPair& pair : pbc.pairs) {
        EXPECT_LT((midpoint(mesh, pair.master_edge) + Eigen::Vector3d(1, 0, 0) - midpoint(mesh, pair.slave_edge)).norm(),
                  1e-12);
    }
}

TEST(PeriodicPairs, CountSurfaceEdges) {
    const Mesh mesh = mesh_from_text(
        "$Nodes\n4\n1 0 0 0\n2 1 0 0\n3 0 1 0\n4 1 1 0\n$EndNodes\n"
        "$Elements\n2\n1 2 2 7 7 1 2 3\n2 2 2 7 7 2 4 3\n$EndElements\n");
    EXPECT_EQ(count_surface_edges(mesh, 7), 5u);
    EXPECT_EQ(count_surface_edges(mesh, 8), 0u);
}

TEST(PeriodicValidation, RejectsEveryBrokenInvariant) {
    const Mesh mesh = mesh_from_text(box_mesh_text({}));
    const auto n = static_cast<std::int32_t>(mesh.edges.size());
    const PeriodicPair good{0, 1, 1, -1, {1, 0, 0}};
    const auto with = [&](std::vector<PeriodicPair> pairs) {
        PeriodicBC pbc;
        pbc.pairs = std::move(pairs);
        return validate_periodic_bc(mesh, pbc);
    };
    EXPECT_TRUE(with({good}));
    // An edge may be the master of one pair and the slave of another.
    EXPECT_TRUE(with({good, {1, 2, -1, -1, {}}}));
    EXPECT_FALSE(with({}));
    EXPECT_FALSE(with({{-1, 1, 1, 1, {}}}));
    EXPECT_FALSE(with({{n, 1, 1, 1, {}}}));
    EXPECT_FALSE(with({{0, -1, 1, 1, {}}}));
    EXPECT_FALSE(with({{0, n, 1, 1, {}}}));
    EXPECT_FALSE(with({{0, 1, 0, 1, {}}}));
    EXPECT_FALSE(with({{0, 1, 1, 2, {}}}));
    EXPECT_FALSE(with({good, {0, 2, 1, 1, {}}}));
    EXPECT_FALSE(with({good, {2, 1, 1, 1, {}}}));
    EXPECT_TRUE(with({{0, n - 1, 1, 1, {}}}));
}

TEST(FloquetPhase, FromTransverseWaveVector) {
    PeriodicBC pbc;
    pbc.period_vector = {0.015, 0.0, 0.0};
    pbc.pairs.push_back({3, 4, 1, 1, pbc.period_vector});
    set_floquet_phase(pbc, {kPi / 0.015, 0.0});
    EXPECT_NEAR(pbc.phase_shift.real(), -1.0, 1e-15);
    EXPECT_NEAR(pbc.phase_shift.imag(), 0.0, 1e-15);
    EXPECT_EQ(pbc.pairs.size(), 1u);
    EXPECT_EQ(pbc.period_vector, Eigen::Vector3d(0.015, 0.0, 0.0));

    // Only the in-plane part of the period counts.
    pbc.period_vector = {0.01, 0.02, 5.0};
    set_floquet_phase(pbc, {30.0, -40.0});
    EXPECT_NEAR(std::arg(pbc.phase_shift), 0.3 - 0.8, 1e-15);
    EXPECT_NEAR(std::abs(pbc.phase_shift), 1.0, 1e-15);
}

TEST(FloquetPhase, FromIncidenceAngles) {
    const double k0 = 2 * kPi * 10e9 / 299792458.0;
    const std::complex<double> broadside = floquet_phase_from_angle({0.015, 0.02, 0.0}, 0.0, 0.7, k0);
    EXPECT_NEAR(std::abs(broadside - 1.0), 0.0, 1e-15);

    const double d = 0.004;
    const std::complex<double> normal = floquet_phase_from_angle({0, 0, d}, 0.0, 0.0, k0);
    EXPECT_NEAR(std::abs(normal - std::exp(std::complex<double>(0, -k0 * d))), 0.0, 1e-15);

    // Scanned to 30 degrees in the plane phi = 90 degrees: only dy counts.
    const std::complex<double> scanned = floquet_phase_from_angle({0.01, 0.015, 0.0}, kPi / 6, kPi / 2, k0);
    EXPECT_NEAR(std::arg(scanned), k0 * 0.5 * 0.015, 1e-12);
}
