/*
 * Checks extraction of a flat port surface from a volume mesh's tagged triangles, and building a
 * WavePort whose weights are the line integrals of a mode's transverse E along the port's volume
 * edges. extract_surface_mesh projects the tagged faces to z = 0, records which volume triangles
 * they came from, and outlines the boundary with line elements. build_wave_port then maps surface
 * nodes back to volume edges. Fixtures are a unit square face in either winding, a 3 x 3 grid with
 * a hole, and a WR90 box mesh for TE10. Tests also cover the tilt warning and the order in which
 * failures are reported.
 */
#include "korvane/constants.hpp"
#include "korvane/port_modes.hpp"
#include "korvane/wave_port.hpp"

#include "expect_message.hpp"
#include "mesh_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>
#include <string>

using namespace korvane;
using korvane::testing_support::data_mesh;
using korvane::testing_support::message_of;
using korvane::testing_support::mesh_from_text;
using korvane::testing_support::square_port;
using Complex = std::complex<double>;

namespace {


// A mode whose field on the surface nodes is u = gx x + gy y.
PortMode linear_mode(const PortSurfaceMesh& surface, ModePolarization pol, double gx, double gy) {
    // The fixed kc = 2, omega = 3, mu = 5 and beta = 7 are the values the TE and TM expectations
    // are worked out from.
    PortMode mode;
    mode.pol = pol;
    mode.kc = 2.0;
    mode.omega = 3.0;
    mode.mu = Complex(5.0, 0.0);
    mode.beta = Complex(7.0, 0.0);
    mode.field.resize(static_cast<Eigen::Index>(surface.mesh.nodes.size()));
    for (std::size_t i = 0; i < surface.mesh.nodes.size(); ++i)
        mode.field[i] = gx * surface.mesh.nodes[i].xyz.x() + gy * surface.mesh.nodes[i].xyz.y();
    return mode;
}

// Gathers the first three edge slots of each triangle with the tag, then sorts and deduplicates
// them, because edges shared by two triangles appear twice.
std::vector<std::int32_t> edges_of_tag(const Mesh& mesh, std::int32_t tag) {
    std::vector<std::int32_t> edges;
    for (const Element& tri : mesh.tris)
        if (tri.phys == tag) edges.insert(edges.end(), tri.edges.begin(), tri.edges.begin() + 3);
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    return edges;
}

// Returns the text of whatever std::exception build_wave_port throws.
std::string port_error(const Mesh& volume, const PortSurfaceMesh& surface, const PortMode& mode) {
    return message_of<std::exception>([&] { build_wave_port(volume, surface, mode); });
}

}  // namespace

// Surface extraction.

TEST(PortSurface, SquareFaceBecomesAFlatMeshWithItsOutline) {
    const Mesh volume = mesh_from_text(square_port(false));
    const PortSurfaceMesh surface = extract_surface_mesh(volume, 2);
    const Mesh& flat = surface.mesh;
    ASSERT_EQ(flat.nodes.size(), 4u);
    const std::int64_t ids[4] = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(flat.nodes[i].id, ids[i]);
        EXPECT_EQ(flat.nodeIndex.at(ids[i]), i);
        const Eigen::Vector3d& xyz = volume.nodes[volume.nodeIndex.at(ids[i])].xyz;
        // Each surface node keeps the volume node's x and y, with z set to 0.
        EXPECT_EQ(flat.nodes[i].xyz, Eigen::Vector3d(xyz.x(), xyz.y(), 0.0));
    }
    ASSERT_EQ(flat.tris.size(), 2u);
    // Volume triangles 1 and 2 carry tag 2, and their positions are recorded in surface order.
    EXPECT_EQ(surface.volume_tri_indices, (std::vector<std::int32_t>{1, 2}));
    for (int i = 0; i < 2; ++i) {
        const Element& tri = flat.tris[i];
        const Element& source = volume.tris[surface.volume_tri_indices[i]];
        EXPECT_EQ(tri.type, ElemType::Tri3);
        EXPECT_EQ(tri.phys, 2);
        EXPECT_EQ(tri.conn, (std::array<std::int64_t, 4>{source.conn[0], source.conn[1], source.conn[2], 0}));
        // The flat mesh carries no edge numbering; its edge slots and orientations stay zero.
        EXPECT_EQ(tri.edges, (std::array<std::int32_t, 6>{}));
        EXPECT_EQ(tri.edge_orient, (std::array<std::int32_t, 6>{}));
    }
    // The four sides, not the diagonal 1-3.
    std::vector<std::pair<std::int64_t, std::int64_t>> sides;
    for (const LineElement& line : flat.lines) {
        EXPECT_EQ(line.phys, 1);
        sides.emplace_back(line.n0, line.n1);
    }
    std::sort(sides.begin(), sides.end());
    // Sorting makes the check independent of order; the diagonal 1-3 is interior and shared by
    // both triangles, so it is not an outline side.
    EXPECT_EQ(sides, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 2}, {1, 4}, {2, 3}, {3, 4}}));
    EXPECT_TRUE(flat.tets.empty());
    EXPECT_TRUE(flat.edges.empty());
    EXPECT_TRUE(flat.edgeIndex.empty());
}

