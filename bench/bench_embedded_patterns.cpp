// Embedded element patterns of a WR-90 guide, step by step with the
// library's own pieces: compute_embedded_patterns end to end, then the
// assembly, the factorisation, the ports' solves and the pattern evaluation
// (edge geometry once, both cuts for every port) on their own. Prints "name
// value" lines; writes each port's edge values and the complex sums of both
// cuts as raw complex128 files port<i>_x.bin and port<i>_sums.bin into
// OUT_DIR, for the NumPy peer.
//
// usage: korvane_bench_embedded_patterns MESH FREQ_HZ NUM_THETA OUT_DIR

#include "korvane/assembly.hpp"
#include "korvane/constants.hpp"
#include "korvane/embedded_pattern.hpp"

#include "analysis/edge_radiation.hpp"
#include "detail.hpp"
#include "bench_support.hpp"
#include "core/port_terms.hpp"
#include "core/sparse_direct.hpp"
#include "../tests/cpp/guide_fixture.hpp"

#include <complex>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

using namespace korvane;
using namespace korvane::bench;
using korvane::testing_support::Guide;
using korvane::testing_support::wr90_guide;

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: korvane_bench_embedded_patterns MESH FREQ_HZ NUM_THETA OUT_DIR\n";
        return 2;
    }
    // PEC side walls (tag 4), TE10 ports on the end faces (tags 2 and 3).
    const Guide g = wr90_guide(load_gmsh_v2(argv[1]), {4}, {2, 3}, std::atof(argv[2]));
    const int num_theta = std::atoi(argv[3]);
    const std::string out_dir = argv[4];
    ArrayPatternConfig config;
    for (int k = 0; k < num_theta; ++k) config.theta_rad.push_back(k * kPi / (num_theta - 1));
    config.k0 = g.params.omega / kSpeedOfLight;
    print("edges", static_cast<double>(g.mesh.edges.size()));
    print("ports", static_cast<double>(g.ports.size()));

    std::vector<EmbeddedPattern> patterns;
    print("end_to_end_seconds",
          seconds([&] { patterns = compute_embedded_patterns(g.mesh, g.params, g.bc, g.ports, config); }));
    std::size_t cut_points = 0;
    for (const EmbeddedPattern& p : patterns) cut_points += p.pattern_phi0.size() + p.pattern_phi90.size();
    print("cut_points", static_cast<double>(cut_points));

    SpMatC A;
    print("assembly_seconds", seconds([&] { A = assemble_maxwell(g.mesh, g.params, g.bc, g.ports, -1).A; }));
    std::optional<detail::ComplexDirectSolver> solver;
    print("factorisation_seconds", seconds([&] { solver.emplace(A); }));
    std::vector<VecC> solutions;
    print("solve_seconds", seconds([&] {
              for (const WavePort& port : g.ports) {
                  solutions.push_back(solver->solve(detail::port_excitation(A.rows(), g.bc, port)));
              }
          }));

    // What compute_embedded_patterns does after the solves.
    std::vector<std::vector<std::complex<double>>> sums(g.ports.size());
    print("pattern_seconds", seconds([&] {
              const detail::EdgeRadiators radiators = detail::edge_radiators(g.mesh, g.mesh.edges.size());
              const std::vector<Eigen::Vector3d> directions = detail::cut_directions(config);
              for (std::size_t i = 0; i < g.ports.size(); ++i) {
                  detail::radiated_sums(radiators, solutions[i], directions, config.k0, sums[i]);
              }
          }));
    print("vector_isa", static_cast<double>(detail::widest_vector_isa()));

    for (std::size_t i = 0; i < g.ports.size(); ++i) {
        const std::string prefix = out_dir + "/port" + std::to_string(i);
        write_array(prefix + "_x.bin", solutions[i].data(), static_cast<std::size_t>(solutions[i].size()));
        write_array(prefix + "_sums.bin", sums[i].data(), sums[i].size());
    }
    return 0;
}
