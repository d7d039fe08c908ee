"""Periodic boundary conditions and the periodic extraction as Python sees them."""
import gc
import itertools
import math

import numpy as np
import pytest

import pykorvane as kv

SIDE = 0.01


def cube_text(n=2):
    """An n^3-cell cube of side SIDE, six tetrahedra per cell; tags 1 volume,
    11/12 faces x = 0/SIDE, 13/14 y, 15/16 z. Opposite faces match."""
    def node(i, j, k):
        return 1 + i + (n + 1) * (j + (n + 1) * k)

    nodes = [
        f"{node(i, j, k)} {i * SIDE / n!r} {j * SIDE / n!r} {k * SIDE / n!r}"
        for k in range(n + 1) for j in range(n + 1) for i in range(n + 1)
    ]
    tets = []
    for i, j, k in itertools.product(range(n), repeat=3):
        for axes in itertools.permutations(range(3)):
            corner = [i, j, k]
            path = [node(*corner)]
            for axis in axes:
                corner[axis] += 1
                path.append(node(*corner))
            tets.append(path)
    faces = {}
    for tet in tets:
        for face in itertools.combinations(tet, 3):
            faces.setdefault(tuple(sorted(face)), []).append(face)
    position = {node(i, j, k): (i, j, k) for i, j, k in itertools.product(range(n + 1), repeat=3)}
    tris = []
    for key, found in faces.items():
        if len(found) != 1:
            continue
        for axis in range(3):
            sides = {position[v][axis] for v in key}
            if sides in ({0}, {n}):
                tris.append((11 + 2 * axis + (sides == {n}), found[0]))
    elements = [f"{e + 1} 2 2 {tag} {tag} {' '.join(map(str, tri))}" for e, (tag, tri) in enumerate(tris)]
    elements += [f"{len(tris) + e + 1} 4 2 1 1 {' '.join(map(str, tet))}" for e, tet in enumerate(tets)]
    return ("$MeshFormat\n2.2 0 8\n$EndMeshFormat\n"
            f"$Nodes\n{len(nodes)}\n" + "\n".join(nodes) + "\n$EndNodes\n"
            f"$Elements\n{len(elements)}\n" + "\n".join(elements) + "\n$EndElements\n")


@pytest.fixture(scope="module")
def cube(tmp_path_factory):
    path = tmp_path_factory.mktemp("cube") / "cube.msh"
    path.write_text(cube_text())
    return kv.load_gmsh(str(path))


@pytest.fixture
def pbc(cube):
    return kv.build_periodic_pairs(cube, 11, 12, np.array([SIDE, 0.0, 0.0]))


def test_new_pair_and_condition_are_zero():
    pair = kv.PeriodicPair()
    assert (pair.master_edge, pair.slave_edge, pair.master_orient, pair.slave_orient) == (0, 0, 0, 0)
    np.testing.assert_array_equal(pair.translation, [0, 0, 0])
    pbc = kv.PeriodicBC()
    assert pbc.pairs == [] and pbc.phase_shift == 0j
    np.testing.assert_array_equal(pbc.period_vector, [0, 0, 0])


def test_translation_view_follows_writes_and_is_read_only():
    pair = kv.PeriodicPair()
    view = pair.translation
    pair.translation = [1, 2, 3]
    np.testing.assert_array_equal(view, [1, 2, 3])
    with pytest.raises(ValueError):
        view[0] = 5
    pair.translation = np.array([[4.0], [5.0], [6.0]])
    np.testing.assert_array_equal(pair.translation, [4, 5, 6])
    del pair
    gc.collect()
    np.testing.assert_array_equal(view, [4, 5, 6])  # the view keeps its pair alive


def test_pairs_of_a_cube_face(cube, pbc):
    assert pbc.phase_shift == 1 + 0j
    np.testing.assert_array_equal(pbc.period_vector, [SIDE, 0, 0])
    assert len(pbc.pairs) == kv.count_surface_edges(cube, 11) == kv.count_surface_edges(cube, 12) == 16
    assert kv.validate_periodic_bc(cube, pbc)
    nodes = {node.id: np.array(node.xyz) for node in cube.nodes}
    for pair in pbc.pairs:
        np.testing.assert_array_equal(pair.translation, [SIDE, 0, 0])
        master, slave = cube.edges[pair.master_edge], cube.edges[pair.slave_edge]
        mid = lambda edge: (nodes[edge.n0] + nodes[edge.n1]) / 2
        np.testing.assert_allclose(mid(master) + [SIDE, 0, 0], mid(slave), atol=1e-15)
        direction = np.dot(nodes[master.n1] - nodes[master.n0], nodes[slave.n1] - nodes[slave.n0])
        assert pair.master_orient * pair.slave_orient == np.sign(direction)


