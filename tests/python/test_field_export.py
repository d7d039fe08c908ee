"""VTK XML and legacy files of an edge-element field."""
import math
import re

import numpy as np
import pytest
import vtk
from vtk.util.numpy_support import vtk_to_numpy

import pykorvane as k
from conftest import TWO_TETS, load_example, read_vtu, unit_tet_mesh


def zero_solution(mesh):
    """A zero vector with one entry per edge: the right-hand side of a system without ports."""
    return k.assemble_maxwell(mesh, k.MaxwellParams(), k.BC()).b


def options(**chosen):
    o = k.VTKExportOptions()
    for name, value in chosen.items():
        setattr(o, name, value)
    return o


ALL_ARRAYS = dict(export_real=True, export_imag=True)
NO_ARRAYS = dict(export_magnitude=False, export_phase=False, export_vector=False)

TWO_TET_POINTS = (
    "0.00000000e+00 0.00000000e+00 0.00000000e+00\n"
    "1.00000000e+00 0.00000000e+00 0.00000000e+00\n"
    "0.00000000e+00 1.00000000e+00 0.00000000e+00\n"
    "0.00000000e+00 0.00000000e+00 1.00000000e+00\n"
    "1.00000000e+00 1.00000000e+00 1.00000000e+00\n"
)


def indented(lines, spaces=10):
    return "".join(" " * spaces + line + "\n" for line in lines.splitlines())


def xml_file(cell_data, points=5, cells=2):
    zero = "0.00000000e+00"
    return (
        '<?xml version="1.0"?>\n'
        '<VTKFile type="UnstructuredGrid" version="0.1" byte_order="LittleEndian">\n'
        "  <UnstructuredGrid>\n"
        f'    <Piece NumberOfPoints="{points}" NumberOfCells="{cells}">\n'
        "      <Points>\n"
        '        <DataArray type="Float64" NumberOfComponents="3" format="ascii">\n'
        + indented(TWO_TET_POINTS)
        + "        </DataArray>\n"
        "      </Points>\n"
        "      <Cells>\n"
        '        <DataArray type="Int32" Name="connectivity" format="ascii">\n'
        "          0 1 2 3 \n"
        "          1 2 3 4 \n"
        "        </DataArray>\n"
        '        <DataArray type="Int32" Name="offsets" format="ascii">\n'
        "          4 8 \n"
        "        </DataArray>\n"
        '        <DataArray type="UInt8" Name="types" format="ascii">\n'
        "          10 10 \n"
        "        </DataArray>\n"
        "      </Cells>\n"
        "      <CellData>\n"
        + "".join(
            f'        <DataArray type="Float64" Name="{name}"{components} format="ascii">\n'
            + indented(f"{' '.join([zero] * width)}\n" * cells)
            + "        </DataArray>\n"
            for name, components, width in cell_data
        )
        + '        <DataArray type="Int32" Name="PhysicalTag" format="ascii">\n'
        "          1 1 \n"
        "        </DataArray>\n"
        "      </CellData>\n"
        "    </Piece>\n"
        "  </UnstructuredGrid>\n"
        "</VTKFile>\n"
    )


VECTOR = ' NumberOfComponents="3"'
DEFAULT_ARRAYS = [("E_magnitude", "", 1), ("E_phase_rad", "", 1), ("E_vector", VECTOR, 3)]
EVERY_ARRAY = [("E_magnitude", "", 1), ("E_phase_rad", "", 1), ("E_real", VECTOR, 3), ("E_imag", VECTOR, 3),
               ("E_vector", VECTOR, 3)]


@pytest.fixture
def two_tets(write_mesh):
    return k.load_gmsh(write_mesh(TWO_TETS))


@pytest.mark.parametrize("chosen, arrays", [({}, DEFAULT_ARRAYS), (ALL_ARRAYS, EVERY_ARRAY), (NO_ARRAYS, [])],
                         ids=["default", "every array", "none"])
def test_xml_text(tmp_path, two_tets, chosen, arrays):
    path = tmp_path / "field.vtu"
    k.export_fields_vtk(two_tets, zero_solution(two_tets), str(path), options(**chosen))
    assert path.read_text() == xml_file(arrays)


LEGACY_HEAD = (
    "# vtk DataFile Version 3.0\nKorvane Field Export\nASCII\nDATASET UNSTRUCTURED_GRID\nPOINTS 5 double\n"
    + TWO_TET_POINTS
    + "CELLS 2 10\n4 0 1 2 3\n4 1 2 3 4\nCELL_TYPES 2\n10\n10\nCELL_DATA 2\n"
)
LEGACY_MAGNITUDE = "SCALARS E_magnitude double 1\nLOOKUP_TABLE default\n0.00000000e+00\n0.00000000e+00\n"
LEGACY_VECTOR = "VECTORS E_vector double\n" + "0.00000000e+00 0.00000000e+00 0.00000000e+00\n" * 2