TEST(PortSurface, OutlineIncludesHoles) {
    // A 3 x 3 grid of unit squares with the middle one left out: 12 outer
    // and 4 inner boundary sides.
    std::string text = "$Nodes\n16\n";
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) text += std::to_string(1 + i + 4 * j) + " " + std::to_string(i) + " " +
                                            std::to_string(j) + " 0\n";
    // 8 squares of 2 triangles each give 16 elements, all on physical tag 7.
    text += "$EndNodes\n$Elements\n16\n";
    int id = 0;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            // Skipping the centre square leaves a hole, whose four sides also become boundary.
            if (i == 1 && j == 1) continue;
            const int n = 1 + i + 4 * j;
            const auto tri = [&](int a, int b, int c) {
                text += std::to_string(++id) + " 2 2 7 1 " + std::to_string(a) + " " + std::to_string(b) + " " +
                        std::to_string(c) + "\n";
            };
            // Each square is split along the diagonal from n to n + 5, its upper-right corner.
            tri(n, n + 1, n + 5);
            tri(n, n + 5, n + 4);
        }
    }
    text += "$EndElements\n";
    const PortSurfaceMesh surface = extract_surface_mesh(mesh_from_text(text), 7);
    EXPECT_EQ(surface.mesh.tris.size(), 16u);
    EXPECT_EQ(surface.mesh.lines.size(), 16u);
    // Each outline line stores the smaller node id first.
    for (const LineElement& line : surface.mesh.lines) EXPECT_LT(line.n0, line.n1);
}

TEST(PortSurface, UnknownTagGivesAnEmptySurface) {
    const PortSurfaceMesh surface = extract_surface_mesh(mesh_from_text(square_port(false)), 42);
    EXPECT_TRUE(surface.mesh.nodes.empty());
    EXPECT_TRUE(surface.mesh.nodeIndex.empty());
    EXPECT_TRUE(surface.mesh.tris.empty());
    EXPECT_TRUE(surface.mesh.lines.empty());
    EXPECT_TRUE(surface.volume_tri_indices.empty());
}

TEST(PortSurface, MissingNodeIsAnIndexError) {
    Mesh volume = mesh_from_text(square_port(false));
    // Removing node 3's index entry fails in the map lookup; pointing it past the four nodes fails
    // in the vector lookup, which gives a different out_of_range text.
    volume.nodeIndex.erase(3);
    EXPECT_EQ(message_of<std::out_of_range>([&] { extract_surface_mesh(volume, 2); }),
              "unordered_map::at: key not found");
    volume.nodeIndex[3] = 17;
    EXPECT_EQ(message_of<std::out_of_range>([&] { extract_surface_mesh(volume, 2); }), "vector");
}

// Wave-port weights.

struct LinearFieldCase {
    const char* name;
    ModePolarization pol;
    // Constant E of u = 2x - 3y with the mode of linear_mode.
    Complex ex, ey;
};

