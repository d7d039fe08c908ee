"""Physical tags and PEC sets as Python sees them."""
import pytest

import pykorvane as kv
from conftest import five_node_mesh, stderr_of, unit_tet_mesh

# The two tetrahedra, the second tagged 7; triangles tagged 2 share the edge
# (1, 2); one triangle carries no tag.
TWO_TETS = five_node_mesh(
    "4 2 1 1 1 2 3 4", "4 2 7 7 2 3 4 5", "2 2 2 2 1 2 3", "2 2 2 2 1 2 4", "2 1 3 2 3 5", "2 0 1 3 4"
)

TETS_ONLY = unit_tet_mesh("4 1 1 1 2 3 4")

# The tagged triangle names node IDs that the node section lacks.
MISSING_NODES = """$Nodes
1
1 0 0 0
$EndNodes
$Elements
1
1 2 1 9 91 92 93
$EndElements
"""


@pytest.fixture
def two_tets(write_mesh):
    return kv.load_gmsh(write_mesh(TWO_TETS))


def test_empty_records():
    assert kv.BC().dirichlet_nodes == []
    assert kv.BC().dirichlet_edges == []
    assert kv.PhysicalTagInfo().volume_tags == set()
    assert kv.PhysicalTagInfo().surface_tags == set()


def test_edge_pec_counts_a_shared_edge_once(two_tets):
    bc, err = stderr_of(kv.build_edge_pec, two_tets, 2)
    assert err == ""
    tagged = [tri for tri in two_tets.tris if tri.phys == 2]
    expected = sorted({e for tri in tagged for e in tri.edges[:3]})
    assert len(expected) == 5
    assert sorted(bc.dirichlet_edges) == expected
    assert len(bc.dirichlet_edges) == 5
    assert bc.dirichlet_nodes == []


def test_scalar_pec_holds_node_positions(two_tets):
    bc, err = stderr_of(kv.build_scalar_pec, mesh=two_tets, pec_tag=2)
    assert err == ""
    assert sorted(bc.dirichlet_nodes) == sorted(two_tets.nodeIndex[i] for i in (1, 2, 3, 4))
    assert bc.dirichlet_edges == []


def test_edge_pec_of_a_triangle_whose_nodes_are_missing(write_mesh):
    # Edges are numbered from node IDs alone, so the edge set is found.
    bc, err = stderr_of(kv.build_edge_pec, kv.load_gmsh(write_mesh(MISSING_NODES)), 9)
    assert (sorted(bc.dirichlet_edges), err) == ([0, 1, 2], "")


@pytest.mark.parametrize(
    "mesh_text, builder, tag, expected",
    [
        (TWO_TETS, kv.build_edge_pec, 5,
         "WARNING: build_edge_pec() found no edges for PEC tag 5.\n  Available surface tags: 0, 2, 3\n"),
        # A tag that only tetrahedra carry selects no surface.
        (TWO_TETS, kv.build_scalar_pec, 7,
         "WARNING: build_scalar_pec() found no nodes for PEC tag 7.\n  Available surface tags: 0, 2, 3\n"),
        (TWO_TETS, kv.build_edge_pec, -3,
         "WARNING: build_edge_pec() found no edges for PEC tag -3.\n  Available surface tags: 0, 2, 3\n"),
        (TETS_ONLY, kv.build_edge_pec, 1,
         "WARNING: build_edge_pec() found no edges for PEC tag 1.\n  Available surface tags: (none)\n"),
        (TETS_ONLY, kv.build_scalar_pec, 0,
         "WARNING: build_scalar_pec() found no nodes for PEC tag 0.\n  Available surface tags: (none)\n"),
        (MISSING_NODES, kv.build_scalar_pec, 9,
         "WARNING: build_scalar_pec() found no nodes for PEC tag 9.\n  Available surface tags: 9\n"),
    ],
    ids=["edge-unknown-tag", "scalar-volume-tag", "negative-tag", "edge-no-triangles", "scalar-no-triangles",
         "scalar-missing-nodes"],
)
def test_empty_selection_warns_on_stderr_and_returns_empty_set(write_mesh, mesh_text, builder, tag, expected):
    bc, err = stderr_of(builder, kv.load_gmsh(write_mesh(mesh_text)), tag)
    assert err == expected
    assert (bc.dirichlet_nodes, bc.dirichlet_edges) == ([], [])


def test_list_physical_tags(two_tets):
    info = kv.list_physical_tags(two_tets)
    assert info.volume_tags == {1, 7}
    assert info.surface_tags == {0, 2, 3}


@pytest.mark.parametrize("tag", range(-1, 9))
def test_has_tag_agrees_with_the_tag_lists(two_tets, tag):
    info = kv.list_physical_tags(two_tets)
    assert kv.has_surface_tag(two_tets, tag) == (tag in info.surface_tags)
    assert kv.has_volume_tag(mesh=two_tets, tag=tag) == (tag in info.volume_tags)


def test_reads_are_copies(two_tets):
    bc = kv.build_scalar_pec(two_tets, 2)
    nodes = bc.dirichlet_nodes
    nodes.append(99)
    assert bc.dirichlet_nodes == nodes[:-1]
    info = kv.list_physical_tags(two_tets)
    info.surface_tags.add(42)
    assert 42 not in info.surface_tags


@pytest.mark.parametrize(
    "obj, name",
    [(kv.BC(), "dirichlet_nodes"), (kv.BC(), "dirichlet_edges"),
     (kv.PhysicalTagInfo(), "volume_tags"), (kv.PhysicalTagInfo(), "surface_tags")],
)
def test_properties_are_read_only(obj, name):
    with pytest.raises(AttributeError):
        setattr(obj, name, [])


MESH = object()  # stands for the fixture mesh


def _expect_type_error(call, *args):
    with pytest.raises(TypeError):
        call(*args)


@pytest.mark.parametrize("builder", [kv.build_scalar_pec, kv.build_edge_pec])
@pytest.mark.parametrize(
    "args",
    [(None, 5), ("mesh.msh", 5), (MESH, 5.0), (MESH, 2**31), (MESH,)],
    ids=["none-mesh", "str-mesh", "float-tag", "tag-overflow", "missing-tag"],
)
def test_bad_arguments_raise_type_error_without_warning(two_tets, builder, args):
    args = tuple(two_tets if a is MESH else a for a in args)
    _, err = stderr_of(_expect_type_error, builder, *args)
    assert err == ""
