import gc
import pathlib
import re

import numpy as np
import pytest

import pykorvane as k
from conftest import EXAMPLES_DATA

ElemType = k.ElemType

ONE_TET = "$Nodes\n4\n10 0 0 0\n20 1 0 0\n30 0 1 0\n40 0 0 1\n$EndNodes\n$Elements\n1\n1 4 2 7 12 {}\n$EndElements\n"


def test_empty_records():
    mesh = k.Mesh()
    assert (mesh.nodes, mesh.tets, mesh.tris, mesh.edges, mesh.nodeIndex) == ([], [], [], [], {})
    assert (mesh.num_nodes(), mesh.num_tets(), mesh.num_tris(), mesh.num_edges()) == (0, 0, 0, 0)
    element = k.Element()
    assert (element.type.value, element.type.name) == (0, "???")
    assert element.conn == [0] * 4 and element.edges == [0] * 6 and element.edge_orient == [0] * 6
    node = k.Node()
    assert node.id == 0 and node.xyz.shape == (3,) and not node.xyz.any()


def test_enumeration_is_strict():
    assert ElemType.Tri3 != 2 and not (ElemType.Tri3 == 2)
    assert int(ElemType.Tri3) == 2 and ElemType.Tet4.value == 4
    assert ElemType(2) == ElemType.Tri3
    assert ElemType(3).name == "???"
    with pytest.raises(TypeError):
        ElemType.Tri3 < ElemType.Tet4


@pytest.mark.parametrize(
    "conn, orient",
    [("10 20 30 40", [1] * 6), ("40 30 20 10", [-1] * 6)],
)
def test_tetrahedron_edges_follow_node_ids(write_mesh, conn, orient):
    mesh = k.load_gmsh(write_mesh(ONE_TET.format(conn)))
    tet = mesh.tets[0]
    assert tet.type == ElemType.Tet4 and tet.type != 4
    assert tet.phys == 7 and tet.id == 1
    local = [(0, 1), (0, 2), (0, 3), (1, 2), (1, 3), (2, 3)]
    edges = mesh.edges
    by_local_edge = [(edges[i].n0, edges[i].n1) for i in tet.edges]
    assert by_local_edge == [tuple(sorted((tet.conn[a], tet.conn[b]))) for a, b in local]
    assert sorted(by_local_edge) == [(10, 20), (10, 30), (10, 40), (20, 30), (20, 40), (30, 40)]
    assert tet.edges == [0, 1, 2, 3, 4, 5] and tet.edge_orient == orient


def test_triangle_edges_and_tags(write_mesh):
    mesh = k.load_gmsh(
        write_mesh("$Elements\n2\n1 2 0 3 1 2\n2 2 2 7 12 3 1 2\n$EndElements\n")
    )
    first, second = mesh.tris
    assert first.type == ElemType.Tri3 and first.conn == [3, 1, 2, 0]
    assert [(e.n0, e.n1) for e in mesh.edges] == [(1, 3), (1, 2), (2, 3)]
    assert first.edge_orient == [-1, 1, 1, 0, 0, 0] and first.edges == [0, 1, 2, 0, 0, 0]
    assert (first.phys, second.phys) == (0, 7)
    assert second.edges == first.edges


def test_repeated_node_id_indexes_the_later_node(write_mesh):
    mesh = k.load_gmsh(write_mesh("$Nodes\n3\n5 0 0 0\n6 1 0 0\n5 2 0 0\n$EndNodes\n"))
    assert [n.id for n in mesh.nodes] == [5, 6, 5]
    assert mesh.nodeIndex == {5: 2, 6: 1}


@pytest.mark.parametrize("text", ["", "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n", " $Nodes\n1\n1 0 0 0\n"])
def test_file_without_sections_is_empty(write_mesh, text):
    assert k.load_gmsh(write_mesh(text)).num_nodes() == 0


def test_crlf_file_reads_like_lf(write_mesh):
    text = ONE_TET.format("10 20 30 40")
    lf, crlf = k.load_gmsh(write_mesh(text)), k.load_gmsh(write_mesh(text, "\r\n"))
    assert [n.xyz.tolist() for n in crlf.nodes] == [n.xyz.tolist() for n in lf.nodes]
    assert crlf.tets[0].edges == lf.tets[0].edges


def test_truncated_file_raises(write_mesh):
    path = write_mesh("$Nodes\n4\n1 0 0 0\n")
    message = f"Malformed mesh file: {path} (unexpected end of file)"
    with pytest.raises(RuntimeError, match=f"^{re.escape(message)}$"):
        k.load_gmsh(path)


def skipped_warning(path, count, types):
    return (f"WARNING: {path}: {count} elements of Gmsh types {types} skipped; "
            "only 3-node triangles and 4-node tetrahedra are read\n")


# A second-order mesh as Gmsh writes it (Mesh.ElementOrder = 2): one 10-node
# tetrahedron (type 11) on corners 1-4 and mid-edge nodes 5-10, two of its
# faces as 6-node triangles (9), an edge as a 3-node line (8), a point (15).
SECOND_ORDER = (
    "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n"
    "$Nodes\n10\n1 0 0 0\n2 1 0 0\n3 0 1 0\n4 0 0 1\n5 0.5 0 0\n6 0.5 0.5 0\n7 0 0.5 0\n"
    "8 0 0 0.5\n9 0 0.5 0.5\n10 0.5 0 0.5\n$EndNodes\n"
    "$Elements\n5\n"
    "1 15 2 0 1 1\n"
    "2 8 2 0 1 1 2 5\n"
    "3 9 2 2 1 1 2 3 5 6 7\n"
    "4 9 2 3 2 1 2 4 5 10 8\n"
    "5 11 2 1 1 1 2 3 4 5 6 7 8 9 10\n"
    "$EndElements\n"
)


