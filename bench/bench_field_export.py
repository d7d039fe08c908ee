"""VTK XML field export against meshio's ASCII VTU writer.

On one structured box mesh of a WR-90-sized guide (make_box_mesh.py, about
1,000,000 tetrahedra at the default 55 cells per side), the C++ benchmark
korvane_bench_field_export times export_fields_vtk (default arrays:
E_magnitude, E_phase_rad, E_vector and PhysicalTag) and the legacy writer of
a TE10-like edge solution, best of the repeats. meshio then reads that .vtu
back (not timed) and writes the same points, cells and cell arrays as an
ASCII VTU file, timed the same way.

Run through bench/run_far_field.sh.
"""
import argparse
import os
import pathlib
import subprocess
import time

import meshio

import make_box_mesh

ROOT = pathlib.Path(__file__).resolve().parents[1]
OUT = ROOT / "bench" / "out"
EXECUTABLE = pathlib.Path(os.environ.get("KORVANE_BUILD_DIR", ROOT / "build")) / "bench" / "korvane_bench_field_export"
GUIDE = [22.86e-3, 10.16e-3, 30e-3]  # m


def korvane_figures(mesh_path, repeats):
    done = subprocess.run([str(EXECUTABLE), str(mesh_path), str(OUT), str(repeats)],
                          check=True, capture_output=True, text=True)
    return {name: float(value) for name, value in (line.split() for line in done.stdout.splitlines())}


def meshio_seconds(path, repeats):
    mesh = meshio.read(path)
    target = OUT / "field_meshio.vtu"
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        meshio.write(target, mesh, file_format="vtu", binary=False)
        best = min(best, time.perf_counter() - start)
    return best, target.stat().st_size, sorted(mesh.cell_data)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cells", type=int, default=55, help="cells per side (6 tetrahedra each)")
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()

    OUT.mkdir(parents=True, exist_ok=True)
    cells = [args.cells] * 3
    mesh_path = OUT / ("guide_%dx%dx%d.msh" % tuple(cells))
    if not mesh_path.exists():
        make_box_mesh.write_gmsh(mesh_path, *make_box_mesh.box_mesh(cells, GUIDE))

    ours = korvane_figures(mesh_path, args.repeats)
    ours_path = OUT / "field.vtu"
    peer_s, peer_bytes, arrays = meshio_seconds(ours_path, args.repeats)

    mib = 1024.0 ** 2
    print("mesh: %d tetrahedra, %d nodes; cell arrays %s" % (ours["tets"], ours["nodes"], ", ".join(arrays)))
    print("export_fields_vtk (.vtu):        %7.3f s  (%.0f MiB)" % (ours["xml_s"], ours_path.stat().st_size / mib))
    print("export_fields_vtk_legacy (.vtk): %7.3f s  (%.0f MiB)"
          % (ours["legacy_s"], (OUT / "field.vtk").stat().st_size / mib))
    print("meshio ASCII VTU writer:         %7.3f s  (%.0f MiB)" % (peer_s, peer_bytes / mib))
    print("  .vtu export speed-up vs meshio: %.2fx (goal >= 2x)" % (peer_s / ours["xml_s"]))


if __name__ == "__main__":
    main()
