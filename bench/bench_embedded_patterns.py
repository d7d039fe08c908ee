"""Embedded element patterns of a WR-90 guide of about 100,000 tetrahedra
(30 mm, 30 x 14 x 40 cells, two TE10 ports at 10 GHz): both cuts over 181
angles for every port.

Prints compute_embedded_patterns end to end and its steps as the C++
benchmark korvane_bench_embedded_patterns times them (one assembly, one
factorisation, the ports' solves, the pattern evaluation), and the pattern
evaluation against the peer: NumPy evaluating the same edge sum
F(r) = sum_i x_i |r x t_i| exp(+j k0 r.m_i) on the same solved edge values,
vectorised over the edges and blocks of angles (edge geometry from the mesh
nodes once, then every port), on one BLAS thread. The goal: the module's
pattern evaluation at least 3x faster than NumPy's.
Run through bench/run_embedded_patterns.sh.
"""
import os

os.environ["OPENBLAS_NUM_THREADS"] = "1"  # before NumPy loads its BLAS

import argparse
import math
import tempfile
import time

import numpy as np

import pykorvane as kv
from bench_support import box_mesh_file, cpp_figures

A, B, LENGTH = 22.86e-3, 10.16e-3, 30e-3
FREQ = 10e9
C0 = 299792458.0
ISA_NAMES = {0: "portable (SSE2)", 1: "AVX2", 2: "AVX-512"}
ANGLE_BLOCK = 8


def cut_directions(thetas):
    """Unit vectors of the phi = 0 cut, then of the phi = 90 degree cut."""
    return np.concatenate([
        np.column_stack([np.sin(thetas) * math.cos(phi), np.sin(thetas) * math.sin(phi), np.cos(thetas)])
        for phi in (0.0, math.pi / 2)
    ])


def edge_geometry(xyz, node_index, edges):
    """Midpoints and unit tangents (zero for a zero-length edge) of the edges."""
    p0, p1 = xyz[node_index[edges[:, 0]]], xyz[node_index[edges[:, 1]]]
    d = p1 - p0
    length = np.linalg.norm(d, axis=1)
    tangents = np.divide(d, length[:, None], out=np.zeros_like(d), where=length[:, None] > 0)
    return (p0 + p1) * 0.5, tangents


def numpy_edge_sums(midpoints, tangents, x, directions, k0):
    """The edge sum for every direction, blocks of ANGLE_BLOCK angles at a time."""
    sums = np.empty(len(directions), dtype=complex)
    tx, ty, tz = tangents.T
    for first in range(0, len(directions), ANGLE_BLOCK):
        r = directions[first:first + ANGLE_BLOCK]
        phase = k0 * (r @ midpoints.T)
        cx = np.outer(r[:, 1], tz) - np.outer(r[:, 2], ty)
        cy = np.outer(r[:, 2], tx) - np.outer(r[:, 0], tz)
        cz = np.outer(r[:, 0], ty) - np.outer(r[:, 1], tx)
        weight = np.sqrt(cx * cx + cy * cy + cz * cz)
        c, s = weight * np.cos(phase), weight * np.sin(phase)
        sums[first:first + ANGLE_BLOCK] = (c @ x.real - s @ x.imag) + 1j * (c @ x.imag + s @ x.real)
    return sums


def mesh_arrays(mesh):
    """Node coordinates, node ID -> row lookup table and edge node IDs."""
    nodes = mesh.nodes
    xyz = np.array([node.xyz for node in nodes])
    ids = np.array([node.id for node in nodes])
    node_index = np.zeros(ids.max() + 1, dtype=np.int64)
    node_index[ids] = np.arange(len(ids))
    edges = np.array([(edge.n0, edge.n1) for edge in mesh.edges], dtype=np.int64)
    return xyz, node_index, edges


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cells", type=int, nargs=3, default=[30, 14, 40], metavar=("NX", "NY", "NZ"),
                        help="cells along x, y, z (6 tetrahedra each)")
    parser.add_argument("--angles", type=int, default=181, help="theta angles per cut, 0 to 180 degrees")
    args = parser.parse_args()
    path = box_mesh_file("wr90_box_%dx%dx%d.msh" % tuple(args.cells), args.cells, (A, B, LENGTH))

    mesh = kv.load_gmsh(str(path))
    print(f"mesh: {path.name}, {mesh.num_tets()} tetrahedra, {mesh.num_edges()} edges")
    with tempfile.TemporaryDirectory() as out_dir:
        steps = cpp_figures("korvane_bench_embedded_patterns", path, FREQ, args.angles, out_dir)
        ports = int(steps["ports"])
        solutions = [np.fromfile(f"{out_dir}/port{i}_x.bin", dtype=complex) for i in range(ports)]
        module_sums = [np.fromfile(f"{out_dir}/port{i}_sums.bin", dtype=complex) for i in range(ports)]
    print(f"compute_embedded_patterns: {steps['end_to_end_seconds']:.2f} s for {ports} ports, "
          f"{int(steps['cut_points'])} cut points; its steps: assembly {steps['assembly_seconds']:.2f} s, "
          f"one factorisation {steps['factorisation_seconds']:.2f} s, {ports} solves {steps['solve_seconds']:.2f} s, "
          f"pattern evaluation {steps['pattern_seconds']:.3f} s")

    k0 = 2 * math.pi * FREQ / C0
    directions = cut_directions(np.linspace(0.0, math.pi, args.angles))
    arrays = mesh_arrays(mesh)  # reading the mesh through the bindings is not the peer's work
    start = time.perf_counter()
    midpoints, tangents = edge_geometry(*arrays)
    numpy_sums = [numpy_edge_sums(midpoints, tangents, x, directions, k0) for x in solutions]
    numpy_seconds = time.perf_counter() - start
    module_seconds = steps["pattern_seconds"]
    deviation = max(np.abs(n - m).max() / np.abs(n).max() for n, m in zip(numpy_sums, module_sums))
    terms = ports * len(directions) * mesh.num_edges()
    print(f"pattern evaluation, {ports} ports x {len(directions)} directions x {mesh.num_edges()} edges:")
    print(f"  pykorvane ({ISA_NAMES[int(steps['vector_isa'])]}): {module_seconds:.3f} s, "
          f"{module_seconds / terms * 1e9:.2f} ns per edge and direction")
    print(f"  NumPy, blocks of {ANGLE_BLOCK} angles: {numpy_seconds:.3f} s, "
          f"{numpy_seconds / terms * 1e9:.2f} ns per edge and direction")
    print(f"  ratio NumPy / pykorvane: {numpy_seconds / module_seconds:.1f}x (goal: at least 3x); "
          f"largest difference of the sums {deviation:.1e} of the peak")


if __name__ == "__main__":
    main()
