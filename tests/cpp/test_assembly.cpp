/*
 * Tests of the Maxwell system assembly, each built from a small mesh (inline Gmsh text or a data
 * file) and compared against an expectation made by hand: element sums of the Whitney curl-curl
 * and mass matrices, rank-one port loads and excitations, identity rows for PEC edges,
 * absorbing-boundary face terms, and graded PML regions that match a uniform one. Every test
 * assembles through the `assemble` wrapper with its own parameters, so no state passes between
 * tests apart from the shared mesh files. Later tests check the refusals: positions outside the
 * mesh, non-finite or zero material values, and the order in which these are checked. They also
 * check the one warning line per unused region key written to stderr, which a refused assembly
 * must not write. Three parameterised suites cover graded PML depths, port absorbing-boundary
 * types and region values.
 */
#include "korvane/assembly.hpp"
#include "korvane/constants.hpp"
#include "korvane/materials.hpp"
#include "korvane/periodic.hpp"
#include "korvane/sparams.hpp"
#include "korvane/whitney.hpp"

#include "core/absorbing_boundary.hpp"
#include "core/port_face.hpp"

#include "expect_message.hpp"
#include "guide_fixture.hpp"
#include "mesh_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace korvane;
using korvane::testing_support::corner_tet;
using korvane::testing_support::data_mesh;
using korvane::testing_support::message_of;
using korvane::testing_support::mesh_from_text;
using Complex = std::complex<double>;

namespace {

constexpr double kOmega = 2.0 * kPi * 10e9;  // 10 GHz, k0 ≈ 209.6 rad/m

// Two tetrahedra (tag 1) sharing the face (2, 3, 4), listed with mixed
// vertex orders; the triangles (1, 2, 3) and (2, 3, 5) carry tag 2.
const std::string kTwoTets =
    "$Nodes\n5\n1 0 0 0\n2 0.01 0 0\n3 0 0.01 0\n4 0 0 0.01\n5 0.01 0.01 0.01\n$EndNodes\n"
    "$Elements\n4\n1 2 2 2 2 1 2 3\n2 2 2 2 2 2 3 5\n3 4 2 1 1 1 2 3 4\n4 4 2 1 1 5 3 4 2\n$EndElements\n";

// `active` = -1 excites no port, so `b` stays zero. An index of an unusable port, or one past the
// end, also leaves it zero, as PortsLoadAndExciteOnlyWhenUsable checks for 1, 2 and 3.
MaxwellAssembly assemble(const Mesh& mesh, const MaxwellParams& params, const BC& bc = {},
                         const std::vector<WavePort>& ports = {}, std::int32_t active = -1) {
    return assemble_maxwell(mesh, params, bc, ports, active);
}

// Every other field keeps its default, so each test starts from vacuum with no PML or absorbing
// boundary and changes only what it names.
MaxwellParams at(double omega) {
    MaxwellParams params;
    params.omega = omega;
    return params;
}

// Edge values of a field given by the difference of its nodal potential.
template <class Value>
VecC edge_values(const Mesh& mesh, Value value_of_edge) {
    // The result is indexed by edge position, the same index the assembled matrix uses for its
    // unknowns. Node IDs go through `nodeIndex.at`, which throws if an edge names a node the mesh
    // lacks.
    VecC t(static_cast<Eigen::Index>(mesh.edges.size()));
    for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
        const Eigen::Vector3d& a = mesh.nodes[mesh.nodeIndex.at(mesh.edges[e].n0)].xyz;
        const Eigen::Vector3d& b = mesh.nodes[mesh.nodeIndex.at(mesh.edges[e].n1)].xyz;
        t[e] = value_of_edge(a, b);
    }
    return t;
}

// Each seed gives its own reproducible vector, so a failing seed printed by a test can be rerun.
VecC random_vector(Eigen::Index n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    VecC t(n);
    for (Eigen::Index i = 0; i < n; ++i) t[i] = Complex(u(gen), u(gen));
    return t;
}

// Sets only the edges, weights, Z0 and kc, and leaves the rest of the mode at its defaults. Edges
// and weights may differ in length on purpose, to reach the assembly's usability checks. kc = 0
// puts the mode above cut-off at any frequency.
WavePort port_on(std::vector<std::int32_t> edges, VecC weights, Complex z0, double kc = 0.0) {
    WavePort port;
    port.edges = std::move(edges);
    port.weights = std::move(weights);
    port.mode.Z0 = z0;
    port.mode.kc = kc;
    return port;
}

// An empty list gives a port with no weights, which the port loading skips.
VecC weights(std::initializer_list<Complex> values) {
    VecC w(static_cast<Eigen::Index>(values.size()));
    Eigen::Index i = 0;
    for (const Complex v : values) w[i++] = v;
    return w;
}

// Always passes active index 0, so the excitation path of the first port runs too. When the
// assembly returns normally the result is "no exception", which some cases expect.
std::string out_of_range_message(const Mesh& mesh, const MaxwellParams& params, const BC& bc,
                                 const std::vector<WavePort>& ports) {
    return message_of<std::out_of_range>([&] { assemble(mesh, params, bc, ports, 0); });
}

// The stored values serve as the scale for relative tolerances. Because only stored entries are
// read, an explicit zero counts, and an empty matrix gives 0.
double max_abs(const SpMatC& a) {
    double largest = 0.0;
    for (Eigen::Index k = 0; k < a.nonZeros(); ++k) largest = std::max(largest, std::abs(a.valuePtr()[k]));
    return largest;
}

}  // namespace

// At zero frequency only the curl-curl term is left, and a gradient field has zero curl. So A t
// must vanish even with a complex mu_r and a PML region, which only scale the curl term.
TEST(MaxwellAssembly, GradientsAreInTheNullSpaceAtZeroFrequency) {
    const Mesh mesh = data_mesh("wr90_box.msh");
    MaxwellParams params = at(0.0);
    params.mu_r_regions[1] = Complex(2.0, -0.5);
    params.pml_regions = {1};
    params.pml_sigma = 1e9;
    const SpMatC A = assemble(mesh, params).A;
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // Potentials are keyed by node ID, the value that `edges[e].n0` and `n1` hold, so that t[e] =
    // phi(n1) - phi(n0) follows each edge's own direction.
    std::unordered_map<std::int64_t, Complex> phi;
    for (const Node& node : mesh.nodes) phi[node.id] = Complex(u(gen), u(gen));
    VecC t(static_cast<Eigen::Index>(mesh.edges.size()));
    for (std::size_t e = 0; e < mesh.edges.size(); ++e) t[e] = phi[mesh.edges[e].n1] - phi[mesh.edges[e].n0];
    // Checked against max_abs(A) ‖t‖ rather than zero, since cancellation leaves rounding of about
    // the size of the largest entry.
    EXPECT_LT((A * t).norm(), 1e-12 * max_abs(A) * t.norm());
}

