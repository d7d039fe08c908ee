import importlib.util
import math
import os
import pathlib
import subprocess
import sys
import tempfile

import numpy as np
import pytest

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"
EXAMPLES_DATA = pathlib.Path(__file__).resolve().parents[2] / "examples" / "data"
EXAMPLE = EXAMPLES_DATA.parent / "wr90_waveguide.py"

# Corners of the unit tetrahedron (1, 2, 3, 4), and node 5 at (1, 1, 1) across
# its face (2, 3, 4).
UNIT_TET_NODES = ("1 0 0 0", "2 1 0 0", "3 0 1 0", "4 0 0 1")
FIVE_NODES = UNIT_TET_NODES + ("5 1 1 1",)

# Element records (type, tag count, tags, node IDs) of the tetrahedra
# (1, 2, 3, 4) and (2, 3, 4, 5), tagged 1.
TWO_TET_RECORDS = ("4 2 1 1 1 2 3 4", "4 2 1 1 2 3 4 5")


# Corners of a 1 cm square at z = 0 (1, 2, 3, 4) and its two triangles,
# (1, 2, 3) and (1, 3, 4), as a port face tagged 2.
SQUARE_CORNERS = ("1 0 0 0", "2 0.01 0 0", "3 0.01 0.01 0", "4 0 0.01 0")
SQUARE_FACE_RECORDS = ("2 2 2 1 1 2 3", "2 2 2 1 1 3 4")


def gmsh_text(nodes, records):
    """Gmsh text of the node records and the element records, numbered from 1."""
    node_lines = "".join(f"{node}\n" for node in nodes)
    numbered = "".join(f"{number} {record}\n" for number, record in enumerate(records, 1))
    return f"$Nodes\n{len(nodes)}\n{node_lines}$EndNodes\n$Elements\n{len(records)}\n{numbered}$EndElements\n"


def unit_tet_mesh(*records):
    """Gmsh text of the four unit-tetrahedron nodes and the element records."""
    return gmsh_text(UNIT_TET_NODES, records)


def five_node_mesh(*records):
    """Gmsh text of FIVE_NODES and the element records."""
    return gmsh_text(FIVE_NODES, records)


TWO_TETS = five_node_mesh(*TWO_TET_RECORDS)

# The square port face (tag 2) on two tetrahedra with apex 5 at (0, 0, 1 cm),
# and node 6 halfway along the side 1-2 making the port triangle (1, 6, 2) flat.
SLIVER_PORT = gmsh_text(
    SQUARE_CORNERS + ("5 0 0 0.01", "6 0.005 0 0"),
    SQUARE_FACE_RECORDS + ("2 2 2 1 1 6 2", "4 2 1 1 1 2 3 5", "4 2 1 1 1 3 4 5"),
)

WR90_A, WR90_B = 0.02286, 0.01016


def wr90_box_guide(freq):
    """(mesh, params, bc) of the WR-90 section made with the Gmsh mesher, at
    freq (Hz): tags 2 and 3 port faces, 4 the PEC walls."""
    import pykorvane as kv

    mesh = kv.load_gmsh(str(DATA / "wr90_box.msh"))
    params = kv.MaxwellParams()
    params.omega = 2 * math.pi * freq
    return mesh, params, kv.build_edge_pec(mesh, 4)


def wr90_te10_port(mesh, tag, freq):
    """Analytic TE10 wave port of the WR-90 face tagged tag at freq (Hz)."""
    import pykorvane as kv

    rect = kv.RectWaveguidePort(WR90_A, WR90_B)
    surface = kv.extract_surface_mesh(mesh, tag)
    mode = kv.solve_te10_mode(rect, freq)
    kv.populate_te10_field(surface, rect, mode)
    return kv.build_wave_port(mesh, surface, mode)


@pytest.fixture
def write_mesh(tmp_path):
    """Writes Gmsh text to a file and returns its path as str."""
    count = iter(range(1_000_000))

    def write(text, newline="\n"):
        path = tmp_path / f"mesh{next(count)}.msh"
        path.write_bytes(text.replace("\n", newline).encode())
        return str(path)

    return write


def load_example():
    """The example script as a module, without running its main."""
    spec = importlib.util.spec_from_file_location("wr90_waveguide", EXAMPLE)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def run_python(*args, executable=sys.executable, timeout=None, **env):
    """Runs a new interpreter that finds the built module with args, the variables env added to its
    environment; returns the finished process."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path), **env)
    return subprocess.run([executable, *args], env=env, capture_output=True, text=True, timeout=timeout)


def run_fresh(code, executable=sys.executable):
    """Runs code in a new interpreter that finds the built module; returns stdout."""
    done = run_python("-c", code, executable=executable)
    assert done.returncode == 0, done.stderr
    return done.stdout


def stderr_of(call, *args, **kwargs):
    """Calls call(*args, **kwargs) with file descriptor 2 redirected into a
    temporary file; returns (result, text written to fd 2)."""
    sys.stderr.flush()
    with tempfile.TemporaryFile() as sink:
        saved = os.dup(2)
        os.dup2(sink.fileno(), 2)
        try:
            result = call(*args, **kwargs)
        finally:
            os.dup2(saved, 2)
            os.close(saved)
        sink.seek(0)
        return result, sink.read().decode()


def random_passive(rng, n, largest_singular=0.95):
    """A random complex n x n S-matrix whose largest singular value is largest_singular."""
    S = rng.normal(size=(n, n)) + 1j * rng.normal(size=(n, n))
    return S * (largest_singular / np.linalg.svd(S, compute_uv=False)[0])


def read_vtu(path):
    """The unstructured grid of a VTK XML file, read by the vtk package."""
    import vtk

    reader = vtk.vtkXMLUnstructuredGridReader()
    reader.SetFileName(str(path))
    reader.Update()
    return reader.GetOutput()