@pytest.mark.parametrize("chosen, tail", [
    ({}, LEGACY_MAGNITUDE + LEGACY_VECTOR),
    (dict(export_magnitude=False, **ALL_ARRAYS), LEGACY_VECTOR),
    (NO_ARRAYS, ""),
], ids=["default", "no magnitude", "none"])
def test_legacy_text(tmp_path, two_tets, chosen, tail):
    path = tmp_path / "field.vtk"
    k.export_fields_vtk_legacy(two_tets, zero_solution(two_tets), str(path), options(**chosen))
    assert path.read_text() == LEGACY_HEAD + tail


def run(text, name):
    """The run of integers of the named array, as its lines."""
    body = re.search(f'Name="{name}" format="ascii">\n(.*?)        </DataArray>', text, re.S).group(1)
    return body.split("\n")[:-1]


@pytest.mark.parametrize("count", [20, 25])
def test_runs_wrap(tmp_path, write_mesh, count):
    # count copies of the unit tetrahedron, tagged 1 to count
    mesh = k.load_gmsh(write_mesh(unit_tet_mesh(*[f"4 2 {t} {t} 1 2 3 4" for t in range(1, count + 1)])))
    path = tmp_path / "runs.vtu"
    k.export_fields_vtk(mesh, zero_solution(mesh), str(path))
    text = path.read_text()
    pad = " " * 10
    offsets = [pad + "".join(f"{4 * i} " for i in range(1, 21)), pad + "".join(f"{4 * i} " for i in range(21, count + 1))]
    assert run(text, "offsets") == offsets
    assert run(text, "types") == [pad + "10 " * count]
    assert run(text, "PhysicalTag") == [pad + "".join(f"{t} " for t in range(1, 21)),
                                        pad + "".join(f"{t} " for t in range(21, count + 1))]


@pytest.fixture(scope="module")
def guide_field():
    """The example's guide and the solution of its system with port 1 excited at 10 GHz."""
    example = load_example()
    mesh = k.load_gmsh(str(example.MESH))
    bc = k.build_edge_pec(mesh, example.WALL_TAG)
    surfaces = [k.extract_surface_mesh(mesh, tag) for tag in example.PORT_TAGS]
    params = k.MaxwellParams()
    params.omega = 2 * math.pi * example.FIELD_FREQ
    system = k.assemble_maxwell(mesh, params, bc, example.wave_ports(mesh, surfaces, example.FIELD_FREQ), 0)
    result = k.solve_linear(system.A, system.b)
    assert result.converged
    return example, mesh, bc, surfaces, result


def read_legacy(path):
    reader = vtk.vtkUnstructuredGridReader()
    reader.SetFileName(str(path))
    reader.Update()
    return reader.GetOutput()


def cell_arrays(grid):
    data = grid.GetCellData()
    return {data.GetArrayName(i): vtk_to_numpy(data.GetArray(i)) for i in range(data.GetNumberOfArrays())}


def test_files_read_by_vtk(tmp_path, guide_field):
    _, mesh, _, _, result = guide_field
    k.export_fields_vtk(mesh, result.x, str(tmp_path / "field.vtu"), options(**ALL_ARRAYS))
    k.export_fields_vtk_legacy(mesh, result.x, str(tmp_path / "field.vtk"))
    xml, legacy = read_vtu(tmp_path / "field.vtu"), read_legacy(tmp_path / "field.vtk")
    nodes = np.array([node.xyz for node in mesh.nodes])
    positions = [[mesh.nodeIndex[i] for i in tet.conn] for tet in mesh.tets]
    for grid in (xml, legacy):
        assert (grid.GetNumberOfPoints(), grid.GetNumberOfCells()) == (mesh.num_nodes(), mesh.num_tets())
        np.testing.assert_allclose(vtk_to_numpy(grid.GetPoints().GetData()), nodes, rtol=1e-8)
        assert {grid.GetCellType(c) for c in range(grid.GetNumberOfCells())} == {vtk.VTK_TETRA}
        assert [[grid.GetCell(c).GetPointId(i) for i in range(4)] for c in range(grid.GetNumberOfCells())] == positions
    arrays = cell_arrays(xml)
    assert list(arrays) == ["E_magnitude", "E_phase_rad", "E_real", "E_imag", "E_vector", "PhysicalTag"]
    E = arrays["E_real"] + 1j * arrays["E_imag"]
    assert abs(E).max() > 0
    np.testing.assert_array_equal(arrays["E_vector"], arrays["E_real"])
    np.testing.assert_allclose(arrays["E_magnitude"], np.linalg.norm(E, axis=1), rtol=1e-7)
    largest = E[np.arange(len(E)), abs(E).argmax(axis=1)]
    np.testing.assert_allclose(np.exp(1j * arrays["E_phase_rad"]), largest / abs(largest), atol=1e-6)
    np.testing.assert_array_equal(arrays["PhysicalTag"], [tet.phys for tet in mesh.tets])
    legacy_arrays = cell_arrays(legacy)
    assert list(legacy_arrays) == ["E_magnitude", "E_vector"]
    np.testing.assert_array_equal(legacy_arrays["E_magnitude"], arrays["E_magnitude"])
    np.testing.assert_array_equal(legacy_arrays["E_vector"], arrays["E_vector"])


