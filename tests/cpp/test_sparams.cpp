#include "korvane/sparams.hpp"

#include "korvane/assembly.hpp"
#include "korvane/constants.hpp"

#include "core/eigenmode_system.hpp"
#include "core/port_face.hpp"

#include "dense_solve.hpp"
#include "expect_message.hpp"
#include "guide_fixture.hpp"
#include "mesh_fixtures.hpp"
#include "wr90_section.hpp"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <complex>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace korvane;
using namespace korvane::testing_support;
using Complex = std::complex<double>;

namespace {

constexpr double kFreq = 10e9;

bool is_pec(const BC& bc, std::int32_t e) { return bc.dirichlet_edges.count(e) != 0; }

// Port weights as columns over all edges, zero on PEC edges.
Eigen::MatrixXcd weight_columns(const Guide& g) {
    Eigen::MatrixXcd W = Eigen::MatrixXcd::Zero(static_cast<Eigen::Index>(g.mesh.edges.size()),
                                                 static_cast<Eigen::Index>(g.ports.size()));
    for (std::size_t i = 0; i < g.ports.size(); ++i) {
        for (std::size_t k = 0; k < g.ports[i].edges.size(); ++k) {
            const std::int32_t e = g.ports[i].edges[k];
            if (!is_pec(g.bc, e)) W(e, i) = g.ports[i].weights[k];
        }
    }
    return W;
}

SpMatC without_ports(const Guide& g) { return assemble_maxwell(g.mesh, g.params, g.bc, {}, -1).A; }

// The small section with the face z = 12 mm meshed differently from the
// face z = 0: its inner nodes moved within the face.
Guide skewed_guide() {
    Mesh mesh = small_wr90_mesh();
    for (Node& node : mesh.nodes) {
        const Eigen::Vector3d& x = node.xyz;
        const bool inner = x.x() > 1e-9 && x.x() < kWr90Width - 1e-9 && x.y() > 1e-9 && x.y() < kWr90Height - 1e-9;
        if (inner && x.z() > 12e-3 - 1e-9) node.xyz += Eigen::Vector3d(1.1e-3, -0.7e-3, 0.0);
    }
    return wr90_guide(std::move(mesh), {11, 12, 13, 14}, {15, 16}, kFreq);
}

// B(e, f) = ∫ N_e · N_f dS over the triangles tagged `tag`, free edges only.
Eigen::MatrixXd face_matrix(const Guide& g, std::int32_t tag) {
    const auto n = static_cast<Eigen::Index>(g.mesh.edges.size());
    Eigen::MatrixXd B = Eigen::MatrixXd::Zero(n, n);
    for (const Element& tri : g.mesh.tris) {
        if (tri.phys != tag) continue;
        const Eigen::Matrix3d local = detail::whitney_face_matrix(detail::triangle_vertices(g.mesh, tri));
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                if (is_pec(g.bc, tri.edges[i]) || is_pec(g.bc, tri.edges[j])) continue;
                B(tri.edges[i], tri.edges[j]) += tri.edge_orient[i] * tri.edge_orient[j] * local(i, j);
            }
        }
    }
    return B;
}

// u^T v, without the conjugate of Eigen's dot.
Complex transposed_dot(const Eigen::VectorXcd& u, const Eigen::VectorXcd& v) { return u.cwiseProduct(v).sum(); }

double max_abs(const Eigen::MatrixXcd& M) { return M.size() ? M.cwiseAbs().maxCoeff() : 0.0; }

// Triangles of the mesh tagged `tag`.
std::size_t triangles_of(const Mesh& mesh, std::int32_t tag) {
    return static_cast<std::size_t>(
        std::count_if(mesh.tris.begin(), mesh.tris.end(), [&](const Element& tri) { return tri.phys == tag; }));
}

std::string shared_face_warning(Eigen::Index first, Eigen::Index second, std::size_t triangles) {
    return "WARNING: ports " + std::to_string(first) + " and " + std::to_string(second) + " share " +
           std::to_string(triangles) + " face triangles; each loads them, so S is not that of separate ports\n";
}