// A(0) - A(ω) is k0² M in vacuum. The line integrals of a constant field are exact Whitney
// coefficients, so tᴴ M t is ∫|E0|² dV. Here |E0|² = 1 + 0.25 + 4 + 0.0625 = 5.3125 times the box
// volume. Eigen's dot conjugates t, which is what gives tᴴ.
TEST(MaxwellAssembly, MassOfAConstantFieldIsItsEnergyOverTheVolume) {
    const Mesh mesh = data_mesh("wr90_box.msh");
    // The dimensions of the box in wr90_box.msh in metres; the test holds only if the mesh fills
    // exactly this box.
    const double volume = 22.86e-3 * 10.16e-3 * 8e-3;
    const Eigen::Vector3cd e0(Complex(1.0, 0.5), Complex(0.0, -2.0), Complex(-0.25, 0.0));
    const VecC t = edge_values(mesh, [&](const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
        return Complex((b - a).cast<Complex>().dot(e0));  // E0 · (b - a), the line integral
    });
    const SpMatC difference = assemble(mesh, at(0.0)).A - assemble(mesh, at(kOmega)).A;
    const double k0 = kOmega / kSpeedOfLight;
    const Complex energy = t.dot(difference * t) / (k0 * k0);
    EXPECT_NEAR(energy.real(), e0.squaredNorm() * volume, 1e-10 * e0.squaredNorm() * volume);
    EXPECT_NEAR(energy.imag(), 0.0, 1e-10 * e0.squaredNorm() * volume);
}

// Exact equality of values and of the stored order requires the assembly to add the element
// contributions in the same order that setFromTriplets sums these triplets. A different order
// would change the last bits.
TEST(MaxwellAssembly, MatrixIsTheElementSumInTripletOrder) {
    const Mesh mesh = mesh_from_text(kTwoTets);
    const double k0 = kOmega / kSpeedOfLight;
    std::vector<Eigen::Triplet<Complex>> triplets;
    for (const Element& tet : mesh.tets) {
        TetVertices verts;
        for (int k = 0; k < 4; ++k) verts[k] = mesh.nodes[mesh.nodeIndex.at(tet.conn[k])].xyz;
        const WhitneyMatrix K = whitney_curl_curl_matrix(verts);
        const WhitneyMatrix M = whitney_mass_matrix(verts);
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j)
                triplets.emplace_back(tet.edges[i], tet.edges[j],
                                      (K(i, j) - k0 * k0 * M(i, j)) * tet.edge_orient[i] * tet.edge_orient[j]);
    }
    // Nine edges: six per tetrahedron, less the three of the shared face (2, 3, 4).
    SpMatC expected(9, 9);
    expected.setFromTriplets(triplets.begin(), triplets.end());

    const SpMatC A = assemble(mesh, at(kOmega)).A;
    ASSERT_EQ(mesh.edges.size(), 9u);
    // valuePtr and innerIndexPtr are read as one compressed array, which holds only when both
    // matrices are compressed.
    ASSERT_TRUE(A.isCompressed());
    ASSERT_EQ(A.nonZeros(), expected.nonZeros());
    for (Eigen::Index k = 0; k < A.nonZeros(); ++k) {
        EXPECT_EQ(A.innerIndexPtr()[k], expected.innerIndexPtr()[k]);
        EXPECT_EQ(A.valuePtr()[k].real(), expected.valuePtr()[k].real()) << "entry " << k;
        // Vacuum gives real K and M, so the imaginary part must be exactly zero, not just small.
        EXPECT_EQ(A.valuePtr()[k].imag(), 0.0);
    }
}

// A uniform dielectric eps at omega is vacuum at omega sqrt(eps); a uniform
// mu scales the curl term alone.
TEST(MaxwellAssembly, MaterialsScaleTheirTerms) {
    const Mesh mesh = mesh_from_text(kTwoTets);
    MaxwellParams dielectric = at(kOmega);
    dielectric.eps_r_regions[1] = 4.0;
    // eps_r = 4 turns k0² into 4 k0² = (2 k0)², the vacuum wavenumber at 2ω, so both matrices
    // agree up to rounding.
    const SpMatC vacuum_at_double = assemble(mesh, at(2.0 * kOmega)).A;
    EXPECT_LT((assemble(mesh, dielectric).A - vacuum_at_double).norm(), 1e-13 * vacuum_at_double.norm());

    // With mu_r = 2 the matrix is K/2 - k0² M = 0.5 (K - 2 k0² M), which is half the matrix for
    // eps_r = 2.
    MaxwellParams magnetic = at(kOmega);
    magnetic.mu_r = 2.0;
    MaxwellParams half_eps = at(kOmega);
    half_eps.eps_r = 2.0;
    const SpMatC scaled = assemble(mesh, half_eps).A * Complex(0.5);
    EXPECT_LT((assemble(mesh, magnetic).A - scaled).norm(), 1e-13 * scaled.norm());
}

// Under e^{+jωt} a passive element absorbs: Im(tᴴ C t) > 0 for every t, for
// a lossy dielectric and for a PML alike.
TEST(MaxwellAssembly, PmlAbsorbsLikeALossyDielectric) {
    const Mesh mesh = mesh_from_text(corner_tet());
    const double omega = 2.0 * kSpeedOfLight;  // k0 = 2 rad/m on a 1 m element
    MaxwellParams pml = at(omega);
    pml.pml_regions = {1};
    // σ = 0.7 ω gives the dimensionless loss 0.7, the same measure as GradedCase::sigma. Twenty
    // random complex t then test Im(tᴴ A t) > 0 for both media.
    pml.pml_sigma = 0.7 * omega;
    MaxwellParams lossy = at(omega);
    lossy.eps_r = Complex(4.0, -1.0);
    const SpMatC pml_matrix = assemble(mesh, pml).A;
    const SpMatC lossy_matrix = assemble(mesh, lossy).A;
    for (unsigned seed = 0; seed < 20; ++seed) {
        const VecC t = random_vector(6, seed);
        EXPECT_GT(t.dot(pml_matrix * t).imag(), 0.0) << "seed " << seed;
        EXPECT_GT(t.dot(lossy_matrix * t).imag(), 0.0) << "seed " << seed;
    }
}

// One graded PML case. `sigma_max` is multiplied by ω and placed in a PMLRegionSpec together with
// a thickness equal on all three axes and the grading order. `floor` sets pml_sigma_floor. `sigma`
// is the loss, in units of ω, of the uniform PML whose matrix the graded one must equal.
struct GradedCase {
    const char* name;
    Eigen::Vector3d sigma_max;  // in units of omega
    double thickness;
    double order;
    bool floor;
    bool also_uniform;  // the tag is in pml_regions too
    double sigma;       // expected dimensionless loss
};

class GradedPml : public testing::TestWithParam<GradedCase> {};

