"""WR-90 straight guide, 30 mm long: its S-matrix from 8 to 12 GHz against the TE10 wave.

Loads the shipped Gmsh mesh (tags: 1 air, 2 port face at z = 0, 3 port face
at z = L, 4 walls), checks that it has tetrahedra and those tags, makes the
walls PEC, puts an analytic TE10 wave port on each end face and extracts the
S-matrix with calculate_sparams_eigenmode, one line per frequency against
the matched lossless guide: |S11| = 0, |S21| = 1, arg S21 = -beta L.

Each port's field follows the winding of its own face, and the mesher winds
both end faces outwards, so the two ports' TE10 fields point opposite ways
and the extraction gives S21 = -exp(-j beta L). Each S-matrix is therefore
re-referenced as D S D with D = diag(1, -1), which turns port 2 round, before
it goes into the Touchstone file: chained in scikit-rf, two of these guides
then give the guide of twice the length.

It also writes the field at 10 GHz as a VTK file for ParaView: the solution
of the Maxwell system with port 1 excited through the port terms w w^H / Z0
(the system of calculate_sparams, which reflects TE ports), a standing wave
whose transverse profile is the TE10 sin(pi x / a). That system is real and
its excitation imaginary, so the field is imaginary: the file carries E_imag
besides E_vector (the real part, zero here).
"""
import argparse
import cmath
import math
import pathlib
import sys

import numpy as np

import pykorvane as kv

HERE = pathlib.Path(__file__).resolve().parent
MESH = HERE / "data" / "wr90_straight.msh"
A, B = 22.86e-3, 10.16e-3  # broad and narrow wall, m
LENGTH = 30e-3  # m
FREQS = [8e9, 9e9, 10e9, 11e9, 12e9]
FIELD_FREQ = 10e9
PORT_TAGS = (2, 3)
WALL_TAG = 4
# Turns port 2 round, so that both ports' TE10 fields point the same way.
D = np.diag([1.0, -1.0])


def load_guide(path):
    """The mesh at path; exits with a message unless it has tetrahedra and triangles of every tag used here."""
    mesh = kv.load_gmsh(str(path))
    if mesh.num_tets() == 0:
        sys.exit(f"{path}: the mesh has no tetrahedra")
    surface_tags = kv.list_physical_tags(mesh).surface_tags
    missing = [tag for tag in (*PORT_TAGS, WALL_TAG) if tag not in surface_tags]
    if missing:
        sys.exit(f"{path}: no triangle carries the surface tag {', '.join(map(str, missing))}"
                 f" (surface tags: {', '.join(map(str, sorted(surface_tags))) or 'none'})")
    return mesh


def wave_ports(mesh, surfaces, freq):
    """TE10 wave ports on the port faces at freq (Hz); exits with a message if one has no edges."""
    rect = kv.RectWaveguidePort(A, B)
    ports = []
    for surface in surfaces:
        mode = kv.solve_te10_mode(rect, freq)
        kv.populate_te10_field(surface, rect, mode)
        port = kv.build_wave_port(mesh, surface, mode)
        if not port.edges:
            sys.exit(f"port on tag {port.surface_tag}: no edges (an empty port reflects totally)")
        ports.append(port)
    return ports


def write_field(mesh, bc, surfaces, path):
    """Solves the system with port 1 excited at FIELD_FREQ and writes its field as .vtu."""
    params = kv.MaxwellParams()
    params.omega = 2 * math.pi * FIELD_FREQ
    system = kv.assemble_maxwell(mesh, params, bc, wave_ports(mesh, surfaces, FIELD_FREQ), 0)
    options = kv.VTKExportOptions()
    options.export_real = options.export_imag = True
    kv.export_fields_vtk(mesh, kv.solve_linear(system.A, system.b).x, str(path), options)


def wrapped_degrees(radians):
    return math.degrees(math.remainder(radians, 2 * math.pi))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", type=pathlib.Path, default=pathlib.Path("wr90_straight.s2p"),
                        help="Touchstone file of the S-matrix (default: %(default)s)")
    parser.add_argument("--field-out", type=pathlib.Path,
                        help="VTK file of the field at 10 GHz (default: wr90_field.vtu beside --out)")
    args = parser.parse_args()
    field_out = args.field_out or args.out.with_name("wr90_field.vtu")

    mesh = load_guide(MESH)
    bc = kv.build_edge_pec(mesh, WALL_TAG)
    surfaces = [kv.extract_surface_mesh(mesh, tag) for tag in PORT_TAGS]
    edges = ", ".join(f"tag {port.surface_tag} {len(port.edges)}" for port in wave_ports(mesh, surfaces, FREQS[0]))
    print(f"mesh {MESH.name}: {mesh.num_tets()} tetrahedra, {mesh.num_edges()} edges; port edges: {edges}")

    params = kv.MaxwellParams()
    S_matrices = []
    print("  f/GHz   |S11|    |S21|   arg S21/deg  -beta*L/deg  error/deg")
    for freq in FREQS:
        params.omega = 2 * math.pi * freq  # rad/s; left at 0, the S-matrix comes back all zero
        ports = wave_ports(mesh, surfaces, freq)
        S = D @ kv.calculate_sparams_eigenmode(mesh, params, bc, ports) @ D
        S_matrices.append(S)
        beta = ports[0].mode.beta.real
        print(f"  {freq / 1e9:5.1f}  {abs(S[0, 0]):7.4f}  {abs(S[1, 0]):7.4f}  {math.degrees(cmath.phase(S[1, 0])):11.2f}"
              f"  {wrapped_degrees(-beta * LENGTH):11.2f}  {wrapped_degrees(cmath.phase(S[1, 0]) + beta * LENGTH):9.2f}",
              flush=True)

    options = kv.TouchstoneOptions()
    options.format = kv.TouchstoneFormat.MA
    kv.write_touchstone_nport(str(args.out), FREQS, S_matrices, options)
    print(f"Touchstone file: {args.out}")
    write_field(mesh, bc, surfaces, field_out)
    print(f"Field file: {field_out}")


if __name__ == "__main__":
    main()
