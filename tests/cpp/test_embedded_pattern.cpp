/*
 * Tests the far-field pattern code at three levels. compute_pattern_point sums each edge's value
 * times ‖r̂ × t̂‖ times exp(+j k0 r̂·m), with m the edge midpoint. detail::radiated_sums is
 * checked against a term-by-term reference for every kernel variant. The embedded-pattern entry
 * points run on a small WR-90 section, and the all-port call must match the single-port call
 * exactly. The helpers build meshes of bare edges whose node ids are 1-based and resolve through
 * nodeIndex.
 */
#include "korvane/embedded_pattern.hpp"

#include "korvane/constants.hpp"
#include "korvane/sparams.hpp"

#include "analysis/edge_radiation.hpp"
#include "detail.hpp"

#include "expect_message.hpp"
#include "kernel_variants.hpp"
#include "wr90_section.hpp"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace korvane;
using namespace korvane::testing_support;
using Complex = std::complex<double>;

namespace {

// 10 GHz, which gives k0 = 2π·1e10 / c ≈ 209.6 rad/m in cuts_config and the test below.
constexpr double kFreq = 10e9;

// A mesh of bare edges: node i + 1 at points[i], edge k from node
// pairs[k].first + 1 to pairs[k].second + 1.
Mesh edge_mesh(const std::vector<Eigen::Vector3d>& points, const std::vector<std::pair<int, int>>& pairs) {
    // Ids are i + 1 while nodeIndex maps each id back to vector position i, so code that reads
    // edge endpoints must go through nodeIndex and never index nodes by id directly.
    Mesh mesh;
    for (std::size_t i = 0; i < points.size(); ++i) {
        mesh.nodes.push_back({static_cast<std::int64_t>(i + 1), points[i]});
        mesh.nodeIndex[static_cast<std::int64_t>(i + 1)] = static_cast<std::int32_t>(i);
    }
    for (const auto& [a, b] : pairs) mesh.edges.push_back({a + 1, b + 1});
    return mesh;
}

// One edge of length 1 mm along +z centred on (0, 0, h).
Mesh z_edge(double h) { return edge_mesh({{0, 0, h - 0.5e-3}, {0, 0, h + 0.5e-3}}, {{0, 1}}); }

// Copies the entries in list order into a VecC of the same size; an empty list gives a size-0
// vector.
VecC values(std::initializer_list<Complex> entries) {
    VecC x(static_cast<Eigen::Index>(entries.size()));
    Eigen::Index i = 0;
    for (const Complex v : entries) x[i++] = v;
    return x;
}

TEST(PatternPoint, SingleZEdgeRadiatesAsSinThetaWithTheDelayOfItsHeight) {
    // F = x sin θ exp(+j k0 h cos θ): the element at height h leads towards +z.
    const double k0 = 2.0 * kPi * kFreq / kSpeedOfLight, h = 3e-3;
    const Complex x(0.6, -0.8);
    // At theta 0 and π, sin θ is 0, so the magnitude is 0 and the phase is meaningless; the phase
    // check below skips them. At theta 0 with h = 3 mm, the expected phase is k0 h ≈ 209.6 · 3e-3
    // ≈ 0.63 rad.
    for (const double theta : {0.0, 0.3, kPi / 2, 2.0, kPi}) {
        const FFPoint2D p = compute_pattern_point(values({x}), z_edge(h), theta, 0.7, k0);
        const Complex expected = x * std::sin(theta) * std::polar(1.0, k0 * h * std::cos(theta));
        EXPECT_EQ(p.theta, theta);
        EXPECT_NEAR(p.magnitude, std::abs(x) * std::sin(theta), 1e-15);
        // std::remainder folds the difference into [−π, π], so a phase reported a whole turn away
        // still counts as equal.
        if (std::sin(theta) > 1e-6) EXPECT_NEAR(std::remainder(p.phase - std::arg(expected), 2 * kPi), 0.0, 1e-14);
    }
    // Along the edge, ‖r̂ × t̂‖ is exactly 0.
    EXPECT_EQ(compute_pattern_point(values({x}), z_edge(h), 0.0, 0.0, k0).magnitude, 0.0);
}

// k0 = π / (2 · 5e-3) ≈ 314.2 rad/m. Both edges are 2 mm long yet each term still has magnitude 1
// at theta π/2, so only the unit tangent enters and length does not scale a term.
TEST(PatternPoint, TwoParallelEdgesRadiateMoreTowardsTheLaggingOne) {
    // z-edges at x = 0 (value 1) and x = d (value j), k0 d = π/2:
    // F(±x̂) = 1 + j exp(±j π/2) = 0 towards +x and 2 towards −x. The
    // mirrored pattern, exp(−j k0 r̂·m), would swap them.
    const double d = 5e-3, k0 = kPi / (2 * d);
    const Mesh mesh = edge_mesh({{0, 0, -1e-3}, {0, 0, 1e-3}, {d, 0, -1e-3}, {d, 0, 1e-3}}, {{0, 1}, {2, 3}});
    const VecC x = values({1.0, Complex(0.0, 1.0)});
    const FFPoint2D towards_plus_x = compute_pattern_point(x, mesh, kPi / 2, 0.0, k0);
    const FFPoint2D towards_minus_x = compute_pattern_point(x, mesh, kPi / 2, kPi, k0);
    EXPECT_NEAR(towards_plus_x.magnitude, 0.0, 1e-15);
    EXPECT_NEAR(towards_minus_x.magnitude, 2.0, 1e-15);
    EXPECT_NEAR(towards_minus_x.phase, 0.0, 1e-15);
}

// Edge 1 joins node 2 to itself, and edge 2 is an x-edge from the origin. With one value only edge
// 0 is summed. With two values, edge 1 gets 7 but adds nothing, and edge 2 still has no value. The
// z-edge at the origin then gives 0.5 sin(1.1).
TEST(PatternPoint, OnlyEdgesWithBothAValueAndALengthRadiate) {
    // Edge 1 has zero length, edge 2 lies beyond the values.
    const Mesh mesh = edge_mesh({{0, 0, 0}, {0, 0, 1e-3}, {1, 1, 1}, {2, 0, 0}}, {{0, 1}, {2, 2}, {0, 3}});
    const double k0 = 100.0;
    const FFPoint2D alone = compute_pattern_point(values({0.5}), mesh, 1.1, 0.2, k0);
    const FFPoint2D with_zero_length = compute_pattern_point(values({0.5, 7.0}), mesh, 1.1, 0.2, k0);
    EXPECT_NEAR(alone.magnitude, 0.5 * std::sin(1.1), 1e-15);
    EXPECT_EQ(with_zero_length.magnitude, alone.magnitude);
    EXPECT_EQ(with_zero_length.phase, alone.phase);
}

TEST(PatternPoint, UnknownNodeThrows) {
    Mesh mesh = z_edge(0.0);
    mesh.edges.push_back({1, 99});
    // Two values keep edge 1 inside the valued range, so its endpoints are looked up and the at()
    // lookup for id 99 throws. The expected text is the standard library's own message.
    EXPECT_EQ(message_of<std::out_of_range>([&] { compute_pattern_point(values({1.0, 1.0}), mesh, 1.0, 0.0, 1.0); }),
              "unordered_map::at: key not found");
}

// The sums term by term, as the formula reads.
std::vector<Complex> reference_sums(const Mesh& mesh, const VecC& x, const std::vector<Eigen::Vector3d>& directions,
                                    double k0) {
    // Needs at least as many values as edges, because every edge i reads x[i] without a size
    // check.
    std::vector<Complex> sums;
    for (const Eigen::Vector3d& r : directions) {
        Complex sum = 0.0;
        for (std::size_t i = 0; i < mesh.edges.size(); ++i) {
            const Eigen::Vector3d p0 = mesh.nodes[mesh.nodeIndex.at(mesh.edges[i].n0)].xyz;
            const Eigen::Vector3d p1 = mesh.nodes[mesh.nodeIndex.at(mesh.edges[i].n1)].xyz;
            const Eigen::Vector3d t = (p1 - p0).normalized();
            const double phase = k0 * r.dot((p0 + p1) / 2);
            sum += x[static_cast<Eigen::Index>(i)] * r.cross(t).norm() * std::exp(Complex(0.0, phase));
        }
        sums.push_back(sum);
    }
    return sums;
}

// `count` edges between random points of a 20 cm box, and random values on
// them; edge `far` (if any) runs from (-0.5, 0, 1e18) to (0.5, 0, 1e18).
struct RandomEdges {
    // Edge k owns nodes 2k and 2k + 1, so no two edges share a node.
    Mesh mesh;
    VecC x;
};

// The seed fixes the points and values, so every run and every variant sees the same mesh. With
// the default far = −1, k never matches and all edges stay near.
RandomEdges random_edges(unsigned seed, int count, int far = -1) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> coordinate(-0.1, 0.1), value(-1.0, 1.0);
    const auto near_point = [&] { return Eigen::Vector3d(coordinate(rng), coordinate(rng), coordinate(rng)); };
    std::vector<Eigen::Vector3d> points;
    std::vector<std::pair<int, int>> pairs;
    for (int k = 0; k < count; ++k) {
        points.push_back(k == far ? Eigen::Vector3d(-0.5, 0.0, 1e18) : near_point());
        points.push_back(k == far ? Eigen::Vector3d(0.5, 0.0, 1e18) : near_point());
        pairs.emplace_back(2 * k, 2 * k + 1);
    }
    RandomEdges edges{edge_mesh(points, pairs), VecC(count)};
    // Real and imaginary parts are drawn separately from [−1, 1].
    for (Eigen::Index i = 0; i < count; ++i) edges.x[i] = Complex(value(rng), value(rng));
    return edges;
}