std::string normalization_output(const Guide& g, std::vector<WavePort>& ports) {
    testing::internal::CaptureStderr();
    normalize_port_weights(g.mesh, g.params, g.bc, ports);
    return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(SParams, PlainExtractionIsTheImpedanceFormula) {
    Guide g = small_wr90_section(kFreq);
    // Different modal impedances: the divisor of a column is the exciting
    // port's sqrt(Z0), whatever the receiving port's.
    g.ports[1].mode.Z0 *= 1.7;
    const Eigen::MatrixXcd W = weight_columns(g);
    const Eigen::MatrixXcd Zm = W.adjoint() * dense_solve(without_ports(g), W);
    Eigen::MatrixXcd Zd = Eigen::MatrixXcd::Zero(2, 2);
    for (int i = 0; i < 2; ++i) Zd(i, i) = g.ports[i].mode.Z0;
    const Eigen::MatrixXcd expected = (Zm - Zd) * (Zm + Zd).inverse();

    const MatC S = calculate_sparams(g.mesh, g.params, g.bc, g.ports);
    ASSERT_EQ(S.rows(), 2);
    ASSERT_EQ(S.cols(), 2);
    EXPECT_LT(max_abs(S - expected), 1e-10) << S << "\n\n" << expected;
}

TEST(SParams, AssemblingOnceEqualsTheDenseSolveOfEachPortsAssembly) {
    const Guide g = small_wr90_section(kFreq);
    const MatC S = calculate_sparams(g.mesh, g.params, g.bc, g.ports);
    for (int i = 0; i < 2; ++i) {
        const MaxwellAssembly sys = assemble_maxwell(g.mesh, g.params, g.bc, g.ports, i);
        const VecC x = dense_solve(sys.A, sys.b);
        const Complex d = std::sqrt(g.ports[i].mode.Z0);
        for (int j = 0; j < 2; ++j) {
            Complex v = 0.0;
            for (std::size_t k = 0; k < g.ports[j].edges.size(); ++k) {
                const std::int32_t e = g.ports[j].edges[k];
                if (!is_pec(g.bc, e)) v += std::conj(g.ports[j].weights[k]) * x[e];
            }
            EXPECT_LT(std::abs(S(j, i) - (j == i ? (v - d) / d : v / d)), 1e-10);
        }
    }
    // Without pairs the periodic extraction is the plain one.
    EXPECT_EQ(calculate_sparams_periodic(g.mesh, g.params, g.bc, PeriodicBC{}, g.ports), S);
}

TEST(SParams, EigenmodeExtractionIsItsClosedForm) {
    // Two ports on differently meshed faces, the second with a mode of a
    // filled guide, and ten (each guide port five times, each copy loading
    // its face again), more than one block of right-hand sides.
    for (const int copies : {1, 5}) {
        Guide g = skewed_guide();
        g.params.port_abc_scale = 0.8;
        g.ports[1].mode.eps = 2.0 * kVacuumPermittivity;
        g.ports[1].mode.mu = Complex(1.5, -0.1) * kVacuumPermeability;
        const std::vector<WavePort> pair = g.ports;
        for (int c = 1; c < copies; ++c) g.ports.insert(g.ports.end(), pair.begin(), pair.end());
        const auto n = static_cast<Eigen::Index>(g.ports.size());
        const double k0 = g.params.omega / kSpeedOfLight;
        const double kc = g.ports[0].mode.kc;
        // beta / mu_r of each port: vacuum, then eps_r 2 and Re mu_r 1.5.
        const double loads[2] = {std::sqrt(k0 * k0 - kc * kc), std::sqrt(3.0 * k0 * k0 - kc * kc) / 1.5};

        const Eigen::MatrixXcd W = weight_columns(g);
        Eigen::MatrixXcd A = Eigen::MatrixXcd(without_ports(g));
        Eigen::MatrixXcd BW(W.rows(), n);
        Eigen::MatrixXcd rhs(W.rows(), n);
        for (Eigen::Index p = 0; p < n; ++p) {
            const Eigen::MatrixXd B = face_matrix(g, p % 2 == 0 ? 15 : 16);
            const Complex j_gamma(0.0, 2.0 * g.params.port_abc_scale * loads[p % 2]);
            A += j_gamma * B;
            BW.col(p) = B * W.col(p);
            rhs.col(p) = 2.0 * j_gamma * BW.col(p);
        }
        const Eigen::MatrixXcd X = A.partialPivLu().solve(rhs);
        Eigen::VectorXcd power(n);
        for (Eigen::Index p = 0; p < n; ++p) power[p] = transposed_dot(W.col(p), BW.col(p));
        ASSERT_GT(std::abs(power[0] - power[1]), 1e-3 * std::abs(power[0]));  // the rescaling counts
        Eigen::MatrixXcd expected(n, n);
        for (Eigen::Index i = 0; i < n; ++i) {
            for (Eigen::Index l = 0; l < n; ++l) {
                expected(l, i) = transposed_dot(BW.col(l), X.col(i)) / power[l];
                expected(l, i) = l == i ? expected(l, i) - 1.0
                                        : expected(l, i) * std::sqrt(loads[l % 2] * power[l] / (loads[i % 2] * power[i]));
            }
        }

        // Every two copies of a face share all its triangles: one line per pair, pairs ascending.
        std::string warnings;
        for (Eigen::Index a = 0; a < n; ++a) {
            for (Eigen::Index b = a + 2; b < n; b += 2) {
                warnings += shared_face_warning(a, b, triangles_of(g.mesh, a % 2 == 0 ? 15 : 16));
            }
        }
        testing::internal::CaptureStderr();
        const MatC S = calculate_sparams_eigenmode(g.mesh, g.params, g.bc, g.ports);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), warnings);
        EXPECT_LT(max_abs(S - expected), 1e-10) << S << "\n\n" << expected;
        EXPECT_LT(max_abs(S - S.transpose()), 1e-12) << S;
    }
}

