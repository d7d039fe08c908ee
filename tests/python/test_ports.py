"""Port modes, port surfaces and wave ports as Python sees them."""
import gc
import math

import numpy as np
import pytest

import pykorvane as kv
from conftest import DATA, SLIVER_PORT, SQUARE_CORNERS, SQUARE_FACE_RECORDS, gmsh_text, stderr_of

C0 = 299792458.0
MU0 = 1.2566370614359173e-06
ETA_TE10 = 376.730313668
A, B = 0.02286, 0.01016
FREQ = 10e9
OMEGA = 2 * math.pi * FREQ
KC10 = math.pi / A

# Two tetrahedra under a 1 cm square face at z = 0 (tag 2).
SQUARE_PORT_RECORDS = SQUARE_FACE_RECORDS + ("4 2 1 1 1 2 3 5", "4 2 1 1 1 3 4 5")
SQUARE_PORT = gmsh_text(SQUARE_CORNERS + ("5 0 0 0.01",), SQUARE_PORT_RECORDS)


@pytest.fixture(scope="module")
def guide():
    """WR-90 section made with the Gmsh mesher: tags 2 and 3 port faces, 4 walls."""
    return kv.load_gmsh(str(DATA / "wr90_box.msh"))


@pytest.fixture(scope="module")
def walls(guide):
    return set(kv.build_edge_pec(guide, 4).dirichlet_edges)


@pytest.fixture(scope="module")
def eigenvector(guide, walls):
    # With open ends the field uniform along z is TE10 itself, at k^2 = kc^2.
    return kv.compute_te_eigenvector(guide, walls, KC10**2)


@pytest.fixture
def rect():
    return kv.RectWaveguidePort(A, B)


def te10_on(surface, rect):
    mode = kv.solve_te10_mode(rect, FREQ)
    kv.populate_te10_field(surface, rect, mode)
    return mode


def alignment(u, v):
    return abs(np.vdot(u, v)) / (np.linalg.norm(u) * np.linalg.norm(v))


# Physics on the WR-90 guide


@pytest.mark.parametrize("tag", [2, 3])
def test_extracted_port_face_is_flat_and_tagged(guide, tag):
    surface = kv.extract_surface_mesh(guide, tag)
    flat = surface.mesh
    assert flat.num_tris() == len(surface.volume_tri_indices) > 0
    assert all(guide.tris[i].phys == tag for i in surface.volume_tri_indices)
    assert all(node.xyz[2] == 0.0 for node in flat.nodes)
    assert flat.num_tets() == flat.num_edges() == 0
    xs = [node.xyz[0] for node in flat.nodes]
    ys = [node.xyz[1] for node in flat.nodes]
    assert (min(xs), max(xs), min(ys), max(ys)) == pytest.approx((0, A, 0, B), abs=1e-12)


def test_analytic_te10_mode():
    mode = kv.solve_te10_mode(kv.RectWaveguidePort(A, B), FREQ)
    k0 = OMEGA / C0
    beta = math.sqrt(k0**2 - KC10**2)
    assert mode.pol == kv.ModePolarization.TE
    assert (mode.fc, mode.kc, mode.omega) == pytest.approx((C0 / (2 * A), KC10, OMEGA), rel=1e-12)
    assert mode.beta == pytest.approx(beta, rel=1e-12)
    assert mode.Z0 == pytest.approx(k0 * ETA_TE10 / beta, rel=1e-12)
    assert mode.mu == MU0 and len(mode.field) == 0
    below = kv.solve_te10_mode(kv.RectWaveguidePort(A, B), 5e9)
    assert (below.beta, below.Z0) == (0j, 0j)


@pytest.mark.parametrize("length", [0.0, 0.03, 0.1])
def test_straight_section_is_matched_with_the_te10_phase(rect, length):
    beta = math.sqrt((OMEGA / C0) ** 2 - KC10**2)
    s = kv.straight_waveguide_sparams(rect, length, FREQ)
    # Registered before SParams2, the signature shows the library type; the result is an SParams2.
    assert "-> korvane::SParams2" in kv.straight_waveguide_sparams.__doc__
    assert isinstance(s, kv.SParams2)
    assert (s.s11, s.s22) == (0j, 0j)
    assert s.s21 == s.s12 == pytest.approx(complex(math.cos(beta * length), -math.sin(beta * length)), abs=1e-12)


@pytest.mark.parametrize("freq", [5e9, C0 / (2 * A)])
def test_straight_section_reflects_at_and_below_cutoff(rect, freq):
    s = kv.straight_waveguide_sparams(port=rect, length=0.1, freq=freq)
    assert (s.s11, s.s21, s.s12, s.s22) == (1, 0, 0, 1)


