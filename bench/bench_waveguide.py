"""The WR-90 eigenmode extraction at 10 GHz end to end, against scipy's
SuperLU on the same system, at about 1,000,000 tetrahedra, and the port
eigenvector, sparse against dense.

On structured 30 mm guides from make_box_mesh.py (PEC side walls, TE10 ports
on the end faces), through the C++ benchmark korvane_bench_waveguide (one
process per measurement, so that each peak resident size is its own):
- about 100,000 tetrahedra: assembly, analysis, factorisation, each port's
  solve and its true residual, the S-matrix against the analytic TE10 wave
  (|S11| = 0, |S21| = 1, S21 = -exp(-j beta L) for the ports' opposite field
  orientations), peak memory;
- the same system, exported once, factorised and solved by
  scipy.sparse.linalg.splu with the MMD_AT_PLUS_A ordering (faster and
  leaner than its default COLAMD here), peak memory;
- with --iterative, the same system solved per port by solve_linear
  (BiCGSTAB, 10,000 iterations), the extraction's path before the direct
  solver;
- about 1,000,000 tetrahedra end to end with its peak memory (skipped with
  --skip-million);
- compute_te_eigenvector at the TE10 cut-off on short guides of 4,464 free
  edges (against the dense solve of the same problem) and of 152,928.
Goals: at 100k at least 5x faster than SuperLU with no more memory and 30x
faster than the iterative path; 1M within 10 minutes in 24 GB; the port
eigenvector 100x faster than dense at 4,464 free edges and under 30 s at
150,000. Everything runs on one thread. Run through bench/run_waveguide.sh.
"""
import argparse
import cmath
import json
import math
import os
import pathlib
import resource
import subprocess
import sys
import time

# Single-threaded peers, as korvane is.
for name in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(name, "1")

import numpy as np  # noqa: E402

from bench_support import OUT, box_mesh_file, cpp_figures  # noqa: E402

A, B, LENGTH = 22.86e-3, 10.16e-3, 30e-3
FREQ = 10e9
C0 = 299792458.0
GUIDE_CELLS = (30, 14, 40)  # 100,800 tetrahedra, 0.76 x 0.73 x 0.75 mm cells
MILLION_CELLS = (65, 30, 86)  # 1,006,200 tetrahedra, 0.35 x 0.34 x 0.35 mm cells
# Short guides for the eigenvector: (cells, length); 4,464 and 152,928 free edges.
EIGEN_SMALL = ((14, 6, 8), 13.2e-3)
EIGEN_LARGE = ((50, 22, 20), 9.2e-3)


def box(cells, length):
    return box_mesh_file("wr90_box_%dx%dx%d.msh" % cells, cells, (A, B, length))


def figures(*args):
    """The figures of korvane_bench_waveguide run with args."""
    return cpp_figures("korvane_bench_waveguide", *args)


def s_matrix(fig):
    return np.array([[complex(fig[f"S{l}{i}_re"], fig[f"S{l}{i}_im"]) for i in (1, 2)] for l in (1, 2)])


def against_analytic(S):
    beta = math.sqrt((2 * math.pi * FREQ / C0) ** 2 - (math.pi / A) ** 2)
    phase_error = math.degrees(math.remainder(cmath.phase(-S[1, 0]) + beta * LENGTH, 2 * math.pi))
    energy = abs(S[0, 0]) ** 2 + abs(S[1, 0]) ** 2
    return (f"|S11| {abs(S[0, 0]):.1e}, |S21| {abs(S[1, 0]):.6f}, arg(-S21) + beta L {phase_error:.3f} deg, "
            f"|S11|^2 + |S21|^2 - 1 {energy - 1:.1e}, |S12 - S21| {abs(S[0, 1] - S[1, 0]):.1e}")


def report_extraction(name, fig):
    print(f"{name}: {fig['edges']:.0f} unknowns, {fig['nonzeros']:.0f} stored entries")
    print(f"  end to end {fig['end_to_end_seconds']:.1f} s: assembly {fig['assembly_seconds']:.2f} s, "
          f"analysis {fig['analysis_seconds']:.2f} s, factorisation {fig['factorisation_seconds']:.1f} s "
          f"({'out of core' if fig['out_of_core'] else 'in core'}, estimate {fig['in_core_estimate_mib']:.0f} MiB, "
          f"{'symmetric' if fig['symmetric'] else 'general'} mode)")
    for i in (1, 2):
        print(f"  port {i} solve {fig[f'port{i}_solve_seconds']:.2f} s, residual {fig[f'port{i}_residual']:.1e}")
    print(f"  peak memory {fig['peak_rss_mib']:.0f} MiB ({fig['rss_before_factorisation_mib']:.0f} MiB before "
          f"the factorisation)")
    print(f"  {against_analytic(s_matrix(fig))}")