TEST(SParams, EigenmodeWarnsAboutEveryPairOfPortsSharingFaceTriangles) {
    // The face z = 0 listed again in two parts, x < a / 3 (tag 21) and the
    // rest (tag 22), which touch along the line x = a / 3.
    Guide g = skewed_guide();
    for (const Element& tri : std::vector<Element>(g.mesh.tris)) {
        if (tri.phys != 15) continue;
        double x = 0.0;
        for (int k = 0; k < 3; ++k) x += g.mesh.nodes[g.mesh.nodeIndex.at(tri.conn[k])].xyz.x() / 3.0;
        g.mesh.tris.push_back(tri);
        g.mesh.tris.back().phys = x < kWr90Width / 3.0 ? 21 : 22;
    }
    const std::size_t whole = triangles_of(g.mesh, 15);
    const std::size_t left = triangles_of(g.mesh, 21);
    ASSERT_GT(left, 0u);
    ASSERT_EQ(left + triangles_of(g.mesh, 22), whole);
    struct Case {
        std::vector<std::int32_t> tags;
        std::string warnings;
    };
    const std::size_t right = whole - left;
    const std::size_t far = triangles_of(g.mesh, 16);
    for (const Case& c : {Case{{21, 22, 16}, ""},
                          Case{{15, 21, 22, 16}, shared_face_warning(0, 1, left) + shared_face_warning(0, 2, right)},
                          Case{{22, 16, 15, 21}, shared_face_warning(0, 2, right) + shared_face_warning(2, 3, left)},
                          Case{{21, 16, 21, 16}, shared_face_warning(0, 2, left) + shared_face_warning(1, 3, far)}}) {
        std::vector<WavePort> ports;
        testing::internal::CaptureStderr();  // the width warnings of the parts' modes
        for (const std::int32_t tag : c.tags) ports.push_back(te10_port(g.mesh, tag, kFreq));
        testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        const MatC S = calculate_sparams_eigenmode(g.mesh, g.params, g.bc, ports);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warnings) << c.tags[0] << ", " << c.tags[1] << ", ...";
        EXPECT_TRUE(S.allFinite()) << S;
        EXPECT_LT(max_abs(S - S.transpose()), 1e-12) << S;
    }
}

TEST(SParams, EigenmodePortLoadingAddsNoStoredEntries) {
    // Each face triangle's block lies inside its tetrahedron's.
    const Guide g = wr90_guide(data_mesh("wr90_box.msh"), {4}, {2, 3}, kFreq);
    SpMatC plain = without_ports(g);
    plain.makeCompressed();
    const detail::EigenmodeSystem system = detail::build_eigenmode_system(
        g.mesh, g.params, g.bc, g.ports, detail::eigenmode_ports(g.mesh, g.params, g.bc, g.ports));
    EXPECT_EQ(system.A.nonZeros(), plain.nonZeros());
    // Exactly symmetric, so that the symmetric factorisation applies.
    const SpMatC asymmetry = system.A - SpMatC(system.A.transpose());
    EXPECT_EQ(asymmetry.coeffs().cwiseAbs().maxCoeff(), 0.0);
}