@pytest.mark.parametrize("tag", [2, 3])
def test_numerical_te10_port_agrees_with_the_analytic_one(guide, rect, tag):
    surface = kv.extract_surface_mesh(guide, tag)
    analytic = kv.build_wave_port(guide, surface, te10_on(surface, rect))

    modes = kv.solve_port_eigens(surface.mesh, 4, OMEGA, 1.0, 1.0, kv.ModePolarization.TE)
    assert [m.fc for m in modes] == sorted(m.fc for m in modes)
    te10 = min(modes, key=lambda m: abs(m.kc - KC10))
    assert te10.kc == pytest.approx(KC10, rel=0.01)
    assert te10.Z0 == pytest.approx(OMEGA * te10.mu / te10.beta, rel=1e-12)
    assert len(te10.field) == surface.mesh.num_nodes()
    numerical = kv.build_wave_port(volume_mesh=guide, surface=surface, mode=te10)

    assert analytic.surface_tag == numerical.surface_tag == tag
    assert analytic.edges == numerical.edges == sorted(set(analytic.edges))
    assert len(analytic.weights) == len(analytic.edges)
    u, v = analytic.weights.to_numpy(), numerical.weights.to_numpy()
    assert alignment(u, v) > 0.99
    assert np.all(u.real == 0)  # a real TE mode has a purely imaginary transverse E


def test_eigenvector_port_agrees_with_the_analytic_one(guide, walls, eigenvector, rect):
    vector = eigenvector
    assert vector.shape == (guide.num_edges(),) and vector.dtype == np.float64
    assert np.all(vector[sorted(walls)] == 0) and np.any(vector != 0)

    surface = kv.extract_surface_mesh(guide, 2)
    mode = te10_on(surface, rect)
    analytic = kv.build_wave_port(guide, surface, mode)
    port = kv.build_wave_port_from_eigenvector(guide, surface, vector, mode, walls)
    assert port.edges == analytic.edges
    weights = port.weights.to_numpy()
    assert alignment(weights, analytic.weights.to_numpy()) > 0.99
    assert np.sum(abs(weights) ** 2) == pytest.approx(math.sqrt(mode.Z0.real), rel=1e-12)
    assert all(weights[i] == 0 for i, edge in enumerate(port.edges) if edge in walls)


@pytest.mark.parametrize(
    "convert",
    [lambda v: v.reshape(-1, 1), lambda v: np.rint(v * 1e3).astype(np.int64), lambda v: list(v)],
    ids=["column", "int", "list"],
)
def test_eigenvector_forms_accepted(guide, walls, eigenvector, rect, convert):
    vector = eigenvector
    surface = kv.extract_surface_mesh(guide, 2)
    mode = te10_on(surface, rect)
    reference = kv.build_wave_port_from_eigenvector(guide, surface, vector, mode, walls).weights.to_numpy()
    port = kv.build_wave_port_from_eigenvector(guide, surface, convert(vector), mode, walls)
    assert alignment(port.weights.to_numpy(), reference) == pytest.approx(1.0, abs=1e-6)


def test_eigenvector_array_is_writeable_and_its_own(write_mesh):
    mesh = kv.load_gmsh(write_mesh(SQUARE_PORT))
    vector = kv.compute_te_eigenvector(mesh, set(), 0.0)
    assert vector.shape == (mesh.num_edges(),) and np.any(vector != 0)
    vector[:] = 0
    assert np.any(kv.compute_te_eigenvector(mesh, set(), 0.0) != 0)


@pytest.mark.parametrize(
    "call",
    [
        lambda m, s, v, p, w: kv.compute_te_eigenvector(m, sorted(w), 1.0),
        lambda m, s, v, p, w: kv.build_wave_port_from_eigenvector(m, s, v, p, sorted(w)),
        lambda m, s, v, p, w: kv.build_wave_port_from_eigenvector(m, s, np.stack([v, v], axis=1), p, w),
        lambda m, s, v, p, w: kv.build_wave_port_from_eigenvector(m, s, v[None, None, :], p, w),
        lambda m, s, v, p, w: kv.build_wave_port_from_eigenvector(m, s, v, None, w),
    ],
    ids=["list-edges", "list-edges-port", "two-columns", "three-dims", "no-mode"],
)
def test_eigenvector_arguments_that_do_not_convert(guide, walls, call):
    surface = kv.extract_surface_mesh(guide, 2)
    with pytest.raises(TypeError):
        call(guide, surface, np.zeros(guide.num_edges()), kv.PortMode(), walls)


