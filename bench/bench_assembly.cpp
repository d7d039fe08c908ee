// Times assemble_maxwell and BiCGSTAB iterations of solve_linear on one
// mesh, prints "name value" lines, and writes the system matrix (CSC arrays)
// and the right-hand side for the Python peers.
// usage: korvane_bench_assembly MESH OUT_DIR ITERATIONS

#include "korvane/assembly.hpp"
#include "korvane/mesh.hpp"
#include "korvane/pec.hpp"
#include "korvane/solver.hpp"

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>

using namespace korvane;

namespace {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
double status_bytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) * 1024.0;
    }
    return 0.0;
}

// Resident memory with freed heap pages handed back first.
double resident_bytes() {
    malloc_trim(0);
    return status_bytes("VmRSS");
}

// Restarts the peak (VmHWM) from the current resident size.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

template <class Function>
double seconds(Function&& function) {
    const auto start = std::chrono::steady_clock::now();
    function();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class T>
void write_array(const std::string& path, const T* data, std::size_t count) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), sizeof(T) * count);
}

void print(const char* name, double value) { std::cout << name << " " << std::setprecision(17) << value << "\n"; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: korvane_bench_assembly MESH OUT_DIR ITERATIONS\n";
        return 2;
    }
    const std::string out = argv[2];
    const int iterations = std::stoi(argv[3]);

    const double baseline = resident_bytes();
    const Mesh mesh = load_gmsh_v2(argv[1]);
    const BC bc = build_edge_pec(mesh, 4);
    const double with_mesh = resident_bytes();

    MaxwellParams params;
    params.omega = 2.0 * 3.141592653589793 * 1e9;
    params.use_abc = true;
    MaxwellAssembly system;
    reset_peak();
    const double assembly_seconds = seconds([&] { system = assemble_maxwell(mesh, params, bc, {}, -1); });
    const double peak = status_bytes("VmHWM");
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
    const double first = seconds([&] { result = solve_linear(A, rhs, options); });
    const int first_iters = result.iters;
    options.max_iterations = 2 * iterations;
    const double second = seconds([&] { result = solve_linear(A, rhs, options); });
    print("solver_iters", result.iters - first_iters);
    print("solver_iteration_s", (second - first) / (result.iters - first_iters));

    write_array(out + "/A_indptr.bin", A.outerIndexPtr(), static_cast<std::size_t>(A.outerSize()) + 1);
    write_array(out + "/A_indices.bin", A.innerIndexPtr(), static_cast<std::size_t>(A.nonZeros()));
    write_array(out + "/A_data.bin", A.valuePtr(), static_cast<std::size_t>(A.nonZeros()));
    write_array(out + "/rhs.bin", rhs.data(), static_cast<std::size_t>(rhs.size()));
    return 0;
}
