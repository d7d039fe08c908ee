#include "korvane/sparams.hpp"

#include "korvane/assembly.hpp"
#include "korvane/constants.hpp"

#include "box_mesh.hpp"
#include "dense_solve.hpp"
#include "expect_message.hpp"
#include "guide_fixture.hpp"
#include "mesh_fixtures.hpp"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <complex>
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

// A WR-90 section of 3 x 2 x 4 cells, 12 mm long: walls 11 to 14 PEC, ports
// on the faces z = 0 (tag 15) and z = 12 mm (tag 16).
Guide small_guide(double freq = kFreq) {
    BoxShape shape;
    shape.cells = {3, 2, 4};
    shape.size = {kWr90Width, kWr90Height, 12e-3};
    shape.shuffle_ids = true;
    return wr90_guide(mesh_from_text(box_mesh_text(shape)), {11, 12, 13, 14}, {15, 16}, freq);
}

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

// The eigenmode extraction's system: j gamma from the first port's cut-off,
// added on the diagonal of every free port edge of the system without ports.
struct LoadedSystem {
    Complex j_gamma;
    SpMatC A;
};

LoadedSystem eigenmode_system(const Guide& g) {
    const double k0 = g.params.omega / kSpeedOfLight;
    const double kc = g.ports[0].mode.kc;
    LoadedSystem system{Complex(0.0, g.params.port_abc_scale * std::sqrt(k0 * k0 - kc * kc)), without_ports(g)};
    for (const WavePort& port : g.ports) {
        for (const std::int32_t e : port.edges) {
            if (!is_pec(g.bc, e)) system.A.coeffRef(e, e) += system.j_gamma;
        }
    }
    system.A.makeCompressed();
    return system;
}

// weight_columns scaled to unit norm.
Eigen::MatrixXcd unit_port_columns(const Guide& g) {
    Eigen::MatrixXcd E = weight_columns(g);
    for (Eigen::Index i = 0; i < E.cols(); ++i) E.col(i) /= E.col(i).norm();
    return E;
}

double max_abs(const Eigen::MatrixXcd& M) { return M.size() ? M.cwiseAbs().maxCoeff() : 0.0; }