class WavePortLinearField : public testing::TestWithParam<LinearFieldCase> {};

TEST_P(WavePortLinearField, WeightsAreEdgeIntegralsOfTheModeField) {
    const LinearFieldCase& c = GetParam();
    // The clockwise square reverses the winding of the same face, so its weights are expected to
    // flip sign.
    for (const bool clockwise : {false, true}) {
        SCOPED_TRACE(clockwise ? "clockwise" : "counter-clockwise");
        const Mesh volume = mesh_from_text(square_port(clockwise));
        const PortSurfaceMesh surface = extract_surface_mesh(volume, 2);
        const WavePort port = build_wave_port(volume, surface, linear_mode(surface, c.pol, 2.0, -3.0));
        EXPECT_EQ(port.surface_tag, 2);
        EXPECT_EQ(port.edges, edges_of_tag(volume, 2));  // ascending, distinct
        // Five edges: the four sides and the diagonal.
        ASSERT_EQ(port.weights.size(), 5);
        EXPECT_EQ(port.mode.field, linear_mode(surface, c.pol, 2.0, -3.0).field);
        // The clockwise face is the same port: its weights are negated.
        const double sign = clockwise ? -1.0 : 1.0;
        for (std::size_t k = 0; k < port.edges.size(); ++k) {
            const Edge& edge = volume.edges[port.edges[k]];
            const Eigen::Vector3d d =
                volume.nodes[volume.nodeIndex.at(edge.n1)].xyz - volume.nodes[volume.nodeIndex.at(edge.n0)].xyz;
            // E is constant, so each weight is exactly E dot d. For u = 2x - 3y, du/dx = 2 and
            // du/dy = -3. TE then gives j*3*5/4*(-3, -2) = (-11.25j, -7.5j), and TM gives
            // -(7/4)*(2, -3) = (-3.5, 5.25).
            const Complex expected = sign * (c.ex * d.x() + c.ey * d.y());
            EXPECT_NEAR(std::abs(port.weights[k] - expected), 0.0, 1e-12) << "edge " << port.edges[k];
        }
    }
}