// 37 directions from theta 0 to π, each at its own phi.
std::vector<Eigen::Vector3d> spread_directions() {
    std::vector<Eigen::Vector3d> directions;
    // Theta steps by 5°, and a = 0 and 36 hit the poles. phi = 0.3 + a radians differs for each a,
    // so the directions do not lie in one plane.
    for (int a = 0; a < 37; ++a) directions.push_back(detail::unit_direction(a * kPi / 36, 0.3 + a));
    return directions;
}

// Parameterised on the vector ISA, so each test below runs once per kernel variant.
class RadiatedSums : public ::testing::TestWithParam<detail::VectorIsa> {};

TEST_P(RadiatedSums, MatchTheFormula) {
    // Random edges in a 20 cm box, more than one tile of them; phases from a
    // few radians to 3e7 rad.
    const auto [mesh, x] = random_edges(7, 1100);
    const std::vector<Eigen::Vector3d> directions = spread_directions();
    // Built once and reused for all four k0 values.
    const detail::EdgeRadiators radiators = detail::edge_radiators(mesh, mesh.edges.size());
    for (const double k0 : {20.0, 2e3, 2e6, 2e8}) {
        const std::vector<Complex> expected = reference_sums(mesh, x, directions, k0);
        std::vector<Complex> sums;
        // radiated_sums fills the output vector it is given, one sum per direction.
        detail::radiated_sums(GetParam(), radiators, x, directions, k0, sums);
        ASSERT_EQ(sums.size(), directions.size());
        for (std::size_t a = 0; a < sums.size(); ++a) {
            // Rounding of a phase k0 |m| ~ 0.17 k0 alone moves a term by about 1e-16 k0.
            EXPECT_NEAR(std::abs(sums[a] - expected[a]), 0.0, 1e-13 + 1e-15 * k0) << "k0 " << k0;
        }
    }
}