def test_example_field_has_the_te10_profile(tmp_path, guide_field):
    example, mesh, bc, surfaces, _ = guide_field
    path = tmp_path / "wr90_field.vtu"
    example.write_field(mesh, bc, surfaces, path)
    grid = read_vtu(path)
    arrays = cell_arrays(grid)
    E = arrays["E_real"] + 1j * arrays["E_imag"]
    centres = vtk.vtkCellCenters()
    centres.SetInputData(grid)
    centres.Update()
    x, _, z = vtk_to_numpy(centres.GetOutput().GetPoints().GetData()).T
    beta = math.sqrt((2 * math.pi * example.FIELD_FREQ / 299792458.0) ** 2 - (math.pi / example.A) ** 2)

    def misfit(profile):
        """Relative residual of Ey against profile(x) times waves running both ways along z."""
        basis = np.column_stack([profile * np.exp(-1j * beta * z), profile * np.exp(1j * beta * z)])
        coefficients = np.linalg.lstsq(basis, E[:, 1], rcond=None)[0]
        return np.linalg.norm(E[:, 1] - basis @ coefficients) / np.linalg.norm(E[:, 1])

    # Centroid values of first-order elements on a coarse mesh: within 15%
    # of sin(πx/a), where a profile uniform across the guide misses by 40%.
    assert misfit(np.sin(np.pi * x / example.A)) < 0.15
    assert misfit(np.ones_like(x)) > 0.4
    for component in (0, 2):
        assert np.linalg.norm(E[:, component]) < 0.15 * np.linalg.norm(E[:, 1])


@pytest.mark.parametrize("export", [k.export_fields_vtk, k.export_fields_vtk_legacy], ids=["xml", "legacy"])
def test_failures_leave_the_file(tmp_path, write_mesh, two_tets, export):
    folder = tmp_path / "out"
    folder.mkdir()
    path = folder / "kept.vtu"
    path.write_text("earlier\n")
    short = k.assemble_scalar_helmholtz(two_tets, k.ScalarHelmholtzParams(), k.BC()).b  # one entry per node
    with pytest.raises(RuntimeError, match="^Solution vector shorter than the number of mesh edges$"):
        export(two_tets, short, str(path))
    missing = k.load_gmsh(write_mesh(TWO_TETS.replace("2 3 4 5\n", "2 3 4 9\n")))
    with pytest.raises(IndexError, match="^unordered_map::at: key not found$"):
        export(missing, zero_solution(missing), str(path))
    with pytest.raises(TypeError):
        export(two_tets, np.zeros(9, complex), str(path))
    assert path.read_text() == "earlier\n"
    unopenable = str(folder / "missing" / "field.vtu")
    message = f"Cannot open file for VTK export: {unopenable} (No such file or directory)"
    with pytest.raises(RuntimeError, match=f"^{re.escape(message)}$"):
        export(two_tets, zero_solution(two_tets), unopenable)
    assert [p.name for p in folder.iterdir()] == ["kept.vtu"]


def test_export_options_record():
    o = k.VTKExportOptions()
    names = ("export_magnitude", "export_phase", "export_real", "export_imag", "export_vector")
    assert [getattr(o, name) for name in names] == [True, True, False, False, True]
    o.export_phase = 0
    o.export_vector = None
    o.export_real = np.bool_(True)
    assert (o.export_phase, o.export_vector, o.export_real) == (False, False, True)
    with pytest.raises(TypeError):
        o.export_magnitude = "no"
    assert o.export_magnitude is True


def test_each_writer_has_its_own_default_options():
    def default_address(function):
        return re.search(r"VTKExportOptions object at (0x[0-9a-f]+)", function.__doc__).group(1)

    assert default_address(k.export_fields_vtk) != default_address(k.export_fields_vtk_legacy)
