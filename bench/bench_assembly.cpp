// Times assemble_maxwell and BiCGSTAB iterations of solve_linear on one
// mesh (each the best of REPEATS, default 1; the peak memory that of the
// first assembly), prints "name value" lines, and writes the system matrix
// (CSC arrays) and the right-hand side for the Python peers.
// usage: korvane_bench_assembly MESH OUT_DIR ITERATIONS [REPEATS]

#include "korvane/assembly.hpp"
#include "korvane/constants.hpp"
#include "korvane/mesh.hpp"
#include "korvane/pec.hpp"
#include "korvane/solver.hpp"

#include "bench_support.hpp"

#include <algorithm>
#include <complex>
#include <iostream>
#include <string>

using namespace korvane;
using namespace korvane::bench;

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::cerr << "usage: korvane_bench_assembly MESH OUT_DIR ITERATIONS [REPEATS]\n";
        return 2;
    }
    const std::string out = argv[2];
    const int iterations = std::stoi(argv[3]);
    const int repeats = argc == 5 ? std::stoi(argv[4]) : 1;

    const double baseline = resident_bytes();
    const Mesh mesh = load_gmsh_v2(argv[1]);
    const BC bc = build_edge_pec(mesh, 4);
    const double with_mesh = resident_bytes();

    MaxwellParams params;
    params.omega = 2.0 * kPi * 1e9;
    params.use_abc = true;
    MaxwellAssembly system;
    reset_peak();
    const auto assemble = [&] { system = assemble_maxwell(mesh, params, bc, {}, -1); };
    double assembly_seconds = seconds(assemble);
    const double peak = status_bytes("VmHWM");
    for (int r = 1; r < repeats; ++r) assembly_seconds = std::min(assembly_seconds, seconds(assemble));
    const SpMatC& A = system.A;
    const double matrix_bytes = A.nonZeros() * (sizeof(std::complex<double>) + sizeof(int)) +
                                (A.outerSize() + 1) * sizeof(int) + system.b.size() * sizeof(std::complex<double>);

    print("tets", static_cast<double>(mesh.tets.size()));
    print("edges", static_cast<double>(mesh.edges.size()));
    print("nnz", static_cast<double>(A.nonZeros()));
    print("assembly_s", assembly_seconds);
    print("mesh_bytes", with_mesh - baseline);
    print("matrix_bytes", matrix_bytes);
    print("peak_bytes", peak - baseline);

    // One iteration: the difference of 2k and k iterations after a warm-up
    // solve, so set-up cancels.
    const VecC rhs = VecC::Ones(A.rows());
    SolveOptions options;
    options.tolerance = 0.0;
    options.max_iterations = iterations;
    SolveResult result = solve_linear(A, rhs, options);
    double iteration_seconds = 1e300;
    int counted = 0;
    for (int r = 0; r < repeats; ++r) {
        options.max_iterations = iterations;
        const double first = seconds([&] { result = solve_linear(A, rhs, options); });
        const int first_iters = result.iters;
        options.max_iterations = 2 * iterations;
        const double second = seconds([&] { result = solve_linear(A, rhs, options); });
        counted = result.iters - first_iters;
        iteration_seconds = std::min(iteration_seconds, (second - first) / counted);
    }
    print("solver_iters", counted);
    print("solver_iteration_s", iteration_seconds);

    write_array(out + "/A_indptr.bin", A.outerIndexPtr(), static_cast<std::size_t>(A.outerSize()) + 1);
    write_array(out + "/A_indices.bin", A.innerIndexPtr(), static_cast<std::size_t>(A.nonZeros()));
    write_array(out + "/A_data.bin", A.valuePtr(), static_cast<std::size_t>(A.nonZeros()));
    write_array(out + "/rhs.bin", rhs.data(), static_cast<std::size_t>(rhs.size()));
    return 0;
}