// TE: E = (j omega mu / kc^2) (du/dy, -du/dx); TM: E = -(beta / kc^2) grad u,
// with omega = 3, mu = 5, beta = 7, kc = 2.
INSTANTIATE_TEST_SUITE_P(Cases, WavePortLinearField,
                         testing::Values(LinearFieldCase{"TE", ModePolarization::TE, Complex(0.0, -11.25),
                                                         Complex(0.0, -7.5)},
                                         LinearFieldCase{"TM", ModePolarization::TM, -3.5, 5.25}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WavePort, EmptySurfaceGivesAnEmptyPort) {
    const Mesh volume = mesh_from_text(square_port(false));
    const PortSurfaceMesh surface = extract_surface_mesh(volume, 42);
    PortMode mode;  // kc = 0, empty field
    mode.Z0 = 50.0;
    // Stderr is captured to confirm that an empty surface prints no warning.
    testing::internal::CaptureStderr();
    const WavePort port = build_wave_port(volume, surface, mode);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // An empty surface gives tag 0 and no edges, while the mode's Z0 is still carried into the
    // port.
    EXPECT_EQ(port.surface_tag, 0);
    EXPECT_EQ(port.mode.Z0, Complex(50.0));
    EXPECT_TRUE(port.edges.empty());
    EXPECT_EQ(port.weights.size(), 0);
}

TEST(WavePort, Te10OfWr90IsPurelyImaginaryAndFollowsSinX) {
    const double a = 0.02286, b = 0.01016;
    const Mesh volume = data_mesh("wr90_box.msh");
    const PortSurfaceMesh surface = extract_surface_mesh(volume, 2);
    PortMode mode = solve_te10_mode({a, b}, 1e10);
    populate_te10_field(surface, {a, b}, mode);
    const WavePort port = build_wave_port(volume, surface, mode);
    ASSERT_EQ(port.weights.size(), static_cast<Eigen::Index>(port.edges.size()));
    EXPECT_TRUE(std::is_sorted(port.edges.begin(), port.edges.end()));
    EXPECT_EQ(std::adjacent_find(port.edges.begin(), port.edges.end()), port.edges.end());
    // Unit-power TE10: u = A cos(pi x / a), E_y = j omega mu A / kc sin(pi x / a),
    // signed by the winding of the face seen from +z.
    double winding = 0.0;
    for (const Element& tri : volume.tris) {
        if (tri.phys != 2) continue;
        const auto xy = [&](int k) -> Eigen::Vector2d {
            return volume.nodes[volume.nodeIndex.at(tri.conn[k])].xyz.head<2>();
        };
        const Eigen::Vector2d s1 = xy(1) - xy(0), s2 = xy(2) - xy(0);
        winding += s1.x() * s2.y() - s1.y() * s2.x();
    }
    // The amplitude A is the largest real value of u over the surface nodes.
    const double amplitude = mode.field.real().maxCoeff();
    const Complex e_peak =
        (winding >= 0.0 ? 1.0 : -1.0) * Complex(0.0, 1.0) * mode.omega * mode.mu * amplitude / mode.kc;
    Complex dot = 0.0;
    double norm_port = 0.0, norm_exact = 0.0;
    for (std::size_t k = 0; k < port.edges.size(); ++k) {
        // A real u under TE makes E purely imaginary, so every weight's real part must be exactly
        // zero.
        EXPECT_EQ(port.weights[k].real(), 0.0);
        const Edge& edge = volume.edges[port.edges[k]];
        const Eigen::Vector3d p0 = volume.nodes[volume.nodeIndex.at(edge.n0)].xyz;
        const Eigen::Vector3d p1 = volume.nodes[volume.nodeIndex.at(edge.n1)].xyz;
        // A midpoint rule: E_y at the edge's midpoint x, times the edge's y extent; E_x is zero
        // for TE10.
        const Complex exact = e_peak * std::sin(kPi * (p0.x() + p1.x()) / (2 * a)) * (p1.y() - p0.y());
        dot += std::conj(port.weights[k]) * exact;
        norm_port += std::norm(port.weights[k]);
        norm_exact += std::norm(exact);
    }
    EXPECT_GT(dot.real() / std::sqrt(norm_port * norm_exact), 0.99);
    EXPECT_NEAR(std::sqrt(norm_port / norm_exact), 1.0, 0.05);
}

TEST(WavePort, Te10FieldOfWr90HasUnitPowerAmplitude) {
    const double a = 0.02286, b = 0.01016;
    const Mesh volume = data_mesh("wr90_box.msh");
    const PortSurfaceMesh surface = extract_surface_mesh(volume, 2);
    PortMode mode = solve_te10_mode({a, b}, 1e10);
    const PortMode before = mode;
    populate_te10_field(surface, {a, b}, mode);
    ASSERT_EQ(mode.field.size(), static_cast<Eigen::Index>(surface.mesh.nodes.size()));
    for (std::size_t i = 0; i < surface.mesh.nodes.size(); ++i) {
        const double x = surface.mesh.nodes[i].xyz.x();
        EXPECT_EQ(mode.field[i].imag(), 0.0);
        // u is real and follows cos(pi x / a) with the expected amplitude, to within 1e-4 at every
        // node.
        EXPECT_NEAR(mode.field[i].real(), 5.1023 * std::cos(kPi * x / a), 1e-4);
    }
    EXPECT_NEAR(mode.field.real().maxCoeff(), 5.1023, 1e-4);
    EXPECT_NEAR(mode.field.real().minCoeff(), -5.1023, 1e-4);
    // Filling the field leaves the mode's kc, beta and Z0 untouched.
    EXPECT_EQ(mode.kc, before.kc);
    EXPECT_EQ(mode.beta, before.beta);
    EXPECT_EQ(mode.Z0, before.Z0);
}

TEST(WavePort, Te10FieldOfAnEmptySurfaceIsEmpty) {
    PortMode mode = solve_te10_mode({0.02286, 0.01016}, 1e10);
    mode.field = VecC::Ones(3);
    // An empty surface resizes the field to zero, discarding the three entries set above.
    populate_te10_field(PortSurfaceMesh{}, {0.02286, 0.01016}, mode);
    EXPECT_EQ(mode.field.size(), 0);
}

// A face that is not a plane of constant z.

struct TiltCase {
    const char* name;
    double width;  // of the square face along x (its height along y is 1)
    double lift;   // of the corner (width, 1) along z
    const char* warning;
};

class WavePortTilt : public testing::TestWithParam<TiltCase> {};

// The threshold is 1e-6 of the larger of the face's x and y extents. Modes
// and weights see only x and y: the lifted face has the flat face's weights.
TEST_P(WavePortTilt, WarnsOncePerCallAboveAMillionthOfTheWidth) {
    const TiltCase& c = GetParam();
    Mesh volume = mesh_from_text(square_port(false));
    // Nodes 2 and 3 move to x = width, so the face becomes a width x 1 rectangle.
    for (const std::int64_t id : {2, 3}) volume.nodes[volume.nodeIndex.at(id)].xyz.x() = c.width;
    const PortSurfaceMesh surface = extract_surface_mesh(volume, 2);
    const PortMode mode = linear_mode(surface, ModePolarization::TE, 2.0, -3.0);
    const WavePort flat = build_wave_port(volume, surface, mode);
    // Only corner 3 is lifted, so the face spans exactly |lift| along z.
    volume.nodes[volume.nodeIndex.at(3)].xyz.z() += c.lift;
    const std::string expected =
        c.warning ? std::string("WARNING: port face is not a plane of constant z: it spans ") + c.warning +
                        " m along z\n"
                  : "";
    // Two calls check that the warning is printed on every call, not only on the first.
    for (int call = 0; call < 2; ++call) {
        testing::internal::CaptureStderr();
        const WavePort lifted = build_wave_port(volume, surface, mode);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), expected) << "call " << call;
        EXPECT_EQ(lifted.edges, flat.edges);
        // Weights use only x and y, so lifting must leave them identical to the flat face's.
        EXPECT_EQ(lifted.weights, flat.weights);
    }
}

