"""WR-90 straight guide, 30 mm long: S-matrix from 8 to 12 GHz against the analytic TE10 wave.

Loads the shipped Gmsh mesh (tags: 1 air, 2 port face z = 0, 3 port face
z = L, 4 walls), makes the walls PEC, puts an analytic TE10 wave port on each
face, extracts the S-matrix with both formulations and writes the eigenmode
one as a Touchstone file. It also writes the field at 10 GHz as a VTK file
for ParaView: the solution of the Maxwell system with port 1 excited through
the port terms (the system of calculate_sparams), a standing wave whose
transverse profile is the TE10 sin(pi x / a). That system is real and its
excitation imaginary, so the field is imaginary: the file carries E_imag
besides E_vector (the real part, zero here).

A lossless matched guide has |S11| = 0 and |S21| = 1. Each port's weights
follow the winding of its own face, which the mesher orients outwards, so the
TE10 field of the port at z = L points the other way than that of the port
at z = 0: the transmitted wave arrives as S21 = -exp(-j beta L). The last
column compares arg(-S21) with -beta L.
"""
import argparse
import cmath
import math
import pathlib

import pykorvane as kv

HERE = pathlib.Path(__file__).resolve().parent
MESH = HERE / "data" / "wr90_straight.msh"
A, B = 22.86e-3, 10.16e-3  # broad and narrow wall, m
LENGTH = 30e-3  # m
FREQS = [8e9, 9e9, 10e9, 11e9, 12e9]
FIELD_FREQ = 10e9
PORT_TAGS = (2, 3)
WALL_TAG = 4


def wave_ports(mesh, surfaces, freq):
    """TE10 wave ports on the port faces at freq (Hz)."""
    rect = kv.RectWaveguidePort(A, B)
    ports = []
    for surface in surfaces:
        mode = kv.solve_te10_mode(rect, freq)
        kv.populate_te10_field(surface, rect, mode)
        ports.append(kv.build_wave_port(mesh, surface, mode))
    return ports


def write_field(mesh, bc, surfaces, path):
    """Solves the system with port 1 excited at FIELD_FREQ and writes its field as .vtu."""
    params = kv.MaxwellParams()
    params.omega = 2 * math.pi * FIELD_FREQ
    system = kv.assemble_maxwell(mesh, params, bc, wave_ports(mesh, surfaces, FIELD_FREQ), 0)
    options = kv.VTKExportOptions()
    options.export_real = options.export_imag = True
    kv.export_fields_vtk(mesh, kv.solve_linear(system.A, system.b).x, str(path), options)


def degrees(z):
    return math.degrees(cmath.phase(z))


def wrapped_degrees(radians):
    return math.degrees(math.remainder(radians, 2 * math.pi))


def print_table(title, freqs, results, betas):
    print(title)
    print("  f/GHz   |S11|    |S21|   argS21/deg  -beta*L/deg  arg(-S21)+beta*L/deg")
    for freq, S, beta in zip(freqs, results, betas):
        analytic = wrapped_degrees(-beta * LENGTH)
        error = wrapped_degrees(cmath.phase(-S[1, 0]) + beta * LENGTH)
        print(f"  {freq / 1e9:5.1f}  {abs(S[0, 0]):7.4f}  {abs(S[1, 0]):7.4f}  {degrees(S[1, 0]):10.2f}"
              f"  {analytic:11.2f}  {error:20.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--out", type=pathlib.Path, default=pathlib.Path("wr90_straight.s2p"),
                        help="Touchstone file of the eigenmode S-matrix (default: %(default)s)")
    parser.add_argument("--field-out", type=pathlib.Path,
                        help="VTK file of the field at 10 GHz (default: wr90_field.vtu beside --out)")
    args = parser.parse_args()
    field_out = args.field_out or args.out.with_name("wr90_field.vtu")

    mesh = kv.load_gmsh(str(MESH))
    print(f"mesh: {MESH.name}, {mesh.num_tets()} tetrahedra, {mesh.num_edges()} edges")
    bc = kv.build_edge_pec(mesh, WALL_TAG)
    surfaces = [kv.extract_surface_mesh(mesh, tag) for tag in PORT_TAGS]
    params = kv.MaxwellParams()

    plain, eigenmode, betas = [], [], []
    for freq in FREQS:
        params.omega = 2 * math.pi * freq
        ports = wave_ports(mesh, surfaces, freq)
        betas.append(ports[0].mode.beta.real)
        plain.append(kv.calculate_sparams(mesh, params, bc, ports))
        eigenmode.append(kv.calculate_sparams_eigenmode(mesh, params, bc, ports))

    print_table("calculate_sparams_eigenmode (first-order port condition on each port face):", FREQS, eigenmode, betas)
    print_table("calculate_sparams (port terms w w^H / Z0; real for TE weights, see README):", FREQS, plain, betas)

    options = kv.TouchstoneOptions()
    options.format = kv.TouchstoneFormat.MA
    kv.write_touchstone_nport(str(args.out), FREQS, eigenmode, options)
    print(f"Touchstone file: {args.out}")
    write_field(mesh, bc, surfaces, field_out)
    print(f"Field file: {field_out}")


if __name__ == "__main__":
    main()