TEST(SParams, EigenmodeBelowAPortsCutoffSolvesNothingAndSaysSo) {
    // 6 GHz lies below the TE10 cut-off of WR-90 (6.56 GHz); the ports are
    // built above it so that they have weights. At 10 GHz a port with the
    // mode of a guide 10 mm wide (15 GHz) is cut off; an empty port is not
    // asked.
    struct Case {
        double freq;
        double second_kc;
        bool second_empty;
        std::string warnings;
    };
    const std::string cut_off = "is at or below the cut-off of its mode; the S-matrix is zero\n";
    const std::string empty = "WARNING: port 1 has no free edges or weights; it reflects totally (S = -1)\n";
    const double narrow_kc = kPi / 10e-3;
    for (const Case& c : {Case{6e9, 0.0, false, "WARNING: port 0 " + cut_off + "WARNING: port 1 " + cut_off},
                          Case{kFreq, narrow_kc, false, "WARNING: port 1 " + cut_off},
                          Case{kFreq, narrow_kc, true, empty}}) {
        Guide g = small_wr90_section(kFreq);
        g.params.omega = 2.0 * kPi * c.freq;
        if (c.second_kc > 0.0) g.ports[1].mode.kc = c.second_kc;
        if (c.second_empty) g.ports[1].weights.setZero();
        testing::internal::CaptureStderr();
        const MatC S = calculate_sparams_eigenmode(g.mesh, g.params, g.bc, g.ports);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warnings) << c.freq;
        if (c.second_empty) {
            EXPECT_EQ(S(1, 1), Complex(-1.0));
            EXPECT_GT(std::abs(S(0, 0)), 0.0);
        } else {
            EXPECT_EQ(S, MatC::Zero(2, 2));
        }
    }
}

TEST(SParams, EigenmodePortPowerIsTheModesPower) {
    // A unit-power TE10 mode carries P = beta w^T B w -> -2 omega mu0 (its
    // weights are imaginary; the product is not conjugated), with the error
    // of the interpolated field falling as the square of the element size.
    std::vector<double> errors;
    for (const Mesh& mesh : {example_mesh("wr90_straight.msh"), data_mesh("wr90_straight_fine.msh")}) {
        const Guide g = wr90_guide(mesh, {4}, {2, 3}, kFreq);
        const double beta = g.ports[0].mode.beta.real();
        for (const detail::EigenmodePort& port : detail::eigenmode_ports(g.mesh, g.params, g.bc, g.ports)) {
            EXPECT_NEAR(port.beta_squared, beta * beta, 1e-9 * beta * beta);
            const Complex power = beta * port.face_power;
            errors.push_back(std::abs(power / (-2.0 * g.params.omega * kVacuumPermeability) - 1.0));
        }
    }
    // 3 mm and 1.5 mm elements: 2.8% and 0.8%.
    for (const int face : {0, 1}) {
        EXPECT_LT(errors[2 + face], 0.01);
        EXPECT_GT(errors[face], 3.0 * errors[2 + face]);
    }
}

TEST(SParams, EmptyPortListGivesAnEmptyMatrix) {
    const Guide g = small_wr90_section(kFreq);
    const std::vector<WavePort> none;
    EXPECT_EQ(calculate_sparams(g.mesh, g.params, g.bc, none).size(), 0);
    EXPECT_EQ(calculate_sparams_eigenmode(g.mesh, g.params, g.bc, none).size(), 0);
    EXPECT_EQ(calculate_sparams_periodic(g.mesh, g.params, g.bc, PeriodicBC{}, none).size(), 0);
    std::vector<WavePort> empty;
    EXPECT_EQ(normalization_output(g, empty), "");
}

TEST(SParams, PortWithZeroWeightsReflectsTotally) {
    Guide g = small_wr90_section(kFreq);
    g.ports.resize(1);
    g.ports[0].weights.setZero();
    EXPECT_EQ(calculate_sparams(g.mesh, g.params, g.bc, g.ports)(0, 0), Complex(-1.0));
    EXPECT_EQ(calculate_sparams_eigenmode(g.mesh, g.params, g.bc, g.ports)(0, 0), Complex(-1.0));
}