// Threshold examples: width 1 gives 1e-6, so 0.99e-6 is silent and 1.01e-6 warns; width 4 gives
// 4e-6. A downward lift counts by its size, and the span is printed to six significant digits, so
// 1.234567e-3 shows as 0.00123457.
INSTANTIATE_TEST_SUITE_P(
    Cases, WavePortTilt,
    testing::Values(TiltCase{"Flat", 1.0, 0.0, nullptr}, TiltCase{"JustUnder", 1.0, 0.99e-6, nullptr},
                    TiltCase{"JustOver", 1.0, 1.01e-6, "1.01e-06"},
                    TiltCase{"DownJustOver", 1.0, -1.01e-6, "1.01e-06"},
                    TiltCase{"WideJustUnder", 4.0, 3.99e-6, nullptr},
                    TiltCase{"WideJustOver", 4.0, 4.01e-6, "4.01e-06"}, TiltCase{"Steep", 1.0, 0.5, "0.5"},
                    TiltCase{"SixDigits", 1.0, 1.234567e-3, "0.00123457"}),
    [](const auto& info) { return std::string(info.param.name); });

// Failures, in the order they are met.

TEST(WavePortFault, FieldSizeComesFirst) {
    const Mesh volume = mesh_from_text(square_port(false));
    const PortSurfaceMesh port_face = extract_surface_mesh(volume, 2);
    const PortSurfaceMesh side_face = extract_surface_mesh(volume, 3);
    for (const PortSurfaceMesh* surface : {&port_face, &side_face}) {
        // One node too few and one too many both fail on size, before the zero cutoff is looked
        // at, even on the side face.
        for (const Eigen::Index size : {surface->mesh.nodes.size() - 1, surface->mesh.nodes.size() + 1}) {
            PortMode mode;  // kc = 0 as well
            mode.field = VecC::Ones(size);
            EXPECT_EQ(port_error(volume, *surface, mode), "Port mode field size does not match surface mesh nodes");
        }
    }
}