TEST_P(RadiatedSums, PhasesStayExactAtAnyArgument) {
    // One x-edge at height d, k0 = 1: its phase is ±d exactly at theta 0 and π.
    const Complex x(0.6, -0.8);
    // With k0 = 1, the phase at theta 0 is r̂·m = d and at theta π it is −d. |r̂ × x̂| is 1 at
    // both, so each sum has magnitude |x| = √(0.36 + 0.64) = 1.
    for (const double d : kFarPhases) {
        const Mesh mesh = edge_mesh({{-0.5, 0.0, d}, {0.5, 0.0, d}}, {{0, 1}});
        const std::vector<Eigen::Vector3d> directions{detail::unit_direction(0.0, 0.0),
                                                      detail::unit_direction(kPi, 0.0)};
        std::vector<Complex> sums;
        detail::radiated_sums(GetParam(), detail::edge_radiators(mesh, 1), values({x}), directions, 1.0, sums);
        const Complex expected[] = {x * std::exp(Complex(0.0, d)), x * std::exp(Complex(0.0, -d))};
        for (int a = 0; a < 2; ++a) {
            EXPECT_NEAR(std::abs(sums[a]), 1.0, 1e-15) << d << ", " << a;
            // The tolerance grows with d through phase_tolerance, while the magnitude check above
            // stays at 1e-15.
            EXPECT_NEAR(std::abs(sums[a] - expected[a]), 0.0, phase_tolerance(d)) << d << ", " << a;
        }
    }
}

