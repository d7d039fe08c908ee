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

import meshio

from bench_support import OUT, best_time, box_mesh_file, cpp_figures

GUIDE = [22.86e-3, 10.16e-3, 30e-3]  # m


def meshio_seconds(path, repeats):
    mesh = meshio.read(path)
    target = OUT / "field_meshio.vtu"
    best, _ = best_time(lambda: meshio.write(target, mesh, file_format="vtu", binary=False), repeats)
    return best, target.stat().st_size, sorted(mesh.cell_data)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cells", type=int, default=55, help="cells per side (6 tetrahedra each)")
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()

    cells = [args.cells] * 3
    mesh_path = box_mesh_file("guide_%dx%dx%d.msh" % tuple(cells), cells, GUIDE)

    ours = cpp_figures("korvane_bench_field_export", mesh_path, OUT, args.repeats)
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