def test_default_tolerance_is_a_nanometre(cube):
    # 0.5 nm off still matches, 2 nm off does not.
    kv.build_periodic_pairs(cube, 11, 12, [SIDE + 0.5e-9, 0, 0])
    with pytest.raises(RuntimeError, match="^Could not find matching slave edge for master edge "):
        kv.build_periodic_pairs(cube, 11, 12, [SIDE + 2e-9, 0, 0])
    assert len(kv.build_periodic_pairs(cube, 11, 12, [SIDE + 2e-9, 0, 0], tolerance=1e-8).pairs) == 16


@pytest.mark.parametrize(
    "master, slave, period, message",
    [
        (99, 98, [SIDE, 0, 0], "No edges found on master surface with tag 99"),
        (11, 98, [SIDE, 0, 0], "No edges found on slave surface with tag 98"),
        (11, 12, [SIDE / 3, 0, 0], "Could not find matching slave edge for master edge "),
    ],
)
def test_pairing_errors(cube, master, slave, period, message):
    with pytest.raises(RuntimeError, match=f"^{message}"):
        kv.build_periodic_pairs(cube, master, slave, period)


def test_pairs_read_as_live_views(cube, pbc):
    pairs = pbc.pairs
    pairs.append(kv.PeriodicPair())
    assert len(pbc.pairs) == 16
    pairs[0].master_edge = 7
    assert pbc.pairs[0].master_edge == 7
    assert pbc.pairs[0] is pairs[0]  # a view still alive is reused


def test_assigning_pairs_replaces_them_and_old_views_stay_readable(cube, pbc):
    old = pbc.pairs
    first = (old[0].master_edge, old[0].slave_edge)
    pbc.pairs = old[:2]
    assert len(pbc.pairs) == 2
    assert pbc.pairs[0] is not old[0]
    # The views read before the assignment show the replaced pairs, also
    # after storage of the same size has been taken and written elsewhere.
    gc.collect()
    others = [kv.build_periodic_pairs(cube, 11, 12, [SIDE, 0, 0]) for _ in range(20)]
    for other in others:
        for pair in other.pairs:
            pair.master_edge = pair.slave_edge = -1
    assert (old[0].master_edge, old[0].slave_edge) == first
    assert [pair.master_edge for pair in old[:2]] == [pair.master_edge for pair in pbc.pairs]
    old[0].master_edge = -5  # writes the old storage, not the record
    assert pbc.pairs[0].master_edge == first[0]
    pbc.pairs = []
    del pbc
    gc.collect()
    assert old[15].translation[0] == SIDE


def test_pair_elements_keep_their_condition_alive(cube):
    pair = kv.build_periodic_pairs(cube, 11, 12, [SIDE, 0, 0]).pairs[3]
    gc.collect()
    assert 0 <= pair.master_edge < cube.num_edges()


def test_validation_rejects_a_hand_made_pair_outside_the_mesh(cube, pbc):
    pair = kv.PeriodicPair()
    pair.master_edge, pair.slave_edge, pair.master_orient, pair.slave_orient = 0, cube.num_edges(), 1, 1
    pbc.pairs = [pair]
    assert kv.validate_periodic_bc(cube, pbc) is False
    assert kv.validate_periodic_bc(cube, kv.PeriodicBC()) is False


def test_floquet_phase_is_written_into_the_callers_condition(pbc):
    before = [(p.master_edge, p.slave_edge) for p in pbc.pairs]
    assert kv.set_floquet_phase(pbc, np.array([math.pi / SIDE, 123.0])) is None
    assert abs(pbc.phase_shift - (-1)) < 1e-15
    assert [(p.master_edge, p.slave_edge) for p in pbc.pairs] == before
    np.testing.assert_array_equal(pbc.period_vector, [SIDE, 0, 0])
    with pytest.raises(TypeError):
        kv.set_floquet_phase(pbc, np.array([1.0, 2.0, 3.0]))
    assert abs(pbc.phase_shift - (-1)) < 1e-15