def test_eigenvector_of_wrong_length_is_refused(guide, walls):
    surface = kv.extract_surface_mesh(guide, 2)
    with pytest.raises(RuntimeError):
        kv.build_wave_port_from_eigenvector(guide, surface, np.ones(5), kv.PortMode(), walls)


# populate_te10_field fills the caller's mode


def test_populate_te10_field_changes_the_callers_mode(guide, rect):
    surface = kv.extract_surface_mesh(guide, 2)
    mode = kv.solve_te10_mode(rect, FREQ)
    before = (mode.kc, mode.beta, mode.Z0, mode.omega)
    field_view = mode.field
    assert kv.populate_te10_field(surface, rect, mode) is None
    assert (mode.kc, mode.beta, mode.Z0, mode.omega) == before
    values = mode.field.to_numpy()
    assert len(field_view) == len(values) == surface.mesh.num_nodes()
    xs = np.array([node.xyz[0] for node in surface.mesh.nodes])
    peak = math.sqrt(4 * A * KC10**4 / (B * OMEGA * MU0 * mode.beta.real * math.pi**2))
    assert values == pytest.approx(peak * np.cos(math.pi * xs / A), rel=1e-12, abs=1e-12)
    assert peak == pytest.approx(5.1023, abs=1e-4)


def test_populate_te10_field_through_a_ports_mode_view(guide, rect):
    surface = kv.extract_surface_mesh(guide, 2)
    port = kv.WavePort()
    port.mode = kv.solve_te10_mode(rect, FREQ)
    kv.populate_te10_field(surface, rect, port.mode)
    assert len(port.mode.field) == surface.mesh.num_nodes()
    built = kv.build_wave_port(guide, surface, port.mode)
    assert len(built.weights) == len(built.edges) > 0


def test_mode_at_or_below_cut_off_is_refused_and_left_as_it_was(guide, rect):
    # The frequency given in GHz: 10 Hz lies far below the TE10 cut-off.
    surface = kv.extract_surface_mesh(guide, 2)
    mode = kv.solve_te10_mode(rect, 10)
    assert mode.beta == 0
    with pytest.raises(ValueError, match="^Mode is at or below cut-off: it carries no power$"):
        kv.populate_te10_field(surface, rect, mode)
    assert len(mode.field) == 0
    kv.populate_te10_field(kv.PortSurfaceMesh(), rect, mode)  # nothing to fill, nothing to refuse
    assert len(mode.field) == 0


@pytest.mark.parametrize(
    "unit, width, warned",
    [(1e3, 0.01, "WARNING: port face spans 10 m along x, the mode's a is 0.01 m\n"),
     (1.0, 0.0254, "WARNING: port face spans 0.01 m along x, the mode's a is 0.0254 m\n"),
     (1.0, 0.01 * 1.009, "")],
)
def test_face_of_another_width_than_the_mode_is_reported(write_mesh, unit, width, warned):
    # The 1 cm square face written in millimetres spans 1000 times the
    # mode's width; a face within 1% of it is fine.
    corners = [f"{n} {x * unit} {y * unit} 0" for n, x, y in ((1, 0, 0), (2, 0.01, 0), (3, 0.01, 0.01), (4, 0, 0.01))]
    volume = kv.load_gmsh(write_mesh(gmsh_text(corners + [f"5 0 0 {0.01 * unit}"], SQUARE_PORT_RECORDS)))
    surface = kv.extract_surface_mesh(volume, 2)
    rect = kv.RectWaveguidePort(width, 0.01)
    mode = kv.solve_te10_mode(rect, 20e9)
    _, err = stderr_of(kv.populate_te10_field, surface, rect, mode)
    assert err == warned
    assert len(mode.field) == surface.mesh.num_nodes()


# Records, views and copies


def test_new_records_are_zero():
    mode = kv.PortMode()
    assert mode.pol == kv.ModePolarization.TE
    assert (mode.fc, mode.kc, mode.omega) == (0.0, 0.0, 0.0)
    assert (mode.eps, mode.mu, mode.beta, mode.Z0) == (0j, 0j, 0j, 0j)
    assert len(mode.field) == 0
    port = kv.WavePort()
    assert (port.surface_tag, port.edges, len(port.weights)) == (0, [], 0)
    assert (port.mode.pol, port.mode.fc, port.mode.Z0, len(port.mode.field)) == (kv.ModePolarization.TE, 0.0, 0j, 0)
    surface = kv.PortSurfaceMesh()
    assert (surface.mesh.num_nodes(), surface.mesh.num_tris(), surface.volume_tri_indices) == (0, 0, [])