// The tetrahedron's centroid lies 0.25 from the near faces of its box on
// every axis; a uniform PML of the expected loss gives the same matrix.
TEST_P(GradedPml, LossOfTheCentroid) {
    const GradedCase& c = GetParam();
    const Mesh mesh = mesh_from_text(corner_tet());
    const double omega = 2.0 * kSpeedOfLight;
    MaxwellParams graded = at(omega);
    // The graded spec belongs to tag 1, the tag of the one tetrahedron, so it grades the whole
    // element.
    graded.pml_region_specs[1] = PMLRegionSpec{c.sigma_max * omega, Eigen::Vector3d::Constant(c.thickness), c.order};
    graded.pml_sigma_floor = c.floor;
    if (c.also_uniform) {
        graded.pml_regions = {1};
        graded.pml_sigma = 100.0 * omega;
    }
    MaxwellParams uniform = at(omega);
    uniform.pml_regions = {1};
    uniform.pml_sigma = c.sigma * omega;
    const SpMatC expected = assemble(mesh, uniform).A;
    // The uniform PML assembled with c.sigma must reproduce the graded matrix to 1e-13 relative,
    // which pins the whole graded profile to one equivalent loss.
    EXPECT_LT((assemble(mesh, graded).A - expected).norm(), 1e-13 * expected.norm());
}

INSTANTIATE_TEST_SUITE_P(
    MaxwellAssembly, GradedPml,
    testing::Values(GradedCase{"BeyondTheLayerFloored", {3, 5, 7}, 0.1, 2.0, true, false, 0.001 * 15 / 3},
                    GradedCase{"BeyondTheLayerUnfloored", {3, 5, 7}, 0.1, 2.0, false, false, 0.0},
                    GradedCase{"OrderZeroEverywhere", {3, 5, 7}, 0.1, 0.0, false, false, 15.0 / 3},
                    GradedCase{"InsideTheLayer", {3, 5, 7}, 0.5, 2.0, false, false, 15.0 * 0.25 / 3},
                    GradedCase{"OneAxis", {3, 0, -1}, 0.5, 1.0, true, false, 3.0 * 0.5 / 3},
                    GradedCase{"GradedOverridesUniform", {3, 5, 7}, 0.5, 2.0, false, true, 15.0 * 0.25 / 3}),
    [](const testing::TestParamInfo<GradedCase>& info) { return std::string(info.param.name); });

// Reflections per axis: x gives exp(-2 · 2e9 · 0.5 / (3 · 1e9)) = exp(-2/3) ≈ 0.513. The y axis,
// with zero sigma, and the z axis, with a negative thickness, both report 1.
TEST(MaxwellAssembly, GradedPmlReports) {
    const Mesh mesh = mesh_from_text(corner_tet());
    MaxwellParams params = at(1e9);
    params.pml_region_specs[1] = PMLRegionSpec{{2e9, 0.0, 3e9}, {0.5, 0.5, -1.0}, 2.0};
    const std::vector<PMLRegionReport> reports = assemble(mesh, params).pml_reports;
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].tag, 1);
    EXPECT_EQ(reports[0].sigma_max, Eigen::Vector3d(2e9, 0.0, 3e9));
    EXPECT_EQ(reports[0].thickness, Eigen::Vector3d(0.5, 0.5, -1.0));
    EXPECT_DOUBLE_EQ(reports[0].reflection.x(), std::exp(-2.0 * 2e9 * 0.5 / (3.0 * 1e9)));
    EXPECT_EQ(reports[0].reflection.y(), 1.0);
    EXPECT_EQ(reports[0].reflection.z(), 1.0);

    // At zero frequency every reflection is 1, and the graded region leaves A exactly as in vacuum
    // at ω = 0.
    params.omega = 0.0;
    EXPECT_EQ(assemble(mesh, params).pml_reports[0].reflection, Eigen::Vector3d::Ones());
    EXPECT_EQ((assemble(mesh, params).A - assemble(mesh, at(0.0)).A).norm(), 0.0);
}

// Only the first port is usable: three weights for three edges and a non-zero Z0. It loads A with
// w wᴴ / Z0 whatever the active index. For example, entry (0, 3) is 1 · conj(2j) / Z0 = -2j / Z0.
// b gets 2 w / √Z0 only when active is 0.
TEST(MaxwellAssembly, PortsLoadAndExciteOnlyWhenUsable) {
    const Mesh mesh = mesh_from_text(kTwoTets);
    const Complex z0(400.0, 30.0);
    const VecC w = weights({1.0, Complex(0.0, 2.0), -0.5});
    const std::vector<WavePort> ports = {
        port_on({0, 3, 8}, w, z0),                  // usable
        port_on({1, 2, 4}, weights({1.0, 1.0}), z0),  // one weight short
        port_on({1, 2}, weights({1.0, 1.0}), 0.0),   // no impedance
    };
    const MaxwellAssembly bare = assemble(mesh, at(kOmega));
    for (std::int32_t active : {-1, 0, 1, 2, 3}) {
        const MaxwellAssembly loaded = assemble(mesh, at(kOmega), {}, ports, active);
        MatC expected = MatC::Zero(9, 9);
        const std::vector<int> e = {0, 3, 8};
        for (int l = 0; l < 3; ++l)
            for (int m = 0; m < 3; ++m) expected(e[l], e[m]) = w[l] * std::conj(w[m]) / z0;
        EXPECT_LT((MatC(loaded.A - bare.A) - expected).norm(), 1e-14 * max_abs(bare.A)) << "active " << active;
        VecC b = VecC::Zero(9);
        if (active == 0)
            for (int l = 0; l < 3; ++l) b[e[l]] = 2.0 / std::sqrt(z0) * w[l];
        EXPECT_EQ(loaded.b, b) << "active " << active;
    }
}

// Edge 5 takes both loads: |2|²/50 + |3j|²/100 = 0.08 + 0.09. The off-diagonal (2, 5) comes from
// the first port alone: 1 · conj(2) / 50 = 0.04.
TEST(MaxwellAssembly, PortsSharingAnEdgeBothLoadIt) {
    const Mesh mesh = mesh_from_text(kTwoTets);
    const std::vector<WavePort> ports = {port_on({2, 5}, weights({1.0, 2.0}), 50.0),
                                         port_on({5}, weights({Complex(0.0, 3.0)}), 100.0)};
    const SpMatC difference = assemble(mesh, at(kOmega), {}, ports).A - assemble(mesh, at(kOmega)).A;
    EXPECT_NEAR(std::abs(difference.coeff(5, 5) - Complex(4.0 / 50.0 + 9.0 / 100.0)), 0.0, 1e-12);
    EXPECT_NEAR(std::abs(difference.coeff(2, 5) - Complex(2.0 / 50.0)), 0.0, 1e-12);
}

