// Embedded element patterns of a WR-90 guide, step by step with the
// library's own pieces: compute_embedded_patterns end to end, then the
// assembly, the factorisation, each port's solve and the pattern
// evaluation (edge geometry once, both cuts for every port) on their own.
// Prints "name value" lines; writes each port's edge values and both cuts'
// complex sums as raw complex128 files port<i>_x.bin and port<i>_sums.bin
// into OUT_DIR, for the NumPy peer.
// usage: korvane_bench_embedded_patterns MESH FREQ_HZ NUM_THETA OUT_DIR

#include "korvane/assembly.hpp"
#include "korvane/constants.hpp"
#include "korvane/embedded_pattern.hpp"
#include "korvane/pec.hpp"
#include "korvane/port_modes.hpp"
#include "korvane/wave_port.hpp"

#include "analysis/edge_radiation.hpp"
#include "core/port_terms.hpp"
#include "core/sparse_direct.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

using namespace korvane;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class Scalar>
void write_raw(const std::string& path, const Scalar* data, std::size_t count) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), sizeof(Scalar) * count);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: korvane_bench_embedded_patterns MESH FREQ_HZ NUM_THETA OUT_DIR\n";
        return 2;
    }
    const Mesh mesh = load_gmsh_v2(argv[1]);
    const double freq = std::atof(argv[2]);
    const int num_theta = std::atoi(argv[3]);
    const std::string out_dir = argv[4];
    const BC bc = build_edge_pec(mesh, 4);
    const RectWaveguidePort guide{22.86e-3, 10.16e-3};
    std::vector<WavePort> ports;
    for (const std::int32_t tag : {2, 3}) {
        const PortSurfaceMesh surface = extract_surface_mesh(mesh, tag);
        PortMode mode = solve_te10_mode(guide, freq);
        populate_te10_field(surface, guide, mode);
        ports.push_back(build_wave_port(mesh, surface, mode));
    }
    MaxwellParams params;
    params.omega = 2.0 * kPi * freq;
    ArrayPatternConfig config;
    for (int k = 0; k < num_theta; ++k) config.theta_rad.push_back(k * kPi / (num_theta - 1));
    config.k0 = params.omega / kSpeedOfLight;

    auto start = std::chrono::steady_clock::now();
    const std::vector<EmbeddedPattern> patterns = compute_embedded_patterns(mesh, params, bc, ports, config);
    std::cout << "end_to_end_seconds " << seconds_since(start) << "\nedges " << mesh.edges.size() << "\nports "
              << ports.size() << "\n";

    start = std::chrono::steady_clock::now();
    const SpMatC A = assemble_maxwell(mesh, params, bc, ports, -1).A;
    std::cout << "assembly_seconds " << seconds_since(start) << "\n";
    start = std::chrono::steady_clock::now();
    const detail::ComplexDirectSolver solver(A);
    std::cout << "factorisation_seconds " << seconds_since(start) << "\n";
    std::vector<VecC> solutions;
    start = std::chrono::steady_clock::now();
    for (const WavePort& port : ports) solutions.push_back(solver.solve(detail::port_excitation(A.rows(), bc, port)));
    std::cout << "solve_seconds " << seconds_since(start) << "\n";

    // What compute_embedded_patterns does after the solves.
    start = std::chrono::steady_clock::now();
    const detail::EdgeRadiators radiators = detail::edge_radiators(mesh, mesh.edges.size());
    std::vector<Eigen::Vector3d> directions;
    for (const double phi : {config.phi_e_plane, config.phi_h_plane}) {
        for (const double theta : config.theta_rad) directions.push_back(detail::direction(theta, phi));
    }
    std::vector<std::vector<std::complex<double>>> sums(ports.size());
    for (std::size_t i = 0; i < ports.size(); ++i) {
        detail::radiated_sums(radiators, solutions[i], directions, config.k0, sums[i]);
    }
    std::cout << "pattern_seconds " << seconds_since(start) << "\nvector_isa "
              << static_cast<int>(detail::widest_vector_isa()) << "\n";

    for (std::size_t i = 0; i < ports.size(); ++i) {
        const std::string prefix = out_dir + "/port" + std::to_string(i);
        write_raw(prefix + "_x.bin", solutions[i].data(), static_cast<std::size_t>(solutions[i].size()));
        write_raw(prefix + "_sums.bin", sums[i].data(), sums[i].size());
        std::cout << "port" << i << "_cut_points " << patterns[i].pattern_phi0.size() + patterns[i].pattern_phi90.size()
                  << "\n";
    }
    return 0;
}
