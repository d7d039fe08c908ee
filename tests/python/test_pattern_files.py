"""Far-field pattern files: the CSV tables and the VTK sphere."""
import math
import re

import numpy as np
import pytest
import vtk
from vtk.util.numpy_support import vtk_to_numpy

import pykorvane as k
from conftest import read_vtu

TO_DEG = 180 / 3.141592653589793


def point(theta_deg, e_theta, e_phi):
    p = k.NTFPoint2D()
    p.theta_deg, p.e_theta, p.e_phi = theta_deg, e_theta, e_phi
    return p


def huygens_pattern(theta, phi):
    """The pattern of one Huygens sample (E = x̂, H = ŷ/η at the origin, facing +z)."""
    return k.stratton_chu_3d([[0, 0, 0]], [[0, 0, 1]], [[1, 0, 0]], [[0, 1 / 376.730313668, 0]], [1.0],
                             list(theta), list(phi), 2 * math.pi)


THREE_BY_FOUR = (np.radians([10.0, 45.0, 100.0]), np.radians([0.0, 30.0, 90.0, 200.0]))


def test_cut_table(tmp_path):
    path = tmp_path / "cut.csv"
    k.write_pattern_csv(str(path), 90.0, [point(30.0, 3 + 4j, 0j), point(1e-7, 0.5j, -2)])
    assert path.read_text() == "theta_deg,phi_deg,eth_mag,eph_mag\n30,90,5,0\n1e-07,90,0.5,2\n"
    k.write_pattern_csv(str(path), 57.29577951308232, [])
    assert path.read_text() == "theta_deg,phi_deg,eth_mag,eph_mag\n"


def test_grid_table(tmp_path):
    pattern = huygens_pattern(*THREE_BY_FOUR)
    path = tmp_path / "grid.csv"
    k.write_pattern_3d_csv(str(path), pattern)
    header, *rows = path.read_text().splitlines()
    assert header == "theta_deg,phi_deg,E_theta_mag,E_theta_phase_deg,E_phi_mag,E_phi_phase_deg,total_dB"
    assert len(rows) == 12
    table = np.array([[float(v) for v in row.split(",")] for row in rows])
    # theta-major, six significant digits
    expected = np.column_stack([
        pattern.theta_grid.ravel() * TO_DEG,
        pattern.phi_grid.ravel() * TO_DEG,
        abs(pattern.E_theta.ravel()),
        np.angle(pattern.E_theta.ravel()) * TO_DEG,
        abs(pattern.E_phi.ravel()),
        np.angle(pattern.E_phi.ravel()) * TO_DEG,
        pattern.pattern_dB().ravel(),
    ])
    np.testing.assert_allclose(table, expected, rtol=5e-6, atol=1e-12)
    assert rows[0].startswith("10,0,") and rows[4].startswith("45,0,")


def test_sphere(tmp_path):
    pattern = huygens_pattern(*THREE_BY_FOUR)
    path = tmp_path / "sphere.vtu"
    k.write_pattern_3d_vtk(str(path), pattern, 2.0)
    grid = read_vtu(path)
    assert (grid.GetNumberOfPoints(), grid.GetNumberOfCells()) == (12, 6)
    points = vtk_to_numpy(grid.GetPoints().GetData())
    np.testing.assert_allclose(np.linalg.norm(points, axis=1), 2.0, rtol=1e-5)
    theta, phi = pattern.theta_grid.ravel(), pattern.phi_grid.ravel()
    np.testing.assert_allclose(points[:, 2], 2 * np.cos(theta), atol=1e-5)
    np.testing.assert_allclose(points[:, 1], 2 * np.sin(theta) * np.sin(phi), atol=1e-5)
    cells = [[grid.GetCell(c).GetPointId(i) for i in range(4)] for c in range(6)]
    assert cells[0] == [0, 1, 5, 4] and cells[-1] == [6, 7, 11, 10]
    assert {grid.GetCellType(c) for c in range(6)} == {vtk.VTK_QUAD}
    data = grid.GetPointData()
    assert [data.GetArrayName(i) for i in range(data.GetNumberOfArrays())] == [
        "Pattern_dB", "E_magnitude", "E_theta_mag", "E_phi_mag"]
    assert data.GetScalars().GetName() == "Pattern_dB"
    for name, values in [("Pattern_dB", pattern.pattern_dB()), ("E_magnitude", pattern.total_magnitude()),
                         ("E_theta_mag", abs(pattern.E_theta)), ("E_phi_mag", abs(pattern.E_phi))]:
        np.testing.assert_allclose(vtk_to_numpy(data.GetArray(name)), values.ravel(), rtol=5e-6, err_msg=name)
    text = path.read_text()
    assert "          4\n          8\n" in text and "          24\n        </DataArray>" in text