// Edges 3 and 7 lie in the port and touch absorbing-boundary faces, yet their rows and columns
// must end as exact unit vectors and their right-hand side as zero. Edge 0, excited and free,
// keeps a non-zero right-hand side.
TEST(MaxwellAssembly, PecEdgesEndAsIdentityRowsAndColumns) {
    const Mesh mesh = mesh_from_text(kTwoTets);
    MaxwellParams params = at(kOmega);
    params.use_abc = true;
    params.use_port_abc = true;
    BC bc;
    bc.dirichlet_edges = {3, 7};
    const std::vector<WavePort> ports = {port_on({0, 3, 7, 8}, weights({1.0, 2.0, 3.0, 4.0}), 50.0)};
    const MaxwellAssembly system = assemble(mesh, params, bc, ports, 0);
    const MatC A(system.A);
    for (const int e : {3, 7}) {
        for (int k = 0; k < 9; ++k) {
            EXPECT_EQ(A(e, k), Complex(k == e ? 1.0 : 0.0)) << e << "," << k;
            EXPECT_EQ(A(k, e), Complex(k == e ? 1.0 : 0.0)) << k << "," << e;
        }
        EXPECT_EQ(system.b[e], Complex());
    }
    EXPECT_NE(system.b[0], Complex());
    // Zeroed entries stay stored. Of the port block only the pairs of the free
    // edges 0 and 8 are written: (0, 8) and (8, 0) are new, while without PEC
    // (0, 7) and (7, 0) would be too.
    EXPECT_EQ(assemble(mesh, params).A.nonZeros(), 63);
    EXPECT_EQ(system.A.nonZeros(), 65);
    EXPECT_EQ(assemble(mesh, params, {}, ports, 0).A.nonZeros(), 67);
}

// Position of the edge between node IDs a and b.
std::int32_t edge_between(const Mesh& mesh, std::int64_t a, std::int64_t b) {
    // The key packs the smaller node ID into the high 32 bits and XORs in the larger, matching how
    // `edgeIndex` is keyed. at() throws when no edge joins the two nodes.
    return mesh.edgeIndex.at((std::min(a, b) << 32) ^ std::max(a, b));
}

TEST(MaxwellAssembly, AbsorbingBoundaryLoadsOuterFacesWithTheirMediumsWavenumber) {
    // Tetrahedron (1, 2, 3, 4) of tag 1 (eps_r 4: k = 2 k0) and (2, 3, 4, 5)
    // of tag 6 (eps_r = mu_r = 2: k = k0). Outer faces: (1, 2, 3) listed
    // twice, (2, 3, 5), and (1, 2, 4) as a port face; the interface (2, 3, 4)
    // bounds both tetrahedra.
    const Mesh mesh = mesh_from_text(
        "$Nodes\n5\n1 0 0 0\n2 0.01 0 0\n3 0 0.01 0\n4 0 0 0.01\n5 0.01 0.01 0.01\n$EndNodes\n"
        "$Elements\n7\n1 2 2 2 2 1 2 3\n2 2 2 7 7 3 2 1\n3 2 2 2 2 2 3 5\n4 2 2 3 3 2 3 4\n"
        "5 2 2 8 8 1 2 4\n6 4 2 1 1 1 2 3 4\n7 4 2 6 6 5 3 4 2\n$EndElements\n");
    MaxwellParams params = at(kOmega);
    params.eps_r_regions = {{1, 4.0}, {6, 2.0}};
    params.mu_r_regions = {{6, 2.0}};
    BC bc;
    // Edge (3, 5) is PEC, so face_term below drops every entry that touches it.
    bc.dirichlet_edges = {edge_between(mesh, 3, 5)};
    const std::vector<WavePort> port = {port_on({edge_between(mesh, 1, 2), edge_between(mesh, 1, 4),
                                                 edge_between(mesh, 2, 4)},
                                                weights({0.0, 0.0, 0.0}), 50.0)};
    const double k0 = kOmega / kSpeedOfLight;
    // j k B_t of one triangle on its non-PEC edges.
    const auto face_term = [&](int tri, double k) {
        MatC term = MatC::Zero(9, 9);
        const Element& t = mesh.tris[tri];
        const Eigen::Matrix3d B = detail::whitney_face_matrix(detail::triangle_vertices(mesh, t));
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                // PEC rows and columns are identity in both matrices, so their difference is zero
                // there whatever the face adds.
                if (bc.dirichlet_edges.count(t.edges[i]) || bc.dirichlet_edges.count(t.edges[j])) continue;
                term(t.edges[i], t.edges[j]) = Complex(0.0, k * t.edge_orient[i] * t.edge_orient[j] * B(i, j));
            }
        }
        return term;
    };
    // Only triangles 0 and 2 appear. The repeat (3, 2, 1) of triangle 0 is loaded once, the
    // interface (2, 3, 4) bounds two tetrahedra, and the port's face (1, 2, 4) is skipped while
    // the port is passed in. The second face takes k0, as stated above for tag 6.
    const MatC expected = face_term(0, 2.0 * k0) + face_term(2, k0);
    MaxwellParams abc = params;
    abc.use_abc = true;
    const SpMatC closed = assemble(mesh, params, bc, port).A;
    const SpMatC open = assemble(mesh, abc, bc, port).A;
    EXPECT_LT((MatC(open) - MatC(closed) - expected).cwiseAbs().maxCoeff(), 1e-15 * k0);
    // The face terms land only on entries the volume assembly already stores, so the sparsity
    // pattern is unchanged.
    EXPECT_EQ(open.nonZeros(), closed.nonZeros());
    // Without the port its face is open too.
    const MatC port_face = MatC(assemble(mesh, abc, bc).A) - MatC(assemble(mesh, params, bc).A) - expected;
    EXPECT_GT(port_face.cwiseAbs().maxCoeff(), 0.1 * k0);

    // In a periodic cell the faces of the pairs (all three edges paired) are
    // no boundary; an open face that only touches a periodic face still is.
    const auto opened_in_cell = [&](std::initializer_list<std::pair<std::array<int, 2>, std::array<int, 2>>> pairs) {
        PeriodicBC pbc;
        for (const auto& [master, slave] : pairs) {
            pbc.pairs.push_back({edge_between(mesh, master[0], master[1]), edge_between(mesh, slave[0], slave[1]), 1,
                                 1, Eigen::Vector3d::Zero()});
        }
        // The difference from the closed matrix isolates what the absorbing boundary adds under
        // the given edge pairs.
        return MatC(MatC(detail::assemble_maxwell(mesh, abc, bc, port, -1, {&port, &pbc}).A) - MatC(closed));
    };
    // Pairing the single edge (2, 5) with (1, 2) leaves each triangle with unpaired edges, so both
    // faces stay open and the difference equals the expected one.
    EXPECT_LT((opened_in_cell({{{2, 5}, {1, 2}}}) - expected).cwiseAbs().maxCoeff(), 1e-15 * k0);
    // These three pairs cover every edge of (1, 2, 3), and every edge of (2, 3, 5) as master or
    // slave, so neither face is loaded and the difference is exactly zero.
    EXPECT_EQ(opened_in_cell({{{1, 2}, {2, 5}}, {{1, 3}, {3, 5}}, {{2, 3}, {1, 4}}}), MatC::Zero(9, 9));

    // A medium that carries no wave (Re eps_r < 0: a plasma below its
    // plasma frequency) absorbs nothing.
    MaxwellParams plasma = params;
    // With eps_r = -4 in tag 1, face 0 drops out and only the tag-6 face remains.
    plasma.eps_r_regions[1] = -4.0;
    MaxwellParams open_plasma = plasma;
    open_plasma.use_abc = true;
    const MatC plasma_face = MatC(assemble(mesh, open_plasma, bc, port).A) - MatC(assemble(mesh, plasma, bc, port).A);
    EXPECT_LT((plasma_face - face_term(2, k0)).cwiseAbs().maxCoeff(), 1e-15 * k0);
}