def test_floquet_phase_from_angles():
    k0 = 2 * math.pi * 10e9 / 299792458.0
    assert kv.floquet_phase_from_angle([0.01, 0.02, 0], 0.0, 0.3, k0) == pytest.approx(1 + 0j, abs=1e-15)
    assert kv.floquet_phase_from_angle([0, 0, 0.004], 0.0, 0.0, k0) == pytest.approx(
        complex(math.cos(k0 * 0.004), -math.sin(k0 * 0.004)), abs=1e-15)


def test_count_surface_edges_of_two_triangles(write_mesh):
    mesh = kv.load_gmsh(write_mesh(
        "$Nodes\n4\n1 0 0 0\n2 1 0 0\n3 0 1 0\n4 1 1 0\n$EndNodes\n"
        "$Elements\n2\n1 2 2 7 7 1 2 3\n2 2 2 7 7 2 4 3\n$EndElements\n"))
    assert kv.count_surface_edges(mesh, 7) == 5
    assert kv.count_surface_edges(mesh, surface_tag=8) == 0


def test_periodic_assembly_defaults_to_no_ports(cube, pbc):
    params = kv.MaxwellParams()
    params.omega = 2 * math.pi * 5e9
    bc = kv.BC()
    system = kv.assemble_maxwell_periodic(cube, params, bc, pbc)
    plain = kv.assemble_maxwell(cube, params, bc)
    assert system.A.shape == plain.A.shape
    assert np.count_nonzero(system.b.to_numpy()) == 0
    dense, unfolded = system.A.to_dense(), plain.A.to_dense()
    pair = pbc.pairs[0]
    m, s = pair.master_edge, pair.slave_edge
    # Phase 1: row and column m gain row and column s (times the relative
    # direction), row and column s become the identity. No tetrahedron holds
    # an edge and its translate, so A(m, s) = 0 and A(m, m) gains A(s, s).
    assert dense[s, s] == 1 and np.count_nonzero(dense[s]) == 1 and np.count_nonzero(dense[:, s]) == 1
    assert abs(dense[m, m] - (unfolded[m, m] + unfolded[s, s])) < 1e-12 * abs(unfolded[m, m])
    assert kv.calculate_sparams_periodic(cube, params, bc, pbc, []).shape == (0, 0)


def test_periodic_functions_refuse_arguments_that_do_not_convert(cube, pbc):
    params, bc = kv.MaxwellParams(), kv.BC()
    with pytest.raises(TypeError):
        kv.assemble_maxwell_periodic(cube, params, bc, None)
    with pytest.raises(TypeError):
        kv.calculate_sparams_periodic(cube, params, bc, pbc, [None])
    with pytest.raises(TypeError):
        kv.build_periodic_pairs(cube, 11, 12, [SIDE, 0])
    with pytest.raises(TypeError):
        kv.count_surface_edges(cube, 2**31)


def test_pair_outside_the_mesh_is_an_index_error(cube, pbc):
    pairs = pbc.pairs
    pairs[0].slave_edge = cube.num_edges() + 1
    with pytest.raises(IndexError, match=f"^Edge position out of range: {cube.num_edges() + 1}$"):
        kv.assemble_maxwell_periodic(cube, kv.MaxwellParams(), kv.BC(), pbc)


def test_periodic_extraction_of_a_cell_with_ports(cube, pbc):
    # TE10 ports on the faces z = 0 and z = SIDE of a cell periodic along x.
    freq = 20e9  # above the 15 GHz cut-off of a 1 cm guide
    rect = kv.RectWaveguidePort(SIDE, SIDE)
    ports = []
    for tag in (15, 16):
        surface = kv.extract_surface_mesh(cube, tag)
        mode = kv.solve_te10_mode(rect, freq)
        kv.populate_te10_field(surface, rect, mode)
        ports.append(kv.build_wave_port(cube, surface, mode))
    params = kv.MaxwellParams()
    params.omega = 2 * math.pi * freq
    bc = kv.BC()
    kv.set_floquet_phase(pbc, [0.3 / SIDE, 0.0])
    S = kv.calculate_sparams_periodic(cube, params, bc, pbc, ports)
    assert S.shape == (2, 2) and S.dtype == np.complex128 and np.isfinite(S).all()
    np.testing.assert_array_equal(
        kv.calculate_sparams_periodic(cube, params, bc, kv.PeriodicBC(), ports), kv.calculate_sparams(cube, params, bc, ports))