TEST(SParams, EigenmodePortWithoutAFaceProjectsToZeroAndRescalesNothing) {
    // A port from a tag no triangle carries sits between the guide's two.
    const Guide g = skewed_guide();
    std::vector<WavePort> ports = g.ports;
    ports.insert(ports.begin() + 1, te10_port(g.mesh, 99, kFreq));
    ASSERT_TRUE(ports[1].edges.empty());
    const MatC two = calculate_sparams_eigenmode(g.mesh, g.params, g.bc, g.ports);
    const MatC three = calculate_sparams_eigenmode(g.mesh, g.params, g.bc, ports);
    for (Eigen::Index k = 0; k < 3; ++k) {
        EXPECT_EQ(three(1, k), Complex(k == 1 ? -1.0 : 0.0)) << k;
        EXPECT_EQ(three(k, 1), Complex(k == 1 ? -1.0 : 0.0)) << k;
    }
    for (const auto& [l, i] : {std::pair{0, 0}, {0, 2}, {2, 0}, {2, 2}}) {
        EXPECT_LT(std::abs(three(l, i) - two(l / 2, i / 2)), 1e-12) << l << ", " << i;
    }
}

TEST(SParams, EigenmodePortFaceListedTwiceCountsOnce) {
    // Each port face also listed under another tag, as a mesher writes a
    // surface of two physical groups.
    const Guide g = skewed_guide();
    Guide listed_twice = g;
    for (const Element& tri : g.mesh.tris) {
        if (tri.phys != 15 && tri.phys != 16) continue;
        listed_twice.mesh.tris.push_back(tri);
        listed_twice.mesh.tris.back().phys = 20;
    }
    EXPECT_EQ(calculate_sparams_eigenmode(listed_twice.mesh, g.params, g.bc, g.ports),
              calculate_sparams_eigenmode(g.mesh, g.params, g.bc, g.ports));
}

TEST(SParams, WeightsOnPecEdgesChangeNothing) {
    const Guide g = small_wr90_section(kFreq);
    Guide changed = g;
    int on_pec = 0;
    for (WavePort& port : changed.ports) {
        for (std::size_t k = 0; k < port.edges.size(); ++k) {
            if (is_pec(g.bc, port.edges[k])) {
                port.weights[k] = Complex(3.0 + k, -7.0);
                ++on_pec;
            }
        }
    }
    ASSERT_GT(on_pec, 0);
    EXPECT_EQ(calculate_sparams(changed.mesh, changed.params, changed.bc, changed.ports),
              calculate_sparams(g.mesh, g.params, g.bc, g.ports));
    EXPECT_EQ(calculate_sparams_eigenmode(changed.mesh, changed.params, changed.bc, changed.ports),
              calculate_sparams_eigenmode(g.mesh, g.params, g.bc, g.ports));
}

TEST(SParams, PortsBreakingTheirInvariantsAreRejected) {
    const Guide g = small_wr90_section(kFreq);
    const auto num_edges = static_cast<std::int32_t>(g.mesh.edges.size());
    struct Case {
        std::int32_t edge;       // replaces the port's last edge
        int extra_weights;       // added to (or, negative, removed from) the weights
        std::string message;
    };
    for (const Case& c : {Case{num_edges, 0, "Edge position out of range: " + std::to_string(num_edges)},
                          Case{-3, 0, "Edge position out of range: -3"},
                          Case{0, -1, "Port weights do not match its edges"},
                          Case{0, 2, "Port weights do not match its edges"}}) {
        std::vector<WavePort> ports = g.ports;
        WavePort& bad = ports[1];
        if (c.extra_weights == 0) bad.edges.back() = c.edge;
        bad.weights.conservativeResize(bad.weights.size() + c.extra_weights);
        const auto message_of = [&](auto extract) {
            try {
                extract();
            } catch (const std::out_of_range& e) {
                return std::string(e.what());
            }
            return std::string("no std::out_of_range");
        };
        EXPECT_EQ(message_of([&] { calculate_sparams(g.mesh, g.params, g.bc, ports); }), c.message);
        EXPECT_EQ(message_of([&] { calculate_sparams_eigenmode(g.mesh, g.params, g.bc, ports); }), c.message);
        EXPECT_EQ(message_of([&] { calculate_sparams_periodic(g.mesh, g.params, g.bc, PeriodicBC{}, ports); }),
                  c.message);
        if (c.extra_weights == 0) {
            EXPECT_EQ(message_of([&] { normalize_port_weights(g.mesh, g.params, g.bc, ports); }), c.message);
        }
    }
}

