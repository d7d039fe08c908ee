// The eigenmode S-parameter extraction of a WR-90 guide, step by step with
// the library's own system: assembly with the port loading, each port's
// solve with its iterations and residual, the S-matrix. Prints "name value"
// lines.
// usage: korvane_bench_waveguide MESH FREQ_HZ

#include "korvane/constants.hpp"
#include "korvane/mesh.hpp"
#include "korvane/pec.hpp"
#include "korvane/port_modes.hpp"
#include "korvane/solver.hpp"
#include "korvane/wave_port.hpp"

#include "core/eigenmode_system.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iomanip>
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
    params.omega = 2.0 * kPi * freq;

    const auto total_start = std::chrono::steady_clock::now();
    auto start = total_start;
    const detail::EigenmodeSystem system = detail::build_eigenmode_system(mesh, params, bc, ports);
    std::cout << "edges " << system.A.rows() << "\nnonzeros " << system.A.nonZeros() << "\nassembly_seconds "
              << seconds_since(start) << "\n";

    const std::size_t n = ports.size();
    MatC S(n, n);
    for (std::size_t i = 0; i < n; ++i) {
        start = std::chrono::steady_clock::now();
        const SolveResult result = solve_linear(system.A, detail::eigenmode_excitation(system, i));
        const double seconds = seconds_since(start);
        for (std::size_t l = 0; l < n; ++l) S(l, i) = detail::dot(system.port_vectors[l], result.x) - (l == i ? 1.0 : 0.0);
        std::cout << "port" << i + 1 << "_seconds " << seconds << "\nport" << i + 1 << "_iterations "
                  << result.iters << "\nport" << i + 1 << "_residual " << result.residual << "\nport" << i + 1
                  << "_converged " << result.converged << "\n";
    }
    std::cout << "end_to_end_seconds " << seconds_since(total_start) << "\n" << std::setprecision(17);
    for (std::size_t l = 0; l < n; ++l) {
        for (std::size_t i = 0; i < n; ++i) {
            std::cout << "S" << l + 1 << i + 1 << " " << S(l, i).real() << " " << S(l, i).imag() << "\n";
        }
    }
    return 0;
}