TEST_P(RadiatedSums, FarEdgeLeavesItsNeighboursExact) {
    // An edge 1e18 m up among near ones in the first tile: its phase is far
    // in most directions and near (about 1200 rad) at theta π/2.
    const auto [mesh, x] = random_edges(5, 600, 100);
    // Direction 18 is theta π/2. There cos θ ≈ 6.1e-17, so the far edge's r̂·m ≈ 61 and k0 r̂·m ≈
    // 1225 rad. In every other direction its phase is of order 1e18.
    const std::vector<Eigen::Vector3d> directions = spread_directions();
    const double k0 = 20.0;
    const std::vector<Complex> expected = reference_sums(mesh, x, directions, k0);
    std::vector<Complex> sums;
    detail::radiated_sums(GetParam(), detail::edge_radiators(mesh, mesh.edges.size()), x, directions, k0, sums);
    // The tolerance 1e-13 does not scale with k0, since k0 = 20 keeps the near phases small.
    for (std::size_t a = 0; a < sums.size(); ++a) EXPECT_NEAR(std::abs(sums[a] - expected[a]), 0.0, 1e-13) << a;
}

// Each entry of executable_variants() becomes one instance of the three tests above, named by
// variant_name.
INSTANTIATE_TEST_SUITE_P(KernelVariants, RadiatedSums, ::testing::ValuesIn(executable_variants()), variant_name);

// Uses plain == on theta, magnitude and phase, with no tolerance, and fails at once on a size
// mismatch.
bool same_bits(const std::vector<FFPoint2D>& a, const std::vector<FFPoint2D>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].theta != b[i].theta || a[i].magnitude != b[i].magnitude || a[i].phase != b[i].phase) return false;
    }
    return true;
}

// Spreads count thetas evenly over [0, π] inclusive; 19 gives 10° steps. count must be at least 2,
// since count − 1 is the divisor.
ArrayPatternConfig cuts_config(int count) {
    ArrayPatternConfig config;
    for (int k = 0; k < count; ++k) config.theta_rad.push_back(k * kPi / (count - 1));
    config.k0 = 2.0 * kPi * kFreq / kSpeedOfLight;
    return config;
}

// Starts at 0, so an empty cut or an all-zero cut reports a peak of 0.
double peak(const std::vector<FFPoint2D>& cut) {
    double m = 0.0;
    for (const FFPoint2D& p : cut) m = std::max(m, p.magnitude);
    return m;
}

// The two-port run must reproduce each single-port run exactly in both cuts, its position and its
// frequency, not just within rounding.
TEST(EmbeddedPatterns, AllPortsEqualEachPortAloneBitForBit) {
    const Guide g = small_wr90_section(kFreq);
    const ArrayPatternConfig config = cuts_config(19);
    const std::vector<EmbeddedPattern> all = compute_embedded_patterns(g.mesh, g.params, g.bc, g.ports, config);
    ASSERT_EQ(all.size(), 2u);
    for (std::int32_t i = 0; i < 2; ++i) {
        const EmbeddedPattern one = compute_single_embedded_pattern(g.mesh, g.params, g.bc, g.ports, i, config);
        EXPECT_EQ(all[i].port_index, i);
        EXPECT_EQ(one.port_index, i);
        EXPECT_TRUE(same_bits(all[i].pattern_phi0, one.pattern_phi0)) << "port " << i;
        EXPECT_TRUE(same_bits(all[i].pattern_phi90, one.pattern_phi90)) << "port " << i;
        EXPECT_EQ(all[i].element_position, one.element_position);
        EXPECT_EQ(all[i].frequency, one.frequency);
    }
}

TEST(EmbeddedPatterns, RecordsHoldTheFaceCentreFrequencyAndCutsOfPeakOne) {
    const Guide g = small_wr90_section(kFreq);
    const ArrayPatternConfig config = cuts_config(19);
    const std::vector<EmbeddedPattern> patterns = compute_embedded_patterns(g.mesh, g.params, g.bc, g.ports, config);
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        const EmbeddedPattern& p = patterns[i];
        // 6.283185307179586 is 2π written as a double, so the record stores omega / 2π in hertz.
        EXPECT_EQ(p.frequency, g.params.omega / 6.283185307179586);
        // The port faces are point-symmetric about their centres.
        EXPECT_LT((p.element_position - Eigen::Vector3d(kWr90Width / 2, kWr90Height / 2, i == 0 ? 0.0 : 12e-3)).norm(),
                  1e-15);
        for (const auto* cut : {&p.pattern_phi0, &p.pattern_phi90}) {
            ASSERT_EQ(cut->size(), config.theta_rad.size());
            // Each cut is checked on its own, so each one must reach exactly 1.0 somewhere.
            EXPECT_EQ(peak(*cut), 1.0);
            for (std::size_t k = 0; k < cut->size(); ++k) EXPECT_EQ((*cut)[k].theta, config.theta_rad[k]);
        }
    }
}