TEST(PortNormalization, ReportsAndRescalesToTheModalImpedance) {
    const Guide g = small_wr90_section(kFreq);
    std::vector<WavePort> ports = g.ports;
    const SpMatC A = without_ports(g);
    const Eigen::MatrixXcd W = weight_columns(g);
    const Eigen::MatrixXcd AinvW = dense_solve(A, W);

    std::ostringstream expected;
    std::vector<double> alphas;
    for (int i = 0; i < 2; ++i) {
        int free_edges = 0;
        double diagonal = 0.0;
        for (std::size_t k = 0; k < g.ports[i].edges.size(); ++k) {
            const std::int32_t e = g.ports[i].edges[k];
            if (is_pec(g.bc, e)) continue;
            ++free_edges;
            diagonal += std::norm(g.ports[i].weights[k]) / std::abs(A.coeff(e, e));
        }
        const double exact = std::abs(W.col(i).dot(AinvW.col(i)));
        const double z0 = g.ports[i].mode.Z0.real();
        // The library's sparse factors and the dense LU agree to far more
        // than the six significant digits printed.
        alphas.push_back(std::sqrt(z0 / exact));
        expected << "  Port normalization: free_edges=" << free_edges << ", wAinvw_exact=" << exact
                 << ", wAinvw_diag=" << diagonal << ", target=Z0/2=" << z0 << ", ratio=" << exact / z0 << "\n"
                 << "  Applying scale factor alpha=" << alphas.back() << "\n";
    }
    EXPECT_EQ(normalization_output(g, ports), expected.str());
    for (int i = 0; i < 2; ++i) {
        // One real factor for every weight, PEC edges included.
        EXPECT_LT(max_abs(ports[i].weights - alphas[i] * g.ports[i].weights), 1e-10 * g.ports[i].weights.norm());
        const VecC w = ports[i].weights;
        Eigen::VectorXcd free_w = Eigen::VectorXcd::Zero(A.rows());
        for (std::size_t k = 0; k < ports[i].edges.size(); ++k) {
            if (!is_pec(g.bc, ports[i].edges[k])) free_w[ports[i].edges[k]] = w[k];
        }
        const Eigen::VectorXcd ainv_w = dense_solve(A, free_w);
        EXPECT_NEAR(std::abs(free_w.dot(ainv_w)), g.ports[i].mode.Z0.real(),
                    1e-10 * g.ports[i].mode.Z0.real());
    }
    // A second pass finds them normalised.
    const std::string again = normalization_output(g, ports);
    EXPECT_NE(again.find("ratio=1\n"), std::string::npos) << again;
    EXPECT_NE(again.find("alpha=1\n"), std::string::npos) << again;
}

TEST(PortNormalization, EdgeListedTwiceCountsTwiceAndKeepsItsLaterWeight) {
    // Six free edges of a face, each listed twice with weights (1, 1), the
    // last with (1, -1): 12 free entries, and the right-hand side holds the
    // later weight of each edge.
    const Guide g = small_wr90_section(kFreq);
    WavePort port;
    for (const std::int32_t e : g.ports[0].edges) {
        if (port.edges.size() == 12) break;
        if (!is_pec(g.bc, e)) port.edges.insert(port.edges.end(), {e, e});
    }
    port.weights = VecC::Ones(12);
    port.weights[11] = -1.0;
    const SpMatC A = without_ports(g);
    Eigen::VectorXcd r = Eigen::VectorXcd::Zero(A.rows());
    double diagonal = 0.0;
    for (std::size_t k = 0; k < 12; ++k) {
        r[port.edges[k]] = port.weights[k];
        diagonal += 1.0 / std::abs(A.coeff(port.edges[k], port.edges[k]));
    }
    const Eigen::VectorXcd x = dense_solve(A, r);
    Complex w_x = 0.0;
    for (std::size_t k = 0; k < 12; ++k) w_x += std::conj(port.weights[k]) * x[port.edges[k]];
    const double exact = std::abs(w_x);
    port.mode.Z0 = 2.0 * exact;
    std::ostringstream expected;
    expected << "  Port normalization: free_edges=12, wAinvw_exact=" << exact << ", wAinvw_diag=" << diagonal
             << ", target=Z0/2=" << 2.0 * exact << ", ratio=0.5\n  Applying scale factor alpha=1.41421\n";
    std::vector<WavePort> ports{port};
    EXPECT_EQ(normalization_output(g, ports), expected.str());
    EXPECT_LT(max_abs(ports[0].weights - std::sqrt(2.0) * port.weights), 1e-9);
}