@pytest.mark.parametrize("args", [(A, B), (-1.0, 0.0), (1, 2)])
def test_rect_port_stores_its_arguments_unchecked(args):
    port = kv.RectWaveguidePort(*args)
    assert (port.a, port.b) == args
    assert kv.RectWaveguidePort(b=args[1], a=args[0]).a == args[0]
    assert (kv.RectWaveguidePort().a, kv.RectWaveguidePort().b) == (0.0, 0.0)


@pytest.mark.parametrize("args", [(A,), (A, B, 0.1), ("a", "b")])
def test_rect_port_other_arguments_list_both_constructors(args):
    with pytest.raises(TypeError, match=r"1\. .*\n.*2\. "):
        kv.RectWaveguidePort(*args)


def test_mode_view_writes_through_and_is_reused():
    port = kv.WavePort()
    view = port.mode
    view.beta = 2.5 + 1j
    assert port.mode.beta == 2.5 + 1j
    assert port.mode is view
    del view
    gc.collect()
    assert port.mode.beta == 2.5 + 1j


def test_mode_view_keeps_the_port_alive():
    view = kv.WavePort().mode
    gc.collect()
    view.kc = 3.0
    assert view.kc == 3.0


def test_assigning_a_mode_copies_it(guide, rect):
    surface = kv.extract_surface_mesh(guide, 2)
    mode = te10_on(surface, rect)
    port = kv.WavePort()
    port.mode = mode
    mode.beta = 1j
    mode.pol = kv.ModePolarization.TM
    kv.populate_te10_field(kv.PortSurfaceMesh(), rect, mode)
    assert port.mode.beta == pytest.approx(158.23825631, rel=1e-9)
    assert port.mode.pol == kv.ModePolarization.TE
    assert len(port.mode.field) == surface.mesh.num_nodes()


def test_pol_read_is_a_copy():
    mode = kv.PortMode()
    read = mode.pol
    mode.pol = kv.ModePolarization.TM
    assert read == kv.ModePolarization.TE and mode.pol.value == 1
    with pytest.raises(TypeError):
        mode.pol = 0
    assert mode.pol == kv.ModePolarization.TM


def test_edges_read_is_a_copy_and_write_replaces():
    port = kv.WavePort()
    port.edges = [4, 7]
    port.edges.append(9)
    port.edges[0] = 1
    assert port.edges == [4, 7]
    port.edges = (2, 3, 5)
    assert port.edges == [2, 3, 5]


def test_vector_views_follow_later_assignments(guide, rect):
    surface = kv.extract_surface_mesh(guide, 2)
    built = kv.build_wave_port(guide, surface, te10_on(surface, rect))
    port = kv.WavePort()
    weights = port.weights
    port.weights = built.weights
    assert len(weights) == len(built.weights)
    assert np.array_equal(weights.to_numpy(), built.weights.to_numpy())
    field = port.mode.field
    port.mode.field = built.mode.field
    assert len(field) == surface.mesh.num_nodes()


@pytest.mark.parametrize("value", [np.zeros(3, complex), [0j, 1j], None])
@pytest.mark.parametrize("owner, name", [("mode", "field"), ("port", "weights")])
def test_vector_members_take_vecc_only(value, owner, name):
    record = kv.PortMode() if owner == "mode" else kv.WavePort()
    with pytest.raises(TypeError):
        setattr(record, name, value)
    assert len(getattr(record, name)) == 0


def test_mode_member_refuses_none():
    port = kv.WavePort()
    port.mode.kc = 2.0
    with pytest.raises(TypeError):
        port.mode = None
    assert port.mode.kc == 2.0


@pytest.mark.parametrize("name", ["mesh", "volume_tri_indices"])
def test_surface_members_are_read_only(name):
    with pytest.raises(AttributeError):
        setattr(kv.PortSurfaceMesh(), name, None)


def test_surface_mesh_view_outlives_other_references(write_mesh):
    surface = kv.extract_surface_mesh(kv.load_gmsh(write_mesh(SQUARE_PORT)), 2)
    mesh = surface.mesh
    assert mesh is surface.mesh
    del surface
    gc.collect()
    assert [node.id for node in mesh.nodes] == [1, 2, 3, 4]
    assert mesh.nodeIndex == {1: 0, 2: 1, 3: 2, 4: 3}


def test_volume_tri_indices_read_is_a_copy(write_mesh):
    surface = kv.extract_surface_mesh(kv.load_gmsh(write_mesh(SQUARE_PORT)), 2)
    surface.volume_tri_indices.append(7)
    assert surface.volume_tri_indices == [0, 1]