TEST(WavePortFault, ZeroCutoffBeforeZeroArea) {
    const Mesh volume = mesh_from_text(square_port(false));
    const PortSurfaceMesh port_face = extract_surface_mesh(volume, 2);
    const PortSurfaceMesh side_face = extract_surface_mesh(volume, 3);  // plane x = 0
    PortMode mode = linear_mode(port_face, ModePolarization::TE, 1.0, 1.0);
    mode.kc = 0.0;
    // A zero cutoff is reported before any check of the face.
    EXPECT_EQ(port_error(volume, port_face, mode), "Port mode has zero cutoff wavenumber");
    PortMode side_mode = linear_mode(side_face, ModePolarization::TE, 1.0, 1.0);
    // With a valid cutoff, the side face fails because it has no area seen from z.
    EXPECT_EQ(port_error(volume, side_face, side_mode), "Port surface has zero area in the x-y plane");
    side_mode.kc = 0.0;
    // With both faults present, the cutoff is reported first.
    EXPECT_EQ(port_error(volume, side_face, side_mode), "Port mode has zero cutoff wavenumber");
}

TEST(WavePortFault, RefusedFaceWritesNoTiltWarning) {
    // The side face x = 0 spans 1 m along z, but it has no area seen from z.
    const Mesh volume = mesh_from_text(square_port(false));
    const PortSurfaceMesh side_face = extract_surface_mesh(volume, 3);
    testing::internal::CaptureStderr();
    const std::string message = port_error(volume, side_face, linear_mode(side_face, ModePolarization::TE, 1.0, 1.0));
    // Refusing the face writes nothing to stderr, although the face spans 1 m along z.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(message, "Port surface has zero area in the x-y plane");
}

// spoil corrupts the mesh or surface after the mode is built; message is the expected what() text.
struct LookupFault {
    const char* name;
    void (*spoil)(Mesh& volume, PortSurfaceMesh& surface);
    const char* message;
};

class WavePortLookupFault : public testing::TestWithParam<LookupFault> {};

TEST_P(WavePortLookupFault, IsAnIndexError) {
    Mesh volume = mesh_from_text(square_port(false));
    PortSurfaceMesh surface = extract_surface_mesh(volume, 2);
    // The mode is built before spoiling, so its field size still matches and the failing lookup is
    // reached.
    const PortMode mode = linear_mode(surface, ModePolarization::TE, 1.0, 1.0);
    GetParam().spoil(volume, surface);
    EXPECT_EQ(message_of<std::out_of_range>([&] { build_wave_port(volume, surface, mode); }), GetParam().message);
}

// Cases: a triangle index removed; a triangle index of 4 that lies outside the volume's triangles;
// a surface node dropped from the index or pointed past the four nodes; volume node 3 dropped; and
// edge index 99 in volume triangle 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, WavePortLookupFault,
    testing::Values(
        LookupFault{"TriangleIndexMissing", [](Mesh&, PortSurfaceMesh& s) { s.volume_tri_indices.pop_back(); },
                    "vector"},
        LookupFault{"TriangleIndexOutside", [](Mesh&, PortSurfaceMesh& s) { s.volume_tri_indices[1] = 4; }, "vector"},
        LookupFault{"SurfaceNodeMissing", [](Mesh&, PortSurfaceMesh& s) { s.mesh.nodeIndex.erase(4); },
                    "unordered_map::at: key not found"},
        LookupFault{"SurfaceNodeOutside", [](Mesh&, PortSurfaceMesh& s) { s.mesh.nodeIndex[4] = 9; }, "vector"},
        LookupFault{"VolumeNodeMissing", [](Mesh& v, PortSurfaceMesh&) { v.nodeIndex.erase(3); },
                    "unordered_map::at: key not found"},
        LookupFault{"VolumeEdgeOutside", [](Mesh& v, PortSurfaceMesh&) { v.tris[2].edges[1] = 99; }, "vector"}),
    [](const auto& info) { return std::string(info.param.name); });