def test_sphere_of_one_row_has_no_cells(tmp_path):
    path = tmp_path / "row.vtu"
    k.write_pattern_3d_vtk(str(path), huygens_pattern([0.5], np.radians([0.0, 90.0, 180.0])))
    grid = read_vtu(path)
    assert (grid.GetNumberOfPoints(), grid.GetNumberOfCells()) == (3, 0)
    np.testing.assert_allclose(np.linalg.norm(vtk_to_numpy(grid.GetPoints().GetData()), axis=1), 1.0, rtol=1e-5)


def test_empty_pattern_files(tmp_path):
    empty = k.FFPattern3D()
    k.write_pattern_3d_csv(str(tmp_path / "empty.csv"), empty)
    assert (tmp_path / "empty.csv").read_text().count("\n") == 1
    k.write_pattern_3d_vtk(str(tmp_path / "empty.vtu"), empty)
    text = (tmp_path / "empty.vtu").read_text()
    assert '<Piece NumberOfPoints="0" NumberOfCells="0">' in text
    assert read_vtu(tmp_path / "empty.vtu").GetNumberOfPoints() == 0


def test_no_field_is_minus_200_db(tmp_path):
    silent = k.stratton_chu_3d([[0, 0, 0]], [[0, 0, 1]], [[0, 0, 0]], [[0, 0, 0]], [1.0], *map(list, THREE_BY_FOUR), 1.0)
    k.write_pattern_3d_csv(str(tmp_path / "silent.csv"), silent)
    rows = (tmp_path / "silent.csv").read_text().splitlines()[1:]
    assert {row.rsplit(",", 1)[1] for row in rows} == {"-200"}
    k.write_pattern_3d_vtk(str(tmp_path / "silent.vtu"), silent)
    data = read_vtu(tmp_path / "silent.vtu").GetPointData()
    np.testing.assert_array_equal(vtk_to_numpy(data.GetArray("Pattern_dB")), -200.0)


@pytest.mark.parametrize("write", [
    lambda path: k.write_pattern_csv(path, 0.0, [point(0.0, 1, 0)]),
    lambda path: k.write_pattern_3d_csv(path, huygens_pattern(*THREE_BY_FOUR)),
    lambda path: k.write_pattern_3d_vtk(path, huygens_pattern(*THREE_BY_FOUR)),
], ids=["cut", "grid", "sphere"])
def test_unopenable_path(tmp_path, write):
    path = str(tmp_path / "missing" / "pattern.csv")
    message = f"Cannot open file for writing: {path} (No such file or directory)"
    with pytest.raises(RuntimeError, match=f"^{re.escape(message)}$"):
        write(path)
    assert not (tmp_path / "missing").exists()
    # an existing file is replaced whole
    kept = tmp_path / "kept"
    kept.write_text("earlier\n")
    write(str(kept))
    assert not kept.read_text().startswith("earlier")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["kept"]


def test_pattern_list_elements_must_be_points(tmp_path):
    with pytest.raises(TypeError):
        k.write_pattern_csv(str(tmp_path / "cut.csv"), 0.0, [0.5])
    assert not (tmp_path / "cut.csv").exists()