class PortAbsorbingBoundary : public testing::TestWithParam<PortABCType> {};

// kc = 0.6 k0 gives β = √(k0² - kc²) = 0.8 k0. The second port, at kc = k0, is at cut-off. The
// third has no impedance. The first port lists edge 4, which is PEC, so only the diagonal entries
// (1, 1) and (6, 6) gain jγ, with no coupling between them.
TEST_P(PortAbsorbingBoundary, AddsJGammaOnPropagatingPortsOnly) {
    const Mesh mesh = mesh_from_text(kTwoTets);
    const double k0 = kOmega / kSpeedOfLight;
    const Complex z0(420.0, -15.0);
    MaxwellParams params = at(kOmega);
    params.use_port_abc = true;
    params.port_abc_type = GetParam();
    BC bc;
    bc.dirichlet_edges = {4};
    // The weights test does not apply here; the port below cut-off and the
    // port without impedance add nothing.
    const std::vector<WavePort> ports = {port_on({1, 4, 6}, weights({1.0}), z0, 0.6 * k0),
                                         port_on({2}, weights({1.0}), z0, 1.0 * k0),
                                         port_on({3}, weights({1.0}), 0.0, 0.0)};
    const double beta = 0.8 * k0;
    // γ for each type: β itself; β/k0 = 0.8; √(420/η) β, using the real part of Z0; and ω ε0 /
    // 420. None, and the value 9 that names no type, add nothing.
    const double gamma = [&] {
        switch (GetParam()) {
            case PortABCType::Beta: return beta;
            case PortABCType::BetaNorm: return 0.8;
            case PortABCType::ImpedanceMatch: return std::sqrt(420.0 / kPortFreeSpaceImpedance) * beta;
            case PortABCType::ModalAdmittance: return kOmega * kVacuumPermittivity / 420.0;
            default: return 0.0;
        }
    }();
    const MatC difference = MatC(assemble(mesh, params, bc, ports).A) - MatC(assemble(mesh, at(kOmega), bc, ports).A);
    MatC expected = MatC::Zero(9, 9);
    expected(1, 1) = expected(6, 6) = Complex(0.0, gamma);
    // The tolerance scales with γ, since the values range from about 1e-5 (the modal admittance)
    // to about 168 (β).
    EXPECT_LT((difference - expected).norm(), 1e-12 * std::max(gamma, 1.0));
}

// static_cast<PortABCType>(9) checks that an unknown enumerator falls through to no term rather
// than failing.
INSTANTIATE_TEST_SUITE_P(MaxwellAssembly, PortAbsorbingBoundary,
                         testing::Values(PortABCType::None, PortABCType::Beta, PortABCType::BetaNorm,
                                         PortABCType::ImpedanceMatch, PortABCType::ModalAdmittance,
                                         static_cast<PortABCType>(9)));

TEST(MaxwellAssembly, PortAbsorbingBoundaryNeedsTheOption) {
    const Mesh mesh = mesh_from_text(kTwoTets);
    // Without use_port_abc the port adds nothing, and its empty weights keep it out of the port
    // loading too, so A is unchanged bit for bit.
    const std::vector<WavePort> ports = {port_on({1}, weights({}), 50.0, 0.0)};
    EXPECT_EQ((assemble(mesh, at(kOmega), {}, ports).A - assemble(mesh, at(kOmega)).A).norm(), 0.0);
}

TEST(MaxwellAssembly, PositionsOutsideTheMeshAreRejected) {
    const Mesh mesh = mesh_from_text(kTwoTets);
    MaxwellParams abc = at(kOmega);
    abc.use_port_abc = true;
    const auto bc_with = [](std::unordered_set<std::int32_t> edges, std::unordered_set<std::int32_t> nodes) {
        BC bc;
        bc.dirichlet_edges = std::move(edges);
        bc.dirichlet_nodes = std::move(nodes);
        return bc;
    };
    // The mesh has nine edges and five nodes, so positions run 0..8 and 0..4, and 9 and 5 are one
    // past the end. The message names the first bad position.
    EXPECT_EQ(out_of_range_message(mesh, at(kOmega), bc_with({1, 9}, {}), {}), "Edge position out of range: 9");
    EXPECT_EQ(out_of_range_message(mesh, at(kOmega), bc_with({-1}, {}), {}), "Edge position out of range: -1");
    EXPECT_EQ(out_of_range_message(mesh, at(kOmega), bc_with({}, {5}), {}), "Node position out of range: 5");
    // This port is usable (two edges, two weights, non-zero Z0), so the loading reads edge 12.
    EXPECT_EQ(out_of_range_message(mesh, at(kOmega), {}, {port_on({0, 12}, weights({1.0, 1.0}), 50.0)}),
              "Edge position out of range: 12");
    // Skipped by the port loading, read by the port absorbing boundary.
    EXPECT_EQ(out_of_range_message(mesh, abc, {}, {port_on({-3}, weights({}), 50.0)}),
              "Edge position out of range: -3");
    // Read by no step.
    EXPECT_EQ(out_of_range_message(mesh, at(kOmega), {}, {port_on({-3}, weights({}), 50.0)}), "no exception");
    // A port with Z0 = 0 adds no absorbing-boundary term, as the suite above shows, so edge 99 is
    // never read.
    EXPECT_EQ(out_of_range_message(mesh, abc, {}, {port_on({99}, weights({1.0}), 0.0)}), "no exception");
}

TEST(MaxwellAssembly, TriangleEdgesOutsideTheMeshAreRejectedWithTheAbsorbingBoundary) {
    Mesh spoiled = mesh_from_text(kTwoTets);
    // Only the absorbing boundary reads triangle edges, so only it can detect this position.
    spoiled.tris[1].edges[2] = 9;  // one past the nine edges
    // A port surface: triangles whose edge positions are all 0, no edges.
    const Mesh surface = extract_surface_mesh(mesh_from_text(kTwoTets), 2).mesh;
    MaxwellParams abc = at(kOmega);
    abc.use_abc = true;
    EXPECT_EQ(out_of_range_message(spoiled, abc, {}, {}), "Edge position out of range: 9");
    EXPECT_EQ(out_of_range_message(surface, abc, {}, {}), "Edge position out of range: 0");
    // Without the absorbing boundary no step reads the triangle edges.
    EXPECT_EQ(out_of_range_message(spoiled, at(kOmega), {}, {}), "no exception");
    // The surface mesh has no edges, so without the absorbing boundary the system is empty rather
    // than an error.
    EXPECT_EQ(assemble(surface, at(kOmega)).A.rows(), 0);
}

