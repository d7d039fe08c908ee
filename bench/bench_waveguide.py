"""End-to-end time of the WR-90 example on a structured box of about 100,000
tetrahedra: assembly, each port's solve with its iterations and residual, and
both S-parameter extractions, with the eigenmode result against the analytic
TE10 wave of the straight guide (the peer: S21 = -exp(-j beta L) for the two
ports' opposite field orientations, |S11| = 0).

Run through bench/run_waveguide.sh.
"""
import argparse
import cmath
import math
import pathlib
import subprocess
import sys
import time

import pykorvane as kv

HERE = pathlib.Path(__file__).resolve().parent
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


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--cells", type=int, nargs=3, default=[30, 14, 40], metavar=("NX", "NY", "NZ"),
                        help="cells along x, y, z (6 tetrahedra each)")
    args = parser.parse_args()
    path = HERE / "out" / ("wr90_box_%dx%dx%d.msh" % tuple(args.cells))
    if not path.exists():
        subprocess.run([sys.executable, str(HERE / "make_box_mesh.py"), str(path), "--cells",
                        *map(str, args.cells), "--size", str(A), str(B), str(LENGTH)], check=True)

    mesh, seconds = timed(kv.load_gmsh, str(path))
    print(f"mesh: {path.name}, {mesh.num_tets()} tetrahedra, {mesh.num_edges()} edges, read in {seconds:.2f} s")
    start = time.perf_counter()
    bc = kv.build_edge_pec(mesh, 4)
    ports = wave_ports(mesh)
    print(f"PEC walls and two TE10 wave ports: {time.perf_counter() - start:.2f} s "
          f"({len(ports[0].edges)} and {len(ports[1].edges)} port edges)")
    params = kv.MaxwellParams()
    params.omega = 2 * math.pi * FREQ

    _, assembly = timed(kv.assemble_maxwell, mesh, params, bc, ports, -1)
    print(f"assemble_maxwell: {assembly:.2f} s")
    for i in range(len(ports)):
        system = kv.assemble_maxwell(mesh, params, bc, ports, i)
        result, seconds = timed(kv.solve_linear, system.A, system.b)
        print(f"port {i + 1} solve (plain system): {seconds:.2f} s, {result.iters} iterations, "
              f"residual {result.residual:.2e}, converged {result.converged}")

    S_plain, plain = timed(kv.calculate_sparams, mesh, params, bc, ports)
    S_eig, eigen = timed(kv.calculate_sparams_eigenmode, mesh, params, bc, ports)
    print(f"calculate_sparams end to end: {plain:.2f} s (one assembly, {len(ports)} solves)")
    print(f"calculate_sparams_eigenmode end to end: {eigen:.2f} s (one assembly, {len(ports)} solves); "
          f"per port solve about {(eigen - assembly) / len(ports):.2f} s")

    beta = ports[0].mode.beta.real
    phase_error = math.degrees(math.remainder(cmath.phase(-S_eig[1, 0]) + beta * LENGTH, 2 * math.pi))
    print(f"eigenmode: |S11| {abs(S_eig[0, 0]):.4f}, |S21| {abs(S_eig[1, 0]):.4f}, "
          f"arg(-S21) + beta L = {phase_error:.2f} deg, |S12 - S21| {abs(S_eig[0, 1] - S_eig[1, 0]):.1e}")
    print(f"plain: |S11| {abs(S_plain[0, 0]):.4f}, |S21| {abs(S_plain[1, 0]):.4f} (real S: TE weights, see README)")
    print(f"ratio eigenmode end to end / assembly: {eigen / assembly:.1f}")


if __name__ == "__main__":
    main()
