// The eigenmode S-parameter extraction of a WR-90 guide, step by step with
// the library's own system and direct solver, and the port eigenvector,
// sparse against dense. Prints "name value" lines.
//
// usage: korvane_bench_waveguide extract MESH FREQ_HZ
//          assembly, analysis, factorisation, each port's solve and residual,
//          the S-matrix, resident memory before the factorisation and at peak
//        korvane_bench_waveguide iterative MESH FREQ_HZ
//          the same system solved per port by solve_linear (default options)
//        korvane_bench_waveguide export MESH FREQ_HZ OUT_DIR
//          writes the system (CSC arrays) and the two right-hand sides
//        korvane_bench_waveguide eigenvector MESH [dense]
//          compute_te_eigenvector at the TE10 cut-off; with "dense" also the
//          dense solve of the same problem and the overlap of the two

#include "korvane/constants.hpp"
#include "korvane/mesh.hpp"
#include "korvane/pec.hpp"
#include "korvane/port_eigenvector.hpp"
#include "korvane/port_modes.hpp"
#include "korvane/solver.hpp"
#include "korvane/wave_port.hpp"

#include "bench_support.hpp"
#include "core/edge_eigenproblem.hpp"
#include "core/eigenmode_system.hpp"
#include "core/sparse_direct.hpp"
#include "../tests/cpp/guide_fixture.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

using namespace korvane;
using namespace korvane::bench;
using korvane::testing_support::Guide;
using korvane::testing_support::kWr90Width;
using korvane::testing_support::wr90_guide;

