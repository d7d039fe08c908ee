import math

import pytest

import pykorvane as k

# Three positive tetrahedra, then the first one with two nodes swapped.
FOUR_TETS = """$Nodes
5
1 0 0 0
2 1 0 0
3 0 1 0
4 0 0 1
5 1 1 1
$EndNodes
$Elements
4
1 4 2 7 12 1 2 3 4
2 4 2 7 12 2 3 4 5
3 4 2 7 12 1 2 3 4
4 4 2 7 12 2 1 3 4
$EndElements
"""


def test_empty_report():
    report = k.MeshQualityReport()
    assert (report.num_degenerate_tets, report.num_inverted_tets) == (0, 0)
    assert (report.min_volume, report.max_aspect_ratio, report.bad_tet_indices) == (0.0, 0.0, [])
    assert report.is_valid() is True


def test_inverted_tetrahedron(write_mesh):
    report = k.validate_mesh(k.load_gmsh(write_mesh(FOUR_TETS)))
    assert (report.num_degenerate_tets, report.num_inverted_tets) == (0, 1)
    assert report.bad_tet_indices == [3]
    assert report.min_volume == pytest.approx(-1 / 6, rel=1e-15)
    assert report.max_aspect_ratio == pytest.approx(math.sqrt(2), rel=1e-15)
    assert report.is_valid() is False


def test_report_is_read_only_and_its_list_a_copy(write_mesh):
    report = k.validate_mesh(k.load_gmsh(write_mesh(FOUR_TETS)))
    report.bad_tet_indices.append(0)
    assert report.bad_tet_indices == [3]
    for name in ("num_degenerate_tets", "num_inverted_tets", "min_volume", "max_aspect_ratio", "bad_tet_indices"):
        with pytest.raises(AttributeError):
            setattr(report, name, 0)
    assert report.num_inverted_tets == 1


def test_missing_node(write_mesh):
    mesh = k.load_gmsh(write_mesh(FOUR_TETS.replace("2 3 4 5\n", "2 3 4 9\n")))
    with pytest.raises(IndexError, match="^unordered_map::at: key not found$"):
        k.validate_mesh(mesh)


def test_mesh_is_required():
    with pytest.raises(TypeError):
        k.validate_mesh(None)