TEST(PortNormalization, SkipsUnusablePortsAndDoesNotScaleWithoutRealImpedance) {
    const Guide g = small_wr90_section(kFreq);
    std::vector<WavePort> ports = g.ports;
    ports.push_back(g.ports[0]);
    ports[0].mode.Z0 = 0.0;                                   // skipped
    ports[1].weights.conservativeResize(ports[1].weights.size() - 1);  // skipped
    ports[2].mode.Z0 = Complex(0.0, 450.0);                   // reported, not scaled
    const std::vector<WavePort> before = ports;
    const std::string out = normalization_output(g, ports);
    EXPECT_EQ(out.rfind("  Port normalization: free_edges="), 0u) << out;
    EXPECT_NE(out.find(", target=Z0/2=0, ratio=inf\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("alpha"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    for (std::size_t i = 0; i < ports.size(); ++i) EXPECT_EQ(ports[i].weights, before[i].weights);
}

namespace {

// How far the S-matrix of a matched straight guide of `length` is from the
// TE10 wave S21 = S12 = -exp(-j beta L) (the ports' fields point opposite
// ways), S11 = S22 = 0.
struct Te10Errors {
    double magnitude = 0.0;  // max | |S21| - 1 |, | |S12| - 1 |
    double phase_deg = 0.0;  // max |arg(-S21) + beta L| (and S12)
    double reflection = 0.0;  // max |S11|, |S22|
    double energy = 0.0;      // max | |S11|^2 + |S21|^2 - 1 | over both columns
    double reciprocity = 0.0;  // |S12 - S21|
};

Te10Errors te10_errors(const MatC& S, double beta, double length) {
    Te10Errors e;
    for (const auto& [l, i] : {std::pair{1, 0}, {0, 1}}) {
        e.magnitude = std::max(e.magnitude, std::abs(std::abs(S(l, i)) - 1.0));
        const double phase = std::remainder(std::arg(-S(l, i)) + beta * length, 2.0 * kPi);
        e.phase_deg = std::max(e.phase_deg, std::abs(phase) * 180.0 / kPi);
        e.reflection = std::max(e.reflection, std::abs(S(i, i)));
        e.energy = std::max(e.energy, std::abs(std::norm(S(i, i)) + std::norm(S(l, i)) - 1.0));
    }
    e.reciprocity = std::abs(S(0, 1) - S(1, 0));
    return e;
}

std::ostream& operator<<(std::ostream& out, const Te10Errors& e) {
    return out << "| |S21| - 1 | " << e.magnitude << ", phase " << e.phase_deg << " deg, |S11| " << e.reflection
               << ", energy " << e.energy << ", |S12 - S21| " << e.reciprocity;
}

Te10Errors straight_guide_errors(const Guide& g, double length) {
    return te10_errors(calculate_sparams_eigenmode(g.mesh, g.params, g.bc, g.ports), g.ports[0].mode.beta.real(),
                       length);
}

// The sorted x-y positions of the nodes of a face.
std::vector<std::pair<double, double>> face_nodes(const Mesh& mesh, std::int32_t tag) {
    std::vector<std::pair<double, double>> xy;
    for (const Node& node : extract_surface_mesh(mesh, tag).mesh.nodes) xy.emplace_back(node.xyz.x(), node.xyz.y());
    std::sort(xy.begin(), xy.end());
    return xy;
}

// The S-matrix of a lossless slab of relative permittivity eps_r and
// thickness d filling a WR-90 guide between air sections l1 and l2, port
// fields as in te10_errors: the two-interface (Fabry-Perot) sum of the TE10
// wave, whose impedance is omega mu / beta in each medium.
Eigen::Matrix2cd slab_s_matrix(double freq, double l1, double d, double l2, double eps_r) {
    const double k0 = 2.0 * kPi * freq / kSpeedOfLight;
    const double kc = kPi / kWr90Width;
    const double beta_air = std::sqrt(k0 * k0 - kc * kc);
    const double beta_slab = std::sqrt(eps_r * k0 * k0 - kc * kc);
    const double gamma = (beta_air - beta_slab) / (beta_air + beta_slab);
    const Complex p = std::exp(Complex(0.0, -beta_slab * d));
    const Complex denominator = 1.0 - gamma * gamma * p * p;
    const Complex r = gamma * (1.0 - p * p) / denominator;
    const Complex t = (1.0 - gamma * gamma) * p / denominator;
    const auto travel = [&](double length) { return std::exp(Complex(0.0, -beta_air * length)); };
    Eigen::Matrix2cd S;
    S << r * travel(2.0 * l1), -t * travel(l1 + l2), -t * travel(l1 + l2), r * travel(2.0 * l2);
    return S;
}

}  // namespace

TEST(SParamsPhysics, GmshGuidesConvergeToTheTe10Wave) {
    // 30 mm of WR-90 at 10 GHz meshed with elements of 3 mm and 1.5 mm.
    const Guide coarse = wr90_guide(example_mesh("wr90_straight.msh"), {4}, {2, 3}, kFreq);
    const Guide fine = wr90_guide(data_mesh("wr90_straight_fine.msh"), {4}, {2, 3}, kFreq);
    const Te10Errors at_3mm = straight_guide_errors(coarse, 30e-3);
    const Te10Errors at_1_5mm = straight_guide_errors(fine, 30e-3);
    SCOPED_TRACE(::testing::Message() << "3 mm: " << at_3mm << "\n1.5 mm: " << at_1_5mm);
    EXPECT_LT(at_1_5mm.magnitude, 1e-3);
    EXPECT_LT(at_1_5mm.phase_deg, 0.6);
    EXPECT_LT(at_1_5mm.energy, 1e-3);
    EXPECT_GT(at_3mm.magnitude, 3.0 * at_1_5mm.magnitude);
    EXPECT_GT(at_3mm.phase_deg, 3.0 * at_1_5mm.phase_deg);
    EXPECT_GT(at_3mm.reflection, 3.0 * at_1_5mm.reflection);
    EXPECT_LT(at_3mm.reciprocity, 1e-10);
    EXPECT_LT(at_1_5mm.reciprocity, 1e-10);
}

TEST(SParamsPhysics, StructuredGuidesConvergeToTheTe10Wave) {
    // 30 mm of WR-90 at 10 GHz in cells of about 3.8 x 3.4 x 3.8 mm and half
    // that; shuffled node IDs give the two faces different edge directions.
    std::vector<Te10Errors> errors;
    for (const int scale : {1, 2}) {
        const Guide g = wr90_section({6 * scale, 3 * scale, 8 * scale}, 30e-3, kFreq);
        errors.push_back(straight_guide_errors(g, 30e-3));
    }
    SCOPED_TRACE(::testing::Message() << "coarse: " << errors[0] << "\nfine: " << errors[1]);
    EXPECT_LT(errors[1].magnitude, 1e-3);
    EXPECT_LT(errors[1].phase_deg, 0.1);
    EXPECT_LT(errors[1].energy, 1e-3);
    EXPECT_GT(errors[0].reflection, 3.0 * errors[1].reflection);  // O(h^2)
    EXPECT_GT(errors[0].energy, 3.0 * errors[1].energy);
    for (const Te10Errors& e : errors) EXPECT_LT(e.reciprocity, 1e-10);
}

TEST(SParamsPhysics, DielectricSlabMatchesItsClosedForm) {
    // 10 mm of eps_r 2.2 between 5 mm air sections, elements of 1.5 mm; at
    // 8 GHz the slab reflects 0.6 of the wave, at 10 GHz 0.2. The mesher
    // meshed the two port faces differently, and S stays symmetric.
    const Mesh mesh = data_mesh("wr90_dielectric_slab.msh");
    ASSERT_NE(face_nodes(mesh, 2), face_nodes(mesh, 3));
    for (const double freq : {8e9, 10e9}) {
        Guide g = wr90_guide(mesh, {4}, {2, 3}, freq);
        g.params.eps_r_regions[5] = 2.2;
        const MatC S = calculate_sparams_eigenmode(g.mesh, g.params, g.bc, g.ports);
        const Eigen::Matrix2cd expected = slab_s_matrix(freq, 5e-3, 10e-3, 5e-3, 2.2);
        EXPECT_LT(max_abs(S - expected), 0.01) << freq << " Hz\n" << S << "\n\n" << expected;
        EXPECT_LT(std::abs(S(0, 1) - S(1, 0)), 1e-10) << freq << " Hz";
        EXPECT_LT(std::abs(std::norm(S(0, 0)) + std::norm(S(1, 0)) - 1.0), 1e-3) << freq << " Hz";
    }
}
