"""End-to-end time of the WR-90 example on a structured box of about 100,000
tetrahedra (30 mm of guide, 0.76 x 0.73 x 0.75 mm cells): assembly, each
port's solve with its iterations and residual, and the S-parameter
extraction, whose result is set against the analytic TE10 wave of the
straight guide (the peer: |S11| = 0, |S21| = 1, S21 = -exp(-j beta L) for the
two ports' opposite field orientations).

The eigenmode extraction runs once, step by step, in the C++ benchmark
korvane_bench_waveguide on the library's own system (Python cannot see the
per-port solves inside calculate_sparams_eigenmode); the plain system's solve
is timed from Python. Every solve uses the
default options (BiCGSTAB, tolerance 1e-10, at most 10000 iterations). Run
through bench/run_waveguide.sh; --plain adds calculate_sparams end to end.
"""
import argparse
import cmath
import math
import os
import pathlib
import subprocess
import sys
import time

import numpy as np

import pykorvane as kv

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
EXECUTABLE = pathlib.Path(os.environ.get("KORVANE_BUILD_DIR", ROOT / "build")) / "bench" / "korvane_bench_waveguide"
A, B, LENGTH = 22.86e-3, 10.16e-3, 30e-3
FREQ = 10e9


def timed(call, *args):
    start = time.perf_counter()
    result = call(*args)
    return result, time.perf_counter() - start


def wave_ports(mesh):
    rect = kv.RectWaveguidePort(A, B)
    ports = []
    for tag in (2, 3):
        surface = kv.extract_surface_mesh(mesh, tag)
        mode = kv.solve_te10_mode(rect, FREQ)
        kv.populate_te10_field(surface, rect, mode)
        ports.append(kv.build_wave_port(mesh, surface, mode))
    return ports


def eigenmode_extraction(path):
    """The C++ benchmark's figures by name, and its S-matrix."""
    out = subprocess.run([str(EXECUTABLE), str(path), str(FREQ)], check=True, capture_output=True, text=True).stdout
    figures = dict(line.split(" ", 1) for line in out.splitlines())
    S = [[complex(*map(float, figures[f"S{l}{i}"].split())) for i in (1, 2)] for l in (1, 2)]
    return figures, np.array(S)


def report_against_analytic(name, S, beta):
    phase_error = math.degrees(math.remainder(cmath.phase(-S[1, 0]) + beta * LENGTH, 2 * math.pi))
    print(f"{name}: |S11| {abs(S[0, 0]):.4f}, |S21| {abs(S[1, 0]):.4f}, arg(-S21) + beta L {phase_error:.2f} deg, "
          f"|S12 - S21| {abs(S[0, 1] - S[1, 0]):.1e}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cells", type=int, nargs=3, default=[30, 14, 40], metavar=("NX", "NY", "NZ"),
                        help="cells along x, y, z (6 tetrahedra each)")
    parser.add_argument("--plain", action="store_true", help="also time calculate_sparams end to end")
    args = parser.parse_args()
    path = HERE / "out" / ("wr90_box_%dx%dx%d.msh" % tuple(args.cells))
    if not path.exists():
        subprocess.run([sys.executable, str(HERE / "make_box_mesh.py"), str(path), "--cells",
                        *map(str, args.cells), "--size", str(A), str(B), str(LENGTH)], check=True)

    mesh, seconds = timed(kv.load_gmsh, str(path))
    print(f"mesh: {path.name}, {mesh.num_tets()} tetrahedra, {mesh.num_edges()} edges, read in {seconds:.2f} s")
    bc = kv.build_edge_pec(mesh, 4)
    ports = wave_ports(mesh)
    params = kv.MaxwellParams()
    params.omega = 2 * math.pi * FREQ
    beta = ports[0].mode.beta.real

    _, assembly = timed(kv.assemble_maxwell, mesh, params, bc, [], -1)
    print(f"assemble_maxwell from Python: {assembly:.2f} s")
    solves, S_eig = eigenmode_extraction(path)
    print(f"eigenmode extraction end to end: {float(solves['end_to_end_seconds']):.1f} s "
          f"(one assembly, {len(ports)} solves)")
    print(f"eigenmode system: {solves['edges']} unknowns, {solves['nonzeros']} stored entries, "
          f"assembled with its port loading in {float(solves['assembly_seconds']):.2f} s")
    for i in (1, 2):
        print(f"  port {i} solve: {float(solves[f'port{i}_seconds']):.1f} s, {solves[f'port{i}_iterations']} "
              f"iterations, residual {float(solves[f'port{i}_residual']):.2e}, "
              f"converged {solves[f'port{i}_converged'] == '1'}")
    report_against_analytic("eigenmode S", S_eig, beta)

    system = kv.assemble_maxwell(mesh, params, bc, ports, 0)
    result, seconds = timed(kv.solve_linear, system.A, system.b)
    print(f"plain system, port 1 solve: {seconds:.1f} s, {result.iters} iterations, "
          f"residual {result.residual:.2e}, converged {result.converged}")
    if args.plain:
        S_plain, plain = timed(kv.calculate_sparams, mesh, params, bc, ports)
        print(f"calculate_sparams end to end: {plain:.1f} s")
        report_against_analytic("plain S (real for TE weights, see README)", S_plain, beta)


if __name__ == "__main__":
    main()