# Errors and edge cases of the port functions


def test_num_modes_zero_gives_an_empty_list(guide):
    surface = kv.extract_surface_mesh(guide, 2)
    assert kv.solve_port_eigens(surface.mesh, 0, OMEGA, 1, 1, kv.ModePolarization.TE) == []


def test_tm_modes_vanish_on_the_port_boundary(guide):
    surface = kv.extract_surface_mesh(guide, 2)
    modes = kv.solve_port_eigens(surface.mesh, 1, OMEGA, 1, 1, kv.ModePolarization.TM)
    # TM11 has kc^2 = (pi/a)^2 + (pi/b)^2.
    assert modes[0].kc == pytest.approx(math.hypot(math.pi / A, math.pi / B), rel=0.03)
    on_wall = [i for i, node in enumerate(surface.mesh.nodes)
               if min(node.xyz[0], A - node.xyz[0], node.xyz[1], B - node.xyz[1]) < 1e-12]
    assert on_wall
    assert np.all(modes[0].field.to_numpy()[on_wall] == 0)


@pytest.mark.parametrize(
    "mesh_text, omega, message",
    [(None, 0.0, "Port eigensolver requires a 2D mesh."), (SQUARE_PORT, 0.0, "Port eigensolver requires non-zero frequency.")],
)
def test_port_eigensolver_errors(write_mesh, mesh_text, omega, message):
    mesh = kv.Mesh() if mesh_text is None else kv.extract_surface_mesh(kv.load_gmsh(write_mesh(mesh_text)), 2).mesh
    with pytest.raises(RuntimeError, match=f"^{message}$"):
        kv.solve_port_eigens(mesh, 1, omega, 1, 1, kv.ModePolarization.TE)


@pytest.mark.parametrize(
    "args",
    [(1, 1.0, 1, 1, 0), (1, 1.0, 1, 1, None), (2**31, 1.0, 1, 1, kv.ModePolarization.TE),
     (1.0, 1.0, 1, 1, kv.ModePolarization.TE)],
)
def test_port_eigensolver_arguments_that_do_not_convert(write_mesh, args):
    surface = kv.extract_surface_mesh(kv.load_gmsh(write_mesh(SQUARE_PORT)), 2)
    with pytest.raises(TypeError):
        kv.solve_port_eigens(surface.mesh, *args)


def test_build_wave_port_errors(write_mesh):
    volume = kv.load_gmsh(write_mesh(SQUARE_PORT))
    surface = kv.extract_surface_mesh(volume, 2)
    with pytest.raises(RuntimeError, match="^Port mode field size does not match surface mesh nodes$"):
        kv.build_wave_port(volume, surface, kv.PortMode())
    rect = kv.RectWaveguidePort(0.01, 0.01)
    mode = kv.solve_te10_mode(rect, 20e9)
    kv.populate_te10_field(surface, rect, mode)
    mode.kc = 0
    with pytest.raises(RuntimeError, match="^Port mode has zero cutoff wavenumber$"):
        kv.build_wave_port(volume, surface, mode)
    with pytest.raises(TypeError):
        kv.build_wave_port(volume, None, mode)


def test_zero_area_port_triangle_adds_nothing(write_mesh):
    def weights_by_edge(text):
        volume = kv.load_gmsh(write_mesh(text))
        surface = kv.extract_surface_mesh(volume, 2)
        rect = kv.RectWaveguidePort(0.01, 0.01)
        mode = kv.solve_te10_mode(rect, 20e9)
        kv.populate_te10_field(surface, rect, mode)
        port = kv.build_wave_port(volume, surface, mode)
        return {(volume.edges[e].n0, volume.edges[e].n1): w for e, w in zip(port.edges, port.weights.to_numpy())}

    plain, with_sliver = weights_by_edge(SQUARE_PORT), weights_by_edge(SLIVER_PORT)
    assert any(plain.values())
    assert with_sliver.keys() == plain.keys() | {(1, 6), (2, 6)}
    assert {edge: with_sliver[edge] for edge in plain} == plain
    assert with_sliver[(1, 6)] == with_sliver[(2, 6)] == 0


def test_unknown_tag_gives_an_empty_surface(guide):
    surface = kv.extract_surface_mesh(guide, 99)
    assert (surface.mesh.num_nodes(), surface.mesh.num_tris(), surface.volume_tri_indices) == (0, 0, [])
    with pytest.raises(TypeError):
        kv.extract_surface_mesh(guide, 2**31)