def superlu_child(folder):
    """Runs in its own process: SuperLU on the exported system; prints JSON."""
    import scipy.sparse as sp
    import scipy.sparse.linalg as spla

    indptr = np.fromfile(folder / "A_indptr.bin", np.int32)
    n = len(indptr) - 1
    matrix = sp.csc_matrix((np.fromfile(folder / "A_data.bin", np.complex128),
                            np.fromfile(folder / "A_indices.bin", np.int32), indptr), shape=(n, n))
    matrix.eliminate_zeros()  # as korvane hands its factorisation only the non-zero entries
    rhs = np.fromfile(folder / "rhs.bin", np.complex128).reshape((n, -1), order="F")
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    start = time.perf_counter()
    lu = spla.splu(matrix, permc_spec="MMD_AT_PLUS_A")
    result = {"factorisation_seconds": time.perf_counter() - start, "solve_seconds": [], "residuals": []}
    for column in rhs.T:
        start = time.perf_counter()
        x = lu.solve(column)
        result["solve_seconds"].append(time.perf_counter() - start)
        result["residuals"].append(float(np.linalg.norm(column - matrix @ x) / np.linalg.norm(column)))
    result["rss_before_mib"] = before
    result["peak_rss_mib"] = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print(json.dumps(result))


def superlu(mesh):
    folder = OUT / (mesh.stem + "_system")
    if not (folder / "rhs.bin").exists():
        folder.mkdir(parents=True, exist_ok=True)
        figures("export", mesh, FREQ, folder)
    done = subprocess.run([sys.executable, __file__, "--superlu-child", str(folder)], check=True,
                          capture_output=True, text=True)
    return json.loads(done.stdout)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--iterative", action="store_true", help="also solve the 100k system iteratively (8 minutes)")
    parser.add_argument("--skip-million", action="store_true", help="leave out the 1,000,000-tetrahedra guide")
    parser.add_argument("--superlu-child", type=pathlib.Path, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.superlu_child:
        superlu_child(args.superlu_child)
        return

    mesh = box(GUIDE_CELLS, LENGTH)
    direct = figures("extract", mesh, FREQ)
    report_extraction(f"eigenmode extraction, {mesh.name}", direct)
    solver_seconds = direct["end_to_end_seconds"] - direct["assembly_seconds"]

    peer = superlu(mesh)
    peer_seconds = peer["factorisation_seconds"] + sum(peer["solve_seconds"])
    print(f"SuperLU (scipy splu, MMD_AT_PLUS_A) on the same system: factorisation "
          f"{peer['factorisation_seconds']:.1f} s, solves " + ", ".join(f"{s:.2f} s" for s in peer["solve_seconds"]) +
          ", residuals " + ", ".join(f"{r:.1e}" for r in peer["residuals"]) +
          f", peak memory {peer['peak_rss_mib']:.0f} MiB ({peer['rss_before_mib']:.0f} MiB before)")
    print(f"  factorisation and solves: korvane {solver_seconds:.1f} s, SuperLU {peer_seconds:.1f} s: "
          f"{peer_seconds / solver_seconds:.1f}x (goal 5x); peak memory {direct['peak_rss_mib']:.0f} MiB against "
          f"{peer['peak_rss_mib']:.0f} MiB: {peer['peak_rss_mib'] / direct['peak_rss_mib']:.1f}x less (goal: no more)")

    if args.iterative:
        slow = figures("iterative", mesh, FREQ)
        seconds = slow["assembly_seconds"] + slow["port1_solve_seconds"] + slow["port2_solve_seconds"]
        for i in (1, 2):
            print(f"  iterative port {i}: {slow[f'port{i}_solve_seconds']:.0f} s, "
                  f"{slow[f'port{i}_iterations']:.0f} iterations, residual {slow[f'port{i}_residual']:.1e}, "
                  f"converged {bool(slow[f'port{i}_converged'])}")
        print(f"  iterative end to end {seconds:.0f} s against {direct['end_to_end_seconds']:.1f} s: "
              f"{seconds / direct['end_to_end_seconds']:.0f}x (goal 30x); {against_analytic(s_matrix(slow))}")

    if not args.skip_million:
        million = box(MILLION_CELLS, LENGTH)
        big = figures("extract", million, FREQ)
        report_extraction(f"eigenmode extraction, {million.name}", big)
        print(f"  {big['end_to_end_seconds'] / 60:.1f} min (goal: within 10 min), peak "
              f"{big['peak_rss_mib'] / 1024:.1f} GiB (goal: within 24 GB)")

    small = figures("eigenvector", box(*EIGEN_SMALL), "dense")
    print(f"compute_te_eigenvector at {small['free_edges']:.0f} free edges: sparse {small['sparse_seconds']:.2f} s, "
          f"dense {small['dense_seconds']:.0f} s ({small['dense_peak_rss_mib']:.0f} MiB): "
          f"{small['dense_seconds'] / small['sparse_seconds']:.0f}x (goal 100x), ||overlap| - 1| {abs(1 - small['overlap']):.1e}")
    large = figures("eigenvector", box(*EIGEN_LARGE))
    print(f"compute_te_eigenvector at {large['free_edges']:.0f} free edges: sparse {large['sparse_seconds']:.1f} s "
          f"(goal under 30 s), eigenvalue {large['sparse_eigenvalue']:.1f} against (pi/a)^2 = {(math.pi / A) ** 2:.1f}, "
          f"peak {large['sparse_peak_rss_mib']:.0f} MiB")


if __name__ == "__main__":
    main()