std::string normalization_output(const Guide& g, std::vector<WavePort>& ports) {
    testing::internal::CaptureStderr();
    normalize_port_weights(g.mesh, g.params, g.bc, ports);
    return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(SParams, PlainExtractionIsTheImpedanceFormula) {
    Guide g = small_guide();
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
    const Guide g = small_guide();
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
    Guide g = small_guide();
    g.params.port_abc_scale = 0.8;
    const auto [j_gamma, A] = eigenmode_system(g);
    const Eigen::MatrixXcd E = unit_port_columns(g);
    const Eigen::MatrixXcd expected =
        2.0 * j_gamma * E.adjoint() * dense_solve(A, E) - Eigen::MatrixXcd::Identity(2, 2);

    const MatC S = calculate_sparams_eigenmode(g.mesh, g.params, g.bc, g.ports);
    EXPECT_LT(max_abs(S - expected), 1e-10) << S << "\n\n" << expected;
}

TEST(SParams, EigenmodeBelowTheFirstPortsCutoffSolvesNothing) {
    // 6 GHz lies below the TE10 cut-off of WR-90 (6.56 GHz); the ports are
    // built above it so that they have weights.
    Guide g = small_guide();
    g.params.omega = 2.0 * 3.141592653589793 * 6e9;
    const MatC S = calculate_sparams_eigenmode(g.mesh, g.params, g.bc, g.ports);
    EXPECT_EQ(S, MatC::Zero(2, 2));
}

TEST(SParams, EmptyPortListGivesAnEmptyMatrix) {
    const Guide g = small_guide();
    const std::vector<WavePort> none;
    EXPECT_EQ(calculate_sparams(g.mesh, g.params, g.bc, none).size(), 0);
    EXPECT_EQ(calculate_sparams_eigenmode(g.mesh, g.params, g.bc, none).size(), 0);
    EXPECT_EQ(calculate_sparams_periodic(g.mesh, g.params, g.bc, PeriodicBC{}, none).size(), 0);
    std::vector<WavePort> empty;
    EXPECT_EQ(normalization_output(g, empty), "");
}

TEST(SParams, PortWithZeroWeightsReflectsTotally) {
    Guide g = small_guide();
    g.ports.resize(1);
    g.ports[0].weights.setZero();
    EXPECT_EQ(calculate_sparams(g.mesh, g.params, g.bc, g.ports)(0, 0), Complex(-1.0));
    EXPECT_EQ(calculate_sparams_eigenmode(g.mesh, g.params, g.bc, g.ports)(0, 0), Complex(-1.0));
}

TEST(SParams, WeightsOnPecEdgesChangeNothing) {
    const Guide g = small_guide();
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
    const Guide g = small_guide();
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
    const Guide g = small_guide();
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

TEST(PortNormalization, LineOfAKnownSystem) {
    // Triangles only, with the absorbing boundary: A = j omega I. A port that
    // lists six edges twice, weights (1, 1) on five and (1, -1) on one, has
    // 12 free entries, |w^H A^-1 w| = 10 / omega and sum |w|^2 / |A_ee| =
    // 12 / omega: 250 and 300 at omega = 0.04.
    Guide g;
    g.mesh = mesh_from_text(
        "$Nodes\n5\n1 0 0 0\n2 1 0 0\n3 1 1 0\n4 0 1 0\n5 0.5 0.5 0\n$EndNodes\n"
        "$Elements\n4\n1 2 2 7 7 1 2 5\n2 2 2 7 7 2 3 5\n3 2 2 7 7 3 4 5\n4 2 2 7 7 4 1 5\n$EndElements\n");
    g.params.omega = 0.04;
    g.params.use_abc = true;
    WavePort port;
    port.edges = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5};
    port.weights = VecC::Ones(12);
    port.weights[11] = -1.0;
    port.mode.Z0 = 500.0;
    std::vector<WavePort> ports{port};
    EXPECT_EQ(normalization_output(g, ports),
              "  Port normalization: free_edges=12, wAinvw_exact=250, wAinvw_diag=300, target=Z0/2=500, ratio=0.5\n"
              "  Applying scale factor alpha=1.41421\n");
    EXPECT_LT(max_abs(ports[0].weights - std::sqrt(2.0) * port.weights), 1e-12);
}

TEST(PortNormalization, SkipsUnusablePortsAndDoesNotScaleWithoutRealImpedance) {
    const Guide g = small_guide();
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

TEST(SParamsPhysics, StraightWr90GuidesMatchTheAnalyticTe10Wave) {
    // Eigenmode extraction on two Gmsh meshes (element size 3 mm) of 30 mm
    // and 50 mm: reciprocal, nearly matched, and the extra 20 mm add -beta * 20 mm of phase.
    std::vector<MatC> results;
    double beta = 0.0;
    const std::pair<const char*, Mesh> meshes[] = {{"30 mm", example_mesh("wr90_straight.msh")},
                                                   {"50 mm", data_mesh("wr90_guide_50mm.msh")}};
    for (const auto& [file, mesh] : meshes) {
        const Guide g = wr90_guide(mesh, {4}, {2, 3}, kFreq);
        beta = g.ports[0].mode.beta.real();
        const MatC S = calculate_sparams_eigenmode(g.mesh, g.params, g.bc, g.ports);
        EXPECT_LT(std::abs(S(0, 1) - S(1, 0)), 1e-6) << file << "\n" << S;
        EXPECT_GT(std::abs(S(1, 0)), 0.85) << file << "\n" << S;
        EXPECT_LT(std::abs(S(0, 0)), 0.2) << file << "\n" << S;
        EXPECT_LT(std::abs(S(1, 1)), 0.2) << file << "\n" << S;
        results.push_back(S);
    }
    const double phase = std::arg(results[1](1, 0) / results[0](1, 0));
    const double expected = -beta * 20e-3;
    const double two_pi = 2.0 * 3.141592653589793;
    const double error = std::remainder(phase - expected, two_pi);
    EXPECT_LT(std::abs(error), 0.05) << "phase " << phase << ", expected " << expected;
}
