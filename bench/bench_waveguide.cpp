// Per-port solves of the eigenmode S-parameter system of a WR-90 guide:
// the assembly without ports plus j gamma on every free port edge, solved
// for each port's unit port vector, as calculate_sparams_eigenmode does.
// Prints "name value" lines.
// usage: korvane_bench_waveguide MESH FREQ_HZ

#include "korvane/assembly.hpp"
#include "korvane/constants.hpp"
#include "korvane/mesh.hpp"
#include "korvane/pec.hpp"
#include "korvane/port_modes.hpp"
#include "korvane/solver.hpp"
#include "korvane/wave_port.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

using namespace korvane;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: korvane_bench_waveguide MESH FREQ_HZ\n";
        return 2;
    }
    const Mesh mesh = load_gmsh_v2(argv[1]);
    const double freq = std::atof(argv[2]);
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
    params.omega = 2.0 * 3.141592653589793 * freq;

    auto start = std::chrono::steady_clock::now();
    SpMatC A = assemble_maxwell(mesh, params, bc, {}, -1).A;
    const double k0 = params.omega / kSpeedOfLight;
    const std::complex<double> j_gamma(
        0.0, params.port_abc_scale * std::sqrt(k0 * k0 - ports[0].mode.kc * ports[0].mode.kc));
    std::vector<VecC> port_vectors;
    for (const WavePort& port : ports) {
        VecC e = VecC::Zero(A.rows());
        for (std::size_t k = 0; k < port.edges.size(); ++k) {
            if (bc.dirichlet_edges.count(port.edges[k])) continue;
            A.coeffRef(port.edges[k], port.edges[k]) += j_gamma;
            e[port.edges[k]] = port.weights[k];
        }
        port_vectors.push_back(e / e.norm());
    }
    A.makeCompressed();
    std::cout << "edges " << A.rows() << "\nnonzeros " << A.nonZeros() << "\nassembly_seconds "
              << seconds_since(start) << "\n";

    for (std::size_t i = 0; i < ports.size(); ++i) {
        start = std::chrono::steady_clock::now();
        const SolveResult result = solve_linear(A, 2.0 * j_gamma * port_vectors[i]);
        const double seconds = seconds_since(start);
        std::cout << "port" << i + 1 << "_seconds " << seconds << "\nport" << i + 1 << "_iterations "
                  << result.iters << "\nport" << i + 1 << "_residual " << result.residual << "\nport" << i + 1
                  << "_converged " << result.converged << "\n";
    }
    return 0;
}