TEST(MaxwellAssembly, MissingNodeIdIsAnIndexError) {
    // The tetrahedron names node 4, but only nodes 1 to 3 exist.
    const Mesh mesh = mesh_from_text(
        "$Nodes\n3\n1 0 0 0\n2 1 0 0\n3 0 1 0\n$EndNodes\n$Elements\n1\n1 4 2 1 1 1 2 3 4\n$EndElements\n");
    for (const bool graded : {false, true}) {
        MaxwellParams params = at(kOmega);
        if (graded) params.pml_region_specs[1] = PMLRegionSpec{};
        // The expected text is the message of the map's own at(), so the failed lookup reaches the
        // caller as it is, with a uniform or a graded PML alike.
        EXPECT_EQ(message_of<std::out_of_range>([&] { assemble(mesh, params); }), "unordered_map::at: key not found");
    }
}

// Whatever parameters and Dirichlet nodes are given, the scalar assembly yields the 5 × 5 identity
// with exactly five stored entries and a zero right-hand side.
TEST(ScalarAssembly, IdentityWhateverTheBoundary) {
    const Mesh mesh = mesh_from_text(kTwoTets);
    BC bc;
    bc.dirichlet_nodes = {0, 4};
    const ScalarAssembly system = assemble_scalar_helmholtz(mesh, ScalarHelmholtzParams{3.0, 2.0}, bc);
    EXPECT_EQ(MatC(system.A), MatC::Identity(5, 5));
    EXPECT_EQ(system.A.nonZeros(), 5);
    EXPECT_EQ(system.b, VecC::Zero(5));
}

// Moving keeps the value buffer, copying allocates a new one, and move assignment takes over the
// copy's buffer. Comparing pointers is what tells the three apart.
TEST(MaxwellAssembly, SystemMovesWithoutCopyingItsMatrix) {
    MaxwellAssembly system = assemble(mesh_from_text(kTwoTets), at(kOmega));
    const Complex* const values = system.A.valuePtr();
    const MaxwellAssembly moved = std::move(system);
    EXPECT_EQ(moved.A.valuePtr(), values);
    SpMatC copy = moved.A;
    const Complex* const copied_values = copy.valuePtr();
    EXPECT_NE(copied_values, values);
    SpMatC target;
    target = std::move(copy);
    EXPECT_EQ(target.valuePtr(), copied_values);
}

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A model of fixed values at every frequency.
class FixedMaterial : public materials::DispersiveMaterial {
public:
    // eval_eps and eval_mu return the stored values at every omega, so a model can stand in for a
    // region value with a known result.
    FixedMaterial(Complex eps, Complex mu) : eps_(eps), mu_(mu) {}
    Complex eval_eps(double) const override { return eps_; }
    Complex eval_mu(double) const override { return mu_; }

private:
    Complex eps_, mu_;
};

// Permeability defaults to 1, so fixed(eps) changes only the permittivity.
MaterialModel fixed(Complex eps, Complex mu = 1.0) { return std::make_shared<FixedMaterial>(eps, mu); }

// A Drude metal at 10 GHz: eps_r = 1 - 4 / (1 + 0.1 j), finite.
MaterialModel drude() { return std::make_shared<materials::DrudeMaterial>(2.0 * kOmega, 0.1 * kOmega); }

// kTwoTets with its second tetrahedron tagged 6.
Mesh two_regions() {
    Mesh mesh = mesh_from_text(kTwoTets);
    // Gives two volume regions, 1 and 6, so each value can be tested in one region while the other
    // falls back.
    mesh.tets[1].phys = 6;
    return mesh;
}

// One warning line for one key, in the exact format the assembly writes. The volume tags are given
// already joined, such as "1, 3, 6" or "(none)".
std::string unused_key(const std::string& map, std::int32_t tag, const std::string& volume_tags) {
    return "WARNING: " + map + " tag " + std::to_string(tag) + " is carried by no tetrahedron; volume tags: " +
           volume_tags + "\n";
}