TEST(EmbeddedPatterns, PortOutOfRangeDrivesNothing) {
    const Guide g = small_wr90_section(kFreq);
    // Index 2 is one past the last of the two ports.
    const EmbeddedPattern p = compute_single_embedded_pattern(g.mesh, g.params, g.bc, g.ports, 2, cuts_config(5));
    EXPECT_EQ(p.port_index, 2);
    EXPECT_EQ(p.element_position, Eigen::Vector3d::Zero());
    // Even with no port driven, the cuts keep one point per configured angle; only their values
    // are zero.
    ASSERT_EQ(p.pattern_phi0.size(), 5u);
    for (const auto* cut : {&p.pattern_phi0, &p.pattern_phi90}) {
        for (const FFPoint2D& point : *cut) {
            EXPECT_EQ(point.magnitude, 0.0);
            EXPECT_EQ(point.phase, 0.0);
        }
    }
}

TEST(EmbeddedPatterns, NoAnglesGiveEmptyCuts) {
    const Guide g = small_wr90_section(kFreq);
    // A default-built config has no theta angles, so every port's cuts come back empty.
    for (const EmbeddedPattern& p : compute_embedded_patterns(g.mesh, g.params, g.bc, g.ports, ArrayPatternConfig{})) {
        EXPECT_TRUE(p.pattern_phi0.empty());
        EXPECT_TRUE(p.pattern_phi90.empty());
    }
}

TEST(EmbeddedPatterns, SingularSystemGivesEmptyCutsForEveryPort) {
    // At omega = 0 the curl-curl matrix keeps the gradients as its null space;
    // the ports, loaded with their 10 GHz modes, still drive it.
    Guide g = small_wr90_section(kFreq);
    g.params.omega = 0.0;
    const ArrayPatternConfig config = cuts_config(5);
    const std::vector<EmbeddedPattern> patterns = compute_embedded_patterns(g.mesh, g.params, g.bc, g.ports, config);
    ASSERT_EQ(patterns.size(), 2u);
    for (std::int32_t i = 0; i < 2; ++i) {
        const EmbeddedPattern one = compute_single_embedded_pattern(g.mesh, g.params, g.bc, g.ports, i, config);
        for (const EmbeddedPattern* p : {&patterns[i], &one}) {
            EXPECT_EQ(p->port_index, i);
            EXPECT_EQ(p->frequency, 0.0);
            // The face centre is still filled in when the solve yields no cuts.
            EXPECT_NE(p->element_position, Eigen::Vector3d::Zero());
            EXPECT_TRUE(p->pattern_phi0.empty());
            EXPECT_TRUE(p->pattern_phi90.empty());
        }
    }
}

TEST(EmbeddedPatterns, BrokenPortsThrowAsTheExtractionsDo) {
    const Guide g = small_wr90_section(kFreq);
    // edges.size() is the first index past the mesh's edges.
    const auto outside = static_cast<std::int32_t>(g.mesh.edges.size());
    struct Case {
        std::function<void(WavePort&)> breaks;
        std::string message;
    };
    const Case cases[] = {
        {[&](WavePort& p) {
             // The weights are resized to match the longer edge list, so only the out-of-range
             // edge is left to fail.
             p.edges.push_back(outside);
             p.weights = VecC::Zero(p.weights.size() + 1);
         },
         "Edge position out of range: " + std::to_string(outside)},
        {[](WavePort& p) { p.weights.conservativeResize(p.weights.size() - 1); },
         "Port weights do not match its edges"},
        {[](WavePort& p) { p.weights = VecC::Zero(p.weights.size() + 2); }, "Port weights do not match its edges"},
    };
    for (const Case& c : cases) {
        // The broken port is not the driven one.
        std::vector<WavePort> ports = g.ports;
        c.breaks(ports[1]);
        // The S-parameter path sets the expected message; both pattern entry points must throw the
        // same type with the same text, even though they drive only port 0.
        EXPECT_EQ(message_of<std::out_of_range>([&] { calculate_sparams(g.mesh, g.params, g.bc, ports); }), c.message);
        EXPECT_EQ(message_of<std::out_of_range>(
                      [&] { compute_embedded_patterns(g.mesh, g.params, g.bc, ports, cuts_config(3)); }),
                  c.message);
        EXPECT_EQ(message_of<std::out_of_range>(
                      [&] { compute_single_embedded_pattern(g.mesh, g.params, g.bc, ports, 0, cuts_config(3)); }),
                  c.message);
    }
}

}  // namespace
