/*
 * Tests how periodic boundary conditions are built from a mesh and then used in the Maxwell
 * assembly. Box meshes from the fixtures go through build_periodic_pairs, which returns a
 * PeriodicBC holding master/slave edge pairs, their orientations and the translation.
 * validate_periodic_bc checks the pair invariants, and set_floquet_phase and
 * floquet_phase_from_angle set or compute the phase factor. On a small WR-90 cell, the folded
 * assembly is solved and each slave unknown is rebuilt as phase times orientation product times
 * its master. That rebuilt solution is then checked against the unfolded system and against the
 * S-parameter extraction.
 */
#include "korvane/periodic.hpp"

#include "korvane/solver.hpp"
#include "korvane/sparams.hpp"

#include "box_mesh.hpp"
#include "dense_solve.hpp"
#include "mesh_fixtures.hpp"
#include "wr90_section.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace korvane;
using korvane::testing_support::box_mesh_text;
using korvane::testing_support::BoxShape;
using korvane::testing_support::mesh_from_text;

namespace {

constexpr double kPi = 3.141592653589793;

// Looks up a node by its id through nodeIndex.at, so an id missing from the index throws
// std::out_of_range instead of reading a wrong node.
Eigen::Vector3d position(const Mesh& mesh, std::int64_t id) { return mesh.nodes[mesh.nodeIndex.at(id)].xyz; }

// Edge midpoints are compared rather than nodes, so a pair matches whatever order its two nodes
// are stored in.
Eigen::Vector3d midpoint(const Mesh& mesh, std::int32_t e) {
    return 0.5 * (position(mesh, mesh.edges[e].n0) + position(mesh, mesh.edges[e].n1));
}

// Unit vector along a global edge, from n0 to n1.
Eigen::Vector3d direction(const Mesh& mesh, std::int32_t e) {
    return (position(mesh, mesh.edges[e].n1) - position(mesh, mesh.edges[e].n0)).normalized();
}

// Returns the message of any std::exception thrown by build_periodic_pairs, or an empty string
// when the call succeeds, so tests can compare exact error texts.
std::string build_error(const Mesh& mesh, std::int32_t master, std::int32_t slave, const Eigen::Vector3d& period,
                        double tolerance = 1e-9) {
    try {
        build_periodic_pairs(mesh, master, slave, period, tolerance);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The period runs from the master face to the slave face. shuffle_ids and outward_windings pass
// straight through to the box fixture to vary node numbering and triangle winding.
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

// Every edge on the master face must pair with exactly one slave edge whose midpoint is the master
// midpoint plus the period, and with a consistent relative orientation.
TEST_P(CubePairs, PairEveryMasterEdgeWithItsTranslatedImage) {
    const CubeCase c = GetParam();
    BoxShape shape;
    shape.cells = {2, 3, 2};
    shape.size = {0.02, 0.03, 0.01};
    shape.shuffle_ids = c.shuffle_ids;
    shape.outward_windings = c.outward_windings;
    const Mesh mesh = mesh_from_text(box_mesh_text(shape));

    const PeriodicBC pbc = build_periodic_pairs(mesh, c.master_tag, c.slave_tag, c.period, 1e-9);
    // No Floquet phase has been set yet, so the phase factor must be exactly 1.
    EXPECT_EQ(pbc.phase_shift, std::complex<double>(1.0, 0.0));
    EXPECT_EQ(pbc.period_vector, c.period);
    // ASSERT rather than EXPECT, because the loop below assumes one pair per master edge.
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
        // A translated edge is parallel to its image, so the cosine is +1 or -1 and never anything
        // in between.
        EXPECT_NEAR(std::abs(cosine), 1.0, 1e-12);
        EXPECT_EQ(pair.master_orient * pair.slave_orient, cosine > 0 ? 1 : -1);
        reversed += cosine < 0;
    }
    // Shuffled node ids make some slave edges run opposite to their masters, so at least one
    // negative cosine must show up. Ordered ids make every pair run the same way.
    if (c.shuffle_ids) {
        EXPECT_GT(reversed, 0);
    } else {
        EXPECT_EQ(reversed, 0);
    }
}

// The name field becomes the test name suffix. MinusZShuffled uses tag 16 as master and a negative
// period, so pairing also works toward the lower face.
INSTANTIATE_TEST_SUITE_P(Faces, CubePairs,
                         testing::Values(CubeCase{"X", 11, 12, {0.02, 0.0, 0.0}, false, true},
                                         CubeCase{"XShuffled", 11, 12, {0.02, 0.0, 0.0}, true, true},
                                         CubeCase{"XCopiedWindings", 11, 12, {0.02, 0.0, 0.0}, true, false},
                                         CubeCase{"YShuffled", 13, 14, {0.0, 0.03, 0.0}, true, true},
                                         CubeCase{"MinusZShuffled", 16, 15, {0.0, 0.0, -0.01}, true, true}),
                         [](const testing::TestParamInfo<CubeCase>& info) { return info.param.name; });

// Each broken input must fail at its own check, in this order: empty master surface, empty slave
// surface, unmatched master edge, doubly claimed slave edge.
TEST(PeriodicPairs, ErrorsComeInTheOrderOfTheChecks) {
    const Mesh mesh = mesh_from_text(box_mesh_text({}));
    // Tags 99 and 98 do not exist in the default box, so the master check fails first. With master
    // 11 valid, the slave check fails next.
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
    // A period of 0.5 on the unit box lands inside the cube and not on face 12, so the first
    // master edge tried already has no match.
    EXPECT_EQ(build_error(mesh, 11, 12, {0.5, 0, 0}),
              "Could not find matching slave edge for master edge " + std::to_string(first_master));

    // A tolerance wider than the cell lets two master edges claim one slave.
    const std::string twice = build_error(mesh, 11, 12, {1, 0, 0}, 10.0);
    // rfind with position 0 returns 0 only when the message starts with the prefix.
    EXPECT_EQ(twice.rfind("Slave edge ", 0), 0u) << twice;
    EXPECT_NE(twice.find(" matched to multiple master edges"), std::string::npos) << twice;
}

// With one node id erased from the index, the error raised by nodeIndex.at must reach the caller
// unchanged, not wrapped in another message. Master and slave share a tag and the period is zero,
// so only the node look-up can fail.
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
    BoxShape shape;
    shape.cells = {1, 4, 4};
    const Mesh mesh = mesh_from_text(box_mesh_text(shape));
    // The tolerance of 0.1 covers the 0.06 overshoot, so the match exists; only the hashed look-up
    // misses it.
    const PeriodicBC pbc = build_periodic_pairs(mesh, 11, 12, {1.06, 0, 0}, 0.1);
    ASSERT_EQ(pbc.pairs.size(), count_surface_edges(mesh, 11));
    for (const PeriodicPair& pair : pbc.pairs) {
        // Slave midpoints sit at exactly +1 along x, not at the requested 1.06, so the check uses
        // the unit vector.
        EXPECT_LT((midpoint(mesh, pair.master_edge) + Eigen::Vector3d(1, 0, 0) - midpoint(mesh, pair.slave_edge)).norm(),
                  1e-12);
    }
}

// Two triangles (1,2,3) and (2,4,3) share the edge 2-3, so 3 + 3 - 1 = 5 distinct edges carry tag
// 7.
TEST(PeriodicPairs, CountSurfaceEdges) {
    const Mesh mesh = mesh_from_text(
        "$Nodes\n4\n1 0 0 0\n2 1 0 0\n3 0 1 0\n4 1 1 0\n$EndNodes\n"
        "$Elements\n2\n1 2 2 7 7 1 2 3\n2 2 2 7 7 2 4 3\n$EndElements\n");
    EXPECT_EQ(count_surface_edges(mesh, 7), 5u);
    // A tag with no triangles counts zero edges.
    EXPECT_EQ(count_surface_edges(mesh, 8), 0u);
}

// The fields are master, slave, master orientation, slave orientation and translation. A valid set
// is non-empty, has indices in [0, n) and orientations of exactly +1 or -1, and repeats no master
// and no slave. The translation is not checked.
TEST(PeriodicValidation, RejectsEveryBrokenInvariant) {
    const Mesh mesh = mesh_from_text(box_mesh_text({}));
    const auto n = static_cast<std::int32_t>(mesh.edges.size());
    const PeriodicPair good{0, 1, 1, -1, {1, 0, 0}};
    // Builds a PeriodicBC with only the pairs set, leaving phase and period at their defaults.
    const auto with = [&](std::vector<PeriodicPair> pairs) {
        PeriodicBC pbc;
        pbc.pairs = std::move(pairs);
        return validate_periodic_bc(mesh, pbc);
    };
    EXPECT_TRUE(with({good}));
    // An edge may be the master of one pair and the slave of another.
    EXPECT_TRUE(with({good, {1, 2, -1, -1, {}}}));
    // An empty pair list is rejected.
    EXPECT_FALSE(with({}));
    EXPECT_FALSE(with({{-1, 1, 1, 1, {}}}));
    EXPECT_FALSE(with({{n, 1, 1, 1, {}}}));
    EXPECT_FALSE(with({{0, -1, 1, 1, {}}}));
    EXPECT_FALSE(with({{0, n, 1, 1, {}}}));
    // An orientation of 0 is rejected, and so is 2 on the next line.
    EXPECT_FALSE(with({{0, 1, 0, 1, {}}}));
    EXPECT_FALSE(with({{0, 1, 1, 2, {}}}));
    // Master 0 appears twice, so this is rejected.
    EXPECT_FALSE(with({good, {0, 2, 1, 1, {}}}));
    // Slave 1 appears twice, so this is rejected.
    EXPECT_FALSE(with({good, {2, 1, 1, 1, {}}}));
    // The last edge index, n - 1, is still in range.
    EXPECT_TRUE(with({{0, n - 1, 1, 1, {}}}));
}

TEST(FloquetPhase, FromTransverseWaveVector) {
    PeriodicBC pbc;
    pbc.period_vector = {0.015, 0.0, 0.0};
    pbc.pairs.push_back({3, 4, 1, 1, pbc.period_vector});
    // kx = pi/0.015 over a period of 0.015 gives a phase of pi, so the factor is exactly -1.
    set_floquet_phase(pbc, {kPi / 0.015, 0.0});
    EXPECT_NEAR(pbc.phase_shift.real(), -1.0, 1e-15);
    EXPECT_NEAR(pbc.phase_shift.imag(), 0.0, 1e-15);
    // Setting the phase leaves the pairs and the period vector untouched.
    EXPECT_EQ(pbc.pairs.size(), 1u);
    EXPECT_EQ(pbc.period_vector, Eigen::Vector3d(0.015, 0.0, 0.0));

    // Only the in-plane part of the period counts.
    pbc.period_vector = {0.01, 0.02, 5.0};
    set_floquet_phase(pbc, {30.0, -40.0});
    // arg = kx dx + ky dy = 30 * 0.01 + (-40) * 0.02 = -0.5. The dz of 5.0 adds nothing.
    EXPECT_NEAR(std::arg(pbc.phase_shift), 0.3 - 0.8, 1e-15);
    EXPECT_NEAR(std::abs(pbc.phase_shift), 1.0, 1e-15);
}

TEST(FloquetPhase, FromIncidenceAngles) {
    // Free-space wavenumber at 10 GHz, computed from the speed of light.
    const double k0 = 2 * kPi * 10e9 / 299792458.0;
    // The arguments are period, theta, phi and k0. At theta = 0 there is no transverse wave
    // vector, so an in-plane period gives a factor of 1 whatever phi is.
    const std::complex<double> broadside = floquet_phase_from_angle({0.015, 0.02, 0.0}, 0.0, 0.7, k0);
    EXPECT_NEAR(std::abs(broadside - 1.0), 0.0, 1e-15);

    const double d = 0.004;
    const std::complex<double> normal = floquet_phase_from_angle({0, 0, d}, 0.0, 0.0, k0);
    // Normal incidence with the period along z: the factor is exp(-j k0 d).
    EXPECT_NEAR(std::abs(normal - std::exp(std::complex<double>(0, -k0 * d))), 0.0, 1e-15);

    // Scanned to 30 degrees in the plane phi = 90 degrees: only dy counts.
    const std::complex<double> scanned = floquet_phase_from_angle({0.01, 0.015, 0.0}, kPi / 6, kPi / 2, k0);
    // At phi = 90 degrees the x component k0 sin(theta) cos(phi) vanishes to rounding, and ky = k0
    // * sin 30 = 0.5 k0 multiplies dy = 0.015.
    EXPECT_NEAR(std::arg(scanned), k0 * 0.5 * 0.015, 1e-12);
}

namespace {

// A WR-90-sized cell, periodic along x (tag 11 onto tag 12), PEC on the
// walls y = 0 and y = b, TE10 ports on the faces z = 0 and z = 12 mm.
struct PeriodicCell {
    testing_support::Guide guide;
    PeriodicBC pbc;
};

// Pairs face 11 onto face 12 across one guide width with tolerance 1e-9, then overwrites the phase
// that build_periodic_pairs set to 1.
PeriodicCell periodic_cell(std::complex<double> phase) {
    PeriodicCell cell{testing_support::wr90_guide(testing_support::small_wr90_mesh(), {13, 14}, {15, 16}, 10e9), {}};
    cell.pbc = build_periodic_pairs(cell.guide.mesh, 11, 12, {testing_support::kWr90Width, 0, 0}, 1e-9);
    cell.pbc.phase_shift = phase;
    return cell;
}

// The S-matrix from one folded assembly per excited port: each system solved
// densely, every slave set from its master, then projected on the ports.
MatC per_port_sparams(const PeriodicCell& cell) {
    const testing_support::Guide& g = cell.guide;
    const auto n = static_cast<Eigen::Index>(g.ports.size());
    MatC S(n, n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const MaxwellAssembly folded =
            assemble_maxwell_periodic(g.mesh, g.params, g.bc, cell.pbc, g.ports, static_cast<std::int32_t>(i));
        VecC x = testing_support::dense_solve(folded.A, folded.b);
        for (const PeriodicPair& p : cell.pbc.pairs) {
            // The folded system leaves slave entries at zero, so each one must be rebuilt from its
            // master before projecting.
            x[p.slave_edge] = cell.pbc.phase_shift * double(p.master_orient * p.slave_orient) * x[p.master_edge];
        }
        const std::complex<double> d = std::sqrt(g.ports[i].mode.Z0);
        for (Eigen::Index j = 0; j < n; ++j) {
            std::complex<double> v = 0.0;
            for (std::size_t k = 0; k < g.ports[j].edges.size(); ++k) {
                if (!g.bc.dirichlet_edges.count(g.ports[j].edges[k])) {
                    v += std::conj(g.ports[j].weights[k]) * x[g.ports[j].edges[k]];
                }
            }
            S(j, i) = j == i ? (v - d) / d : v / d;
        }
    }
    return S;
}

}  // namespace

// The folded solution is the constrained solution when the residual of the full system vanishes
// after projecting with T^H. That projection adds conj(c) times each slave row into its master row
// and drops the slave rows.
TEST(PeriodicAssembly, ReconstructedSolutionSolvesTheConstrainedSystem) {
    // x = T y with x_s = c x_m: T^H (A x - b) = 0 on every free unknown.
    const PeriodicCell cell = periodic_cell(std::polar(1.0, 1.1));
    const testing_support::Guide& g = cell.guide;
    const auto is_pec = [&](std::int32_t e) { return g.bc.dirichlet_edges.count(e) != 0; };
    int folded_pairs = 0;
    // Pairs touching a PEC edge are not folded, so only pairs with both edges free count here.
    for (const PeriodicPair& p : cell.pbc.pairs) folded_pairs += !is_pec(p.master_edge) && !is_pec(p.slave_edge);
    ASSERT_GT(folded_pairs, 0);
    ASSERT_LT(folded_pairs, static_cast<int>(cell.pbc.pairs.size()));  // corner pairs lie on the PEC walls

    // The unfolded assembly, excited at port 0, serves as the reference system for the residual.
    const MaxwellAssembly full = assemble_maxwell(g.mesh, g.params, g.bc, g.ports, 0);
    const MaxwellAssembly folded = assemble_maxwell_periodic(g.mesh, g.params, g.bc, cell.pbc, g.ports, 0);
    const SolveResult iterative = solve_linear(folded.A, folded.b);
    // The iterative solver must converge on the folded matrix and agree with the dense solve to
    // 1e-7 relative.
    EXPECT_TRUE(iterative.converged) << iterative.iters << " iterations, residual " << iterative.residual;

    VecC x = testing_support::dense_solve(folded.A, folded.b);
    EXPECT_LT((x - iterative.x).norm(), 1e-7 * x.norm());
    std::vector<char> is_slave(g.mesh.edges.size(), 0);
    for (const PeriodicPair& p : cell.pbc.pairs) {
        x[p.slave_edge] = cell.pbc.phase_shift * double(p.master_orient * p.slave_orient) * x[p.master_edge];
        is_slave[p.slave_edge] = 1;
    }
    const VecC r = full.A * x - full.b;
    VecC projected = r;
    // Skipping PEC pairs here mirrors the fold, which leaves their rows as assembled.
    for (const PeriodicPair& p : cell.pbc.pairs) {
        if (is_pec(p.master_edge) || is_pec(p.slave_edge)) continue;
        const std::complex<double> c = cell.pbc.phase_shift * double(p.master_orient * p.slave_orient);
        projected[p.master_edge] += std::conj(c) * r[p.slave_edge];
    }
    double worst = 0.0;
    for (Eigen::Index i = 0; i < projected.size(); ++i) {
        // Slave rows have no unknown of their own after the fold, so they are left out of the
        // worst-case check.
        if (!is_slave[i]) worst = std::max(worst, std::abs(projected[i]));
    }
    EXPECT_LT(worst, 1e-10 * full.b.norm());
    // Without the fold the residual on the master surface is not small.
    EXPECT_GT(r.cwiseAbs().maxCoeff(), 1e3 * worst);
}

TEST(PeriodicAssembly, ExtractionProjectsTheReconstructedSolution) {
    const PeriodicCell cell = periodic_cell(std::polar(1.0, -0.6));
    const testing_support::Guide& g = cell.guide;
    // calculate_sparams_periodic must match the per-port dense reference to 1e-10 in every entry.
    const MatC S = calculate_sparams_periodic(g.mesh, g.params, g.bc, cell.pbc, g.ports);
    // One factorisation for both ports equals the dense solve of each port's own folded assembly.
    const MatC expected = per_port_sparams(cell);
    EXPECT_LT((S - expected).cwiseAbs().maxCoeff(), 1e-10) << S << "\n\n" << expected;
}

TEST(PeriodicAssembly, WithoutPairsIsThePlainAssembly) {
    const PeriodicCell cell = periodic_cell(1.0);
    const testing_support::Guide& g = cell.guide;
    const MaxwellAssembly plain = assemble_maxwell(g.mesh, g.params, g.bc, g.ports, 1);
    // An empty PeriodicBC must give the same matrix, sparsity pattern and right-hand side as the
    // plain assembly, here excited at port 1.
    const MaxwellAssembly periodic = assemble_maxwell_periodic(g.mesh, g.params, g.bc, PeriodicBC{}, g.ports, 1);
    EXPECT_EQ(periodic.A.nonZeros(), plain.A.nonZeros());
    EXPECT_EQ(Eigen::MatrixXcd(periodic.A), Eigen::MatrixXcd(plain.A));
    EXPECT_EQ(periodic.b, plain.b);
}

TEST(PeriodicAssembly, PairOutsideTheMeshIsAnOutOfRangeError) {
    PeriodicCell cell = periodic_cell(1.0);
    const testing_support::Guide& g = cell.guide;
    const auto n = static_cast<std::int32_t>(g.mesh.edges.size());
    // The last pair points four past the last edge. Both the assembly and the S-parameter path
    // must reject it with the same out_of_range message.
    cell.pbc.pairs.back().slave_edge = n + 4;
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { assemble_maxwell_periodic(g.mesh, g.params, g.bc, cell.pbc, g.ports, 0); },
             [&] { calculate_sparams_periodic(g.mesh, g.params, g.bc, cell.pbc, g.ports); }}) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(std::string(e.what()), "Edge position out of range: " + std::to_string(n + 4));
        }
    }
}