def test_second_order_mesh_reads_no_elements_and_warns_once(write_mesh, capfd):
    path = write_mesh(SECOND_ORDER)
    mesh = k.load_gmsh(path)
    assert (mesh.num_tets(), mesh.num_tris(), mesh.num_nodes()) == (0, 0, 10)
    assert capfd.readouterr().err == skipped_warning(path, 3, "9, 11")


def test_elements_skipped_in_two_sections_are_counted_together(write_mesh, capfd):
    path = write_mesh(
        "$Elements\n3\n1 11 0 1 2 3 4 5 6 7 8 9 10\n2 4 0 1 2 3 4\n3 9 0 1 2 3 4 5 6\n$EndElements\n"
        "$Elements\n3\n4 15 0 1\n5 9 0 1 2 4 5 10 8\n6 3 0 1 2 3 4\n$EndElements\n"
    )
    assert k.load_gmsh(path).num_tets() == 1
    # distinct types in ascending order, whatever their order in the file
    assert capfd.readouterr().err == skipped_warning(path, 4, "3, 9, 11")


def records(types):
    return "".join(f"{number} {type_code} 0 1 2 3\n" for number, type_code in enumerate(types, 1))


@pytest.mark.parametrize(
    "types, warning",
    [
        # points and lines of higher order: nothing a volume model needs
        ([15, 8, 26, 27, 28, 62, 63, 64, 65, 66], None),
        # the neighbours of those codes are reported
        ([7, 14, 16, 25, 29, 61, 67, 7], (8, "7, 14, 16, 25, 29, 61, 67")),
    ],
    ids=["points_and_lines", "neighbouring_types"],
)
def test_which_skipped_types_are_reported(write_mesh, capfd, types, warning):
    path = write_mesh(f"$Elements\n{len(types) + 1}\n{records(types)}{len(types) + 1} 4 0 1 2 3 4\n$EndElements\n")
    assert k.load_gmsh(path).num_tets() == 1
    assert capfd.readouterr().err == ("" if warning is None else skipped_warning(path, *warning))


def test_failed_read_writes_no_warning(write_mesh, capfd):
    path = write_mesh("$Elements\n2\n1 11 0 1 2 3 4 5 6 7 8 9 10\n2 4 0 1 2 x 4\n$EndElements\n")
    with pytest.raises(RuntimeError, match=f"^{re.escape(f'Malformed mesh file: {path} (line 4)')}$"):
        k.load_gmsh(path)
    assert capfd.readouterr().err == ""


def test_shipped_mesh_counts_and_index():
    mesh = k.load_gmsh(str(EXAMPLES_DATA / "wr90_straight.msh"))
    for name in ("nodes", "tets", "tris", "edges"):
        assert len(getattr(mesh, name)) == getattr(mesh, f"num_{name}")() > 0
    assert all(mesh.nodeIndex[node.id] == i for i, node in enumerate(mesh.nodes))
    assert {t.phys for t in mesh.tets} == {1} and {t.phys for t in mesh.tris} == {2, 3, 4}


def test_views_keep_the_mesh_alive_and_are_shared(write_mesh):
    mesh = k.load_gmsh(write_mesh(ONE_TET.format("10 20 30 40")))
    first, second = mesh.nodes, mesh.nodes
    assert first is not second and all(a is b for a, b in zip(first, second))
    node = first[1]
    xyz = node.xyz
    del mesh, first, second
    gc.collect()
    assert node.id == 20 and xyz.tolist() == [1.0, 0.0, 0.0]
    with pytest.raises(ValueError):
        xyz[0] = 5.0
    assert node.xyz[0] == 1.0


def test_lists_are_copies(write_mesh):
    mesh = k.load_gmsh(write_mesh(ONE_TET.format("10 20 30 40")))
    tets = mesh.tets
    tets.append(k.Element())
    del tets[0]
    assert mesh.num_tets() == 1 and len(mesh.tets) == 1
    index = mesh.nodeIndex
    index.clear()
    assert len(mesh.nodeIndex) == 4


@pytest.mark.parametrize("prop", ["nodes", "nodeIndex"])
def test_properties_are_read_only(prop):
    mesh = k.Mesh()
    with pytest.raises(AttributeError):
        setattr(mesh, prop, [])


def test_path_arguments(write_mesh):
    path = write_mesh(ONE_TET.format("10 20 30 40"))
    assert k.load_gmsh(path.encode()).num_edges() == 6
    with pytest.raises(TypeError):
        k.load_gmsh(path=path)
    with pytest.raises(TypeError):
        k.load_gmsh(pathlib.Path(path))
    with pytest.raises(RuntimeError, match="^Failed to open mesh file: /no/such.msh$"):
        k.load_gmsh("/no/such.msh")


def test_signature_names_a_later_class_by_its_library_type():
    # ElemType is registered after Element, so the getter's signature cannot use its Python name.
    assert k.Element.type.fget.__doc__.splitlines()[0].endswith("-> korvane::ElemType")