namespace {

// Divisor that turns the byte counts of resident_bytes and status_bytes into the MiB printed on
// the *_mib lines.
constexpr double kMiB = 1024.0 * 1024.0;

// The guide of a make_box_mesh.py file at `path`, driven at freq (Hz): PEC
// side walls (tag 4), TE10 ports on the end faces (tags 2 and 3).
Guide load_guide(const std::string& path, double freq) {
    return wr90_guide(load_gmsh_v2(path), {4}, {2, 3}, freq);
}

// The eigenmode ports are computed inside the timed lambda, so assembly_seconds covers the port
// modes as well as the system; "edges" is the row count of A, the number of unknowns. extract,
// iterative and export_system all begin here.
detail::EigenmodeSystem build_system(const Guide& g) {
    detail::EigenmodeSystem system;
    print("assembly_seconds", seconds([&] {
        system = detail::build_eigenmode_system(g.mesh, g.params, g.bc, g.ports,
                                                detail::eigenmode_ports(g.mesh, g.params, g.bc, g.ports));
    }));
    print("edges", static_cast<double>(system.A.rows()));
    print("nonzeros", static_cast<double>(system.A.nonZeros()));
    return system;
}

// l is the output port and i the driven one, both from 0, while the printed name is 1-based: l =
// 0, i = 1 prints S12_re and S12_im.
void print_s_entry(const detail::EigenmodeSystem& system, std::size_t l, std::size_t i, const VecC& x) {
    const std::complex<double> s = detail::eigenmode_s_entry(system, l, i, x);
    const std::string name = "S" + std::to_string(l + 1) + std::to_string(i + 1);
    print(name + "_re", s.real());
    print(name + "_im", s.imag());
}

void extract(const Guide& g) {
    // Taken before the system is built, so start_rss_mib shows what the loaded guide already
    // holds.
    const double start = resident_bytes();
    const auto begin = std::chrono::steady_clock::now();
    const detail::EigenmodeSystem system = build_system(g);
    // Measured after assembly and before the solver exists, so the difference from start_rss_mib
    // is the memory of the assembled system.
    print("rss_before_factorisation_mib", resident_bytes() / kMiB);
    std::optional<detail::ComplexDirectSolver> solver;
    // Constructing the solver from A factorises it; figures() then reports the analysis and
    // factorisation times and memory estimates that the solver recorded itself.
    solver.emplace(system.A);
    const detail::FactorisationFigures& figures = solver->figures();
    print("analysis_seconds", figures.analysis_seconds);
    print("factorisation_seconds", figures.factorisation_seconds);
    print("in_core_estimate_mib", figures.in_core_estimate_mb);
    print("out_of_core", figures.out_of_core);
    print("symmetric", figures.symmetric);
    // Each pass excites port i, solves once against the stored factorisation, and prints column i
    // of S, one entry for every output port l.
    for (std::size_t i = 0; i < g.ports.size(); ++i) {
        const VecC b = detail::eigenmode_excitation(system, i);
        VecC x;
        const double solve_seconds = seconds([&] { x = solver->solve(b); });
        const std::string port = "port" + std::to_string(i + 1);
        print(port + "_solve_seconds", solve_seconds);
        print(port + "_residual", detail::relative_residual<std::complex<double>>(system.A, b, x));
        for (std::size_t l = 0; l < g.ports.size(); ++l) print_s_entry(system, l, i, x);
    }
    // Counted from begin, so this spans assembly, factorisation, every solve and the printing in
    // between.
    print("end_to_end_seconds", std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    print("start_rss_mib", start / kMiB);
    // VmHWM is not reset in extract, so the peak covers the whole process, including the mesh load
    // done before extract is called.
    print("peak_rss_mib", status_bytes("VmHWM") / kMiB);
}

void iterative(const Guide& g) {
    const detail::EigenmodeSystem system = build_system(g);
    for (std::size_t i = 0; i < g.ports.size(); ++i) {
        SolveResult result;
        const double solve_seconds =
            seconds([&] { result = solve_linear(system.A, detail::eigenmode_excitation(system, i)); });
        const std::string port = "port" + std::to_string(i + 1);
        print(port + "_solve_seconds", solve_seconds);
        print(port + "_iterations", result.iters);
        print(port + "_residual", result.residual);
        print(port + "_converged", result.converged);
        // The S entries use result.x whether or not the solver converged; the converged line shows
        // which case applies.
        for (std::size_t l = 0; l < g.ports.size(); ++l) print_s_entry(system, l, i, result.x);
    }
}

void export_system(const Guide& g, const std::string& out) {
    detail::EigenmodeSystem system = build_system(g);
    SpMatC& A = system.A;
    // Compressing removes the free space Eigen can leave between columns, so the outer, inner and
    // value arrays are contiguous and write_array can read exactly nonZeros entries from each
    // pointer.
    A.makeCompressed();
    // MatC is column-major, so rhs.bin holds the whole right-hand side of the first port followed
    // by that of the second.
    MatC rhs(A.rows(), static_cast<Eigen::Index>(g.ports.size()));
    for (std::size_t i = 0; i < g.ports.size(); ++i) rhs.col(i) = detail::eigenmode_excitation(system, i);
    write_array(out + "/A_indptr.bin", A.outerIndexPtr(), static_cast<std::size_t>(A.outerSize()) + 1);
    write_array(out + "/A_indices.bin", A.innerIndexPtr(), static_cast<std::size_t>(A.nonZeros()));
    write_array(out + "/A_data.bin", A.valuePtr(), static_cast<std::size_t>(A.nonZeros()));
    write_array(out + "/rhs.bin", rhs.data(), static_cast<std::size_t>(rhs.size()));
}

void eigenvector(const std::string& path, bool with_dense) {
    const Mesh mesh = load_gmsh_v2(path);
    const std::unordered_set<std::int32_t> pec = build_edge_pec(mesh, 4).dirichlet_edges;
    // The squared TE10 cut-off wavenumber (π/a)² of a guide of width kWr90Width.
    const double target = (kPi / kWr90Width) * (kPi / kWr90Width);
    Eigen::VectorXd sparse;
    print("sparse_seconds", seconds([&] { sparse = compute_te_eigenvector(mesh, pec, target); }));
    const detail::EdgeEigenproblem problem = detail::assemble_edge_eigenproblem(mesh, pec);
    print("free_edges", static_cast<double>(problem.K.rows()));
    Eigen::VectorXd free_sparse(problem.K.rows());
    // Gathers the per-edge sparse result into K's numbering of free edges; edges whose free_number
    // is negative (the PEC edges) are skipped.
    for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
        if (problem.free_number[e] >= 0) free_sparse[problem.free_number[e]] = sparse[static_cast<Eigen::Index>(e)];
    }
    print("sparse_eigenvalue", free_sparse.dot(problem.K * free_sparse));  // M-normalised
    print("sparse_peak_rss_mib", status_bytes("VmHWM") / kMiB);
    if (!with_dense) return;
    // Restarting the peak here makes dense_peak_rss_mib reflect the dense solve alone, while
    // sparse_peak_rss_mib above covers everything before it.
    reset_peak();
    std::optional<Eigen::VectorXd> dense;
    print("dense_seconds", seconds([&] { dense = detail::dense_nearest_eigenvector(problem, target); }));
    print("dense_peak_rss_mib", status_bytes("VmHWM") / kMiB);
    // |xᵀ M d| of the two vectors; it is printed only when the dense solve returned a vector.
    if (dense) print("overlap", std::abs(free_sparse.dot(problem.M * *dense)));
}

}  // namespace

int main(int argc, char** argv) {
    // args drops the program name; the mode word and the argument count together select a branch,
    // and any other combination prints the usage and returns 2.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "extract") {
        extract(load_guide(args[1], std::atof(args[2].c_str())));
    } else if (args.size() == 3 && args[0] == "iterative") {
        iterative(load_guide(args[1], std::atof(args[2].c_str())));
    } else if (args.size() == 4 && args[0] == "export") {
        export_system(load_guide(args[1], std::atof(args[2].c_str())), args[3]);
    } else if ((args.size() == 2 || (args.size() == 3 && args[2] == "dense")) && args[0] == "eigenvector") {
        eigenvector(args[1], args.size() == 3);
    } else {
        std::cerr << "usage: korvane_bench_waveguide extract|iterative MESH FREQ_HZ\n"
                     "       korvane_bench_waveguide export MESH FREQ_HZ OUT_DIR\n"
                     "       korvane_bench_waveguide eigenvector MESH [dense]\n";
        return 2;
    }
    return 0;
}