template <class Call>
std::string stderr_of(Call&& call) {
    // gtest captures one stream at a time, so `call` must not capture stderr itself.
    testing::internal::CaptureStderr();
    call();
    return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(MaxwellAssembly, KeysNoTetrahedronCarriesAreWarnedAboutOncePerCall) {
    // Tags 6, 1 and 3 in turn over the tetrahedra of the box; its triangles
    // carry 2 to 4, which are no volume tags.
    using namespace korvane::testing_support;
    Mesh mesh = data_mesh("wr90_box.msh");
    // Tags cycle 6, 1, 3 over the tetrahedra, so all three are carried when the mesh has at least
    // three tetrahedra.
    for (std::size_t t = 0; t < mesh.tets.size(); ++t) mesh.tets[t].phys = std::array<std::int32_t, 3>{6, 1, 3}[t % 3];
    const double omega = 2.0 * kPi * 10e9;
    MaxwellParams params = at(omega);
    params.eps_r_regions = {{1, 2.0}, {10, 2.0}, {9, 2.0}, {-4, 2.0}};
    params.mu_r_regions = {{6, 1.5}, {2, 1.5}};
    // Key 7 is warned about although its model is null: a key counts whether or not it holds a
    // model.
    params.eps_models = {{3, drude()}, {7, nullptr}};  // a key, model or not
    params.mu_models = {{8, fixed(1.0, 2.0)}};
    params.pml_regions = {12, 1};
    params.pml_region_specs = {{13, PMLRegionSpec{}}, {3, PMLRegionSpec{}}};
    const std::string tags = "1, 3, 6";
    // Maps are reported in a fixed order and, within each map, by ascending tag (-4, 9, 10). Used
    // keys (1, 6, 3, and 3 among the specs) give no line.
    const std::string expected = unused_key("eps_r_regions", -4, tags) + unused_key("eps_r_regions", 9, tags) +
                                 unused_key("eps_r_regions", 10, tags) + unused_key("mu_r_regions", 2, tags) +
                                 unused_key("eps_models", 7, tags) + unused_key("mu_models", 8, tags) +
                                 unused_key("pml_regions", 12, tags) + unused_key("pml_region_specs", 13, tags);
    // Triangle tag 4 makes the walls and tags 2 and 3 the ports, so the entry points run their
    // full paths.
    const BC bc = pec_walls(mesh, {4});
    const std::vector<WavePort> ports = {te10_port(mesh, 2, 10e9), te10_port(mesh, 3, 10e9)};
    const std::vector<std::pair<const char*, std::function<void()>>> paths = {
        {"assemble_maxwell", [&] { assemble_maxwell(mesh, params, bc, ports, 0); }},
        {"assemble_maxwell_periodic", [&] { assemble_maxwell_periodic(mesh, params, bc, PeriodicBC{}, ports, 0); }},
        {"calculate_sparams", [&] { calculate_sparams(mesh, params, bc, ports); }},
        {"calculate_sparams_eigenmode", [&] { calculate_sparams_eigenmode(mesh, params, bc, ports); }},
    };
    // Each entry point writes the list exactly once, even those that assemble more than one
    // system.
    for (const auto& [name, call] : paths) EXPECT_EQ(stderr_of(call), expected) << name;
}

TEST(MaxwellAssembly, MeshWithoutTetrahedraHasNoVolumeTags) {
    // A triangle tagged 1 is no region.
    const Mesh mesh = mesh_from_text(
        "$Nodes\n3\n1 0 0 0\n2 1 0 0\n3 0 1 0\n$EndNodes\n$Elements\n1\n1 2 2 1 1 1 2 3\n$EndElements\n");
    MaxwellParams params = at(kOmega);
    // With no maps set there is nothing to warn about, even though no tetrahedron exists.
    EXPECT_EQ(stderr_of([&] { assemble(mesh, params); }), "");
    params.eps_r_regions = {{1, 2.0}};
    params.pml_regions = {1};
    // With no tetrahedra, "(none)" takes the place of the tag list, and tag 1, carried only by a
    // triangle, counts as unused.
    EXPECT_EQ(stderr_of([&] { assemble(mesh, params); }),
              unused_key("eps_r_regions", 1, "(none)") + unused_key("pml_regions", 1, "(none)"));
}

TEST(MaxwellAssembly, RefusedAssemblyWritesNoKeyWarning) {
    const Mesh mesh = mesh_from_text(kTwoTets);
    MaxwellParams params = at(kOmega);
    params.eps_r_regions = {{99, 2.0}};
    BC outside;
    outside.dirichlet_edges = {9};
    std::string message;
    // Position checks come before the key warnings, so a refused call writes nothing, although tag
    // 99 is unused.
    EXPECT_EQ(stderr_of([&] { message = out_of_range_message(mesh, params, outside, {}); }), "");
    EXPECT_EQ(message, "Edge position out of range: 9");
    params.eps_r = kNaN;
    EXPECT_EQ(stderr_of([&] { message = message_of<std::invalid_argument>([&] { assemble(mesh, params); }); }), "");
    EXPECT_EQ(message, "eps_r must be finite");
    // refused in the element loop: a flat tetrahedron
    params.eps_r = 1.0;
    const Mesh flat = mesh_from_text(
        "$Nodes\n4\n1 0 0 0\n2 1 0 0\n3 0 1 0\n4 1 1 0\n$EndNodes\n$Elements\n1\n7 4 2 1 1 1 2 3 4\n$EndElements\n");
    EXPECT_EQ(stderr_of([&] { message = message_of<std::runtime_error>([&] { assemble(flat, params); }); }), "");
    // The degenerate-tetrahedron refusal names the element ID from the file, 7, not its position.
    // It too is raised before any warning.
    EXPECT_EQ(message, "Degenerate tetrahedron: 7");
}

struct ValueCase {
    const char* name;
    // Changes the parameters under test, starting from `at(kOmega)`.
    void (*set)(MaxwellParams&);
    const char* message;  // nullptr: valid, and then the matrix of `same_as`
    // Builds the parameters whose matrix a valid case must reproduce exactly.
    void (*same_as)(MaxwellParams&);
};

class RegionValues : public testing::TestWithParam<ValueCase> {};

// Only the values that a tetrahedron uses are checked, at the solve's omega,
// before anything is assembled or written.
TEST_P(RegionValues, AreCheckedWhereATetrahedronUsesThem) {
    const ValueCase& c = GetParam();
    const Mesh mesh = two_regions();
    MaxwellParams params = at(kOmega);
    c.set(params);
    std::string message;
    SpMatC A;
    // Captures stderr around the whole call, so a refused case can be checked to have written
    // nothing.
    const std::string written = stderr_of([&] {
        message = message_of<std::invalid_argument>([&] { A = assemble(mesh, params).A; });
    });
    if (c.message) {
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(written, "");
        return;
    }
    ASSERT_EQ(message, "no exception");
    MaxwellParams same = at(kOmega);
    c.same_as(same);
    // Exact equality: where a value is overridden or unused, the matrix must not change at all.
    EXPECT_EQ(MatC(A), MatC(assemble(mesh, same).A));
}

// A `same_as` that leaves the plain vacuum parameters, used where the case is refused or changes
// nothing.
void nothing(MaxwellParams&) {}

INSTANTIATE_TEST_SUITE_P(
    MaxwellAssembly, RegionValues,
    testing::Values(
        ValueCase{"NotPhysicalUnderATagNoTetrahedronCarries",
                  [](MaxwellParams& p) {
                      // Tags 99, 98 and 97 are carried by no tetrahedron, so these non-finite and
                      // zero values are never checked and the matrix is the vacuum one.
                      p.eps_r_regions = {{99, kNaN}};
                      p.mu_r_regions = {{99, 0.0}};
                      p.eps_models = {{98, fixed(kInf)}};
                      p.mu_models = {{98, fixed(1.0, kNaN)}};
                      p.pml_regions = {97};
                      p.pml_sigma = kNaN;
                  },
                  nullptr, nothing},
        ValueCase{"GlobalOverriddenInEveryRegion",
                  [](MaxwellParams& p) {
                      // Both regions override both global values, so the NaN and the zero are
                      // never read. Region values of 1 equal the defaults, which is why `same_as`
                      // can drop them.
                      p.eps_r = kNaN;
                      p.mu_r = 0.0;
                      p.eps_r_regions = {{1, 2.0}, {6, 1.0}};
                      p.mu_r_regions = {{1, 1.0}, {6, 3.0}};
                  },
                  nullptr,
                  [](MaxwellParams& p) {
                      p.eps_r_regions = {{1, 2.0}};
                      p.mu_r_regions = {{6, 3.0}};
                  }},
        ValueCase{"GlobalUsedByOneRegion",
                  [](MaxwellParams& p) {
                      // Region 6 falls back to the global NaN, so the refusal names the global
                      // value, not a region.
                      p.eps_r = kNaN;
                      p.eps_r_regions = {{1, 2.0}};
                  },
                  "eps_r must be finite", nothing},
        ValueCase{"GlobalOverriddenByModels",
                  [](MaxwellParams& p) {
                      // Models in both regions hide the non-finite globals. fixed(1.0) for mu in
                      // region 1 equals the default, so `same_as` omits it.
                      p.eps_r = Complex(1.0, kInf);
                      p.mu_r = kNaN;
                      p.eps_models = {{1, fixed(2.0)}, {6, fixed(3.0)}};
                      p.mu_models = {{1, fixed(1.0)}, {6, fixed(1.0, 2.0)}};
                  },
                  nullptr,
                  [](MaxwellParams& p) {
                      p.eps_r_regions = {{1, 2.0}, {6, 3.0}};
                      p.mu_r_regions = {{6, 2.0}};
                  }},
        ValueCase{"ModelOverridesTheRegionValue",
                  [](MaxwellParams& p) {
                      // The model decides the value, so the NaN region value is never checked.
                      p.eps_r_regions = {{6, kNaN}};
                      p.eps_models = {{6, fixed(2.0)}};
                  },
                  nullptr, [](MaxwellParams& p) { p.eps_r_regions = {{6, 2.0}}; }},
        ValueCase{"NullModelLeavesTheGlobalValue",
                  [](MaxwellParams& p) {
                      p.eps_r = kNaN;
                      // A null model counts as absent, so both regions fall back to the NaN global
                      // value.
                      p.eps_models = {{1, nullptr}, {6, nullptr}};
                  },
                  "eps_r must be finite", nothing},
        ValueCase{"NullModelLeavesTheRegionValue",
                  [](MaxwellParams& p) {
                      // Here the fallback is the region value, and the message names region 6.
                      p.eps_r_regions = {{6, kNaN}};
                      p.eps_models = {{6, nullptr}};
                  },
                  "eps_r of region 6 must be finite", nothing},
        ValueCase{"NullPermeabilityModelLeavesTheGlobalValue",
                  [](MaxwellParams& p) {
                      // The permeability check refuses zero as well as non-finite values, and a
                      // null model does not hide the global zero.
                      p.mu_r = 0.0;
                      p.mu_models = {{1, nullptr}};
                  },
                  "mu_r must be finite and non-zero", nothing},
        ValueCase{"ModelPermittivityNotFinite",
                  [](MaxwellParams& p) { p.eps_models = {{6, fixed(Complex(1.0, kInf))}}; },
                  "eps_r of region 6 must be finite", nothing},
        ValueCase{"ModelPermeabilityNaN", [](MaxwellParams& p) { p.mu_models = {{6, fixed(1.0, kNaN)}}; },
                  "mu_r of region 6 must be finite and non-zero", nothing},
        ValueCase{"ModelPermeabilityZero", [](MaxwellParams& p) { p.mu_models = {{1, fixed(1.0, 0.0)}}; },
                  "mu_r of region 1 must be finite and non-zero", nothing},
        ValueCase{"RegionPermeabilityZero", [](MaxwellParams& p) { p.mu_r_regions = {{1, Complex(0.0, -0.0)}}; },
                  "mu_r of region 1 must be finite and non-zero", nothing},
        ValueCase{"TinyPermeabilityIsNonZero", [](MaxwellParams& p) { p.mu_r_regions = {{1, Complex(0.0, 1e-300)}}; },
                  nullptr, [](MaxwellParams& p) { p.mu_r_regions = {{1, Complex(0.0, 1e-300)}}; }},
        ValueCase{"PermittivityBeforePermeability",
                  [](MaxwellParams& p) {
                      // Permittivity is checked first, so with both NaN the message names eps_r.
                      p.eps_r = kNaN;
                      p.mu_r = kNaN;
                  },
                  "eps_r must be finite", nothing},
        ValueCase{"DrudeMetalAtOmega", [](MaxwellParams& p) { p.eps_models = {{1, drude()}}; }, nullptr,
                  [](MaxwellParams& p) { p.eps_r_regions = {{1, drude()->eval_eps(kOmega)}}; }},
        ValueCase{"DrudeOverflowingAtOmega",
                  [](MaxwellParams& p) {
                      p.eps_models = {{1, std::make_shared<materials::DrudeMaterial>(1e200, 0.0)}};  // omega_p^2 = inf
                  },
                  "eps_r of region 1 must be finite", nothing},
        ValueCase{"UniformPmlSigmaNaN",
                  [](MaxwellParams& p) {
                      // Only region 6 uses the uniform PML here, so its NaN sigma is checked.
                      p.pml_regions = {6};
                      p.pml_sigma = kNaN;
                  },
                  "pml_sigma must be finite and non-negative", nothing},
        ValueCase{"UniformPmlSigmaNegative",
                  [](MaxwellParams& p) {
                      p.pml_regions = {1};
                      // -1e-300 is negative, so the check is a sign test, not a tolerance.
                      p.pml_sigma = -1e-300;
                  },
                  "pml_sigma must be finite and non-negative", nothing},
        ValueCase{"PmlSigmaBeforeMaterials",
                  [](MaxwellParams& p) {
                      // The PML sigma is checked before the materials, so its message wins over
                      // the NaN eps_r.
                      p.pml_regions = {1};
                      p.pml_sigma = kInf;
                      p.eps_r = kNaN;
                  },
                  "pml_sigma must be finite and non-negative", nothing},
        ValueCase{"GradedRegionIsNoUniformPmlRegion",
                  [](MaxwellParams& p) {
                      // A graded spec for the region takes the place of the uniform PML, so the
                      // NaN pml_sigma is never read.
                      p.pml_region_specs = {{1, PMLRegionSpec{{kOmega, 0.0, 0.0}, {0.01, 0.0, 0.0}, 2.0}}};
                      p.pml_regions = {1};
                      p.pml_sigma = kNaN;
                  },
                  nullptr,
                  [](MaxwellParams& p) {
                      p.pml_region_specs = {{1, PMLRegionSpec{{kOmega, 0.0, 0.0}, {0.01, 0.0, 0.0}, 2.0}}};
                  }},
        ValueCase{"ZeroFrequencyLeavesPmlSigmaUnused",
                  [](MaxwellParams& p) {
                      // At zero frequency pml_sigma goes unused, so even a negative value is
                      // accepted and the matrix is the ω = 0 vacuum one.
                      p.omega = 0.0;
                      p.pml_regions = {1, 6};
                      p.pml_sigma = -1e9;
                  },
                  nullptr, [](MaxwellParams& p) { p.omega = 0.0; }},
        ValueCase{"DrudeMetalAtZeroFrequency",
                  [](MaxwellParams& p) {
                      // At zero frequency the permittivity term is scaled by k0² = 0, so any
                      // finite region value such as -1e30 gives the same matrix. The Drude model
                      // is accepted there.
                      p.omega = 0.0;
                      p.eps_models = {{1, drude()}};
                  },
                  nullptr,
                  [](MaxwellParams& p) {
                      p.omega = 0.0;
                      p.eps_r_regions = {{1, -1e30}};
                  }},
        ValueCase{"NegativeZeroFrequencyIsZero", [](MaxwellParams& p) { p.omega = -0.0; }, nullptr,
                  [](MaxwellParams& p) { p.omega = 0.0; }},
        ValueCase{"NegativeFrequency",
                  [](MaxwellParams& p) {
                      // The smallest negative double is refused, and before the NaN eps_r, so the
                      // frequency is checked first. -0.0 passes as zero.
                      p.omega = -std::numeric_limits<double>::denorm_min();
                      p.eps_r = kNaN;
                  },
                  "Angular frequency must be non-negative", nothing},
        ValueCase{"NegativeInfiniteFrequencyIsNotFinite", [](MaxwellParams& p) { p.omega = -kInf; },
                  "Angular frequency must be finite", nothing}),
    [](const testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });
