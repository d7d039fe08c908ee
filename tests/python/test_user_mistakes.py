"""A new user's first mistakes on the example's road: the exact warning or error each gets, and the
valid settings beside each mistake, which stay silent and give the example's S-matrix."""
import math

import numpy as np
import pytest

import pykorvane as kv
from conftest import EXAMPLES_DATA, WR90_A, WR90_B

EXAMPLE_MESH = EXAMPLES_DATA / "wr90_straight.msh"
FREQ = 10e9
OMEGA = 2 * math.pi * FREQ
NAN = math.nan
INF = math.inf
PORT_TAGS = (2, 3)
WALL_TAG = 4


def te10_port(mesh, tag, freq=FREQ):
    rect = kv.RectWaveguidePort(WR90_A, WR90_B)
    face = kv.extract_surface_mesh(mesh, tag)
    mode = kv.solve_te10_mode(rect, freq)
    kv.populate_te10_field(face, rect, mode)
    return kv.build_wave_port(mesh, face, mode)


def params_with(omega=OMEGA, **settings):
    params = kv.MaxwellParams()
    params.omega = omega
    for name, value in settings.items():
        setattr(params, name, value)
    return params


def debye():
    return kv.materials.DebyeMaterial(eps_static=4.0, eps_inf=2.0, tau=1e-11)


def unused_key(name, tag, volume_tags="1"):
    return f"WARNING: {name} tag {tag} is carried by no tetrahedron; volume tags: {volume_tags}\n"


def empty_port(position):
    return f"WARNING: port {position} has no free edges or weights; it reflects totally (S = -1)\n"


def below_cutoff(position):
    return f"WARNING: port {position} is at or below the cut-off of its mode; the S-matrix is zero\n"


def stderr_of(capfd, call):
    capfd.readouterr()
    result = call()
    return result, capfd.readouterr().err


@pytest.fixture(scope="module")
def mesh():
    return kv.load_gmsh(str(EXAMPLE_MESH))


@pytest.fixture(scope="module")
def bc(mesh):
    return kv.build_edge_pec(mesh, WALL_TAG)


@pytest.fixture(scope="module")
def ports(mesh):
    return [te10_port(mesh, tag) for tag in PORT_TAGS]


@pytest.fixture(scope="module")
def empty_guide_s(mesh, bc, ports):
    return kv.calculate_sparams_eigenmode(mesh, params_with(), bc, ports)


# Node block of Gmsh text.


def node_block(lines):
    start = lines.index("$Nodes") + 2
    return start, start + int(lines[start - 1])


def transformed_mesh(tmp_path, transform, name):
    """The example's mesh file with every node moved by transform(x, y, z), written under tmp_path."""
    lines = EXAMPLE_MESH.read_text().splitlines()
    first, last = node_block(lines)
    for k in range(first, last):
        fields = lines[k].split()
        x, y, z = transform(*map(float, fields[1:]))
        lines[k] = f"{fields[0]} {x!r} {y!r} {z!r}"
    path = tmp_path / name
    path.write_text("\n".join(lines) + "\n")
    return str(path)


def about_x(degrees):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    return lambda x, y, z: (x, c * y - s * z, s * y + c * z)


def about_y(degrees):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    return lambda x, y, z: (c * x + s * z, y, -s * x + c * z)


def half_turn_about_z(x, y, z):
    return -x, -y, z


# Gmsh's node order of the second-order elements: corners, then the middles of these edges.
TRIANGLE6_EDGES = ((0, 1), (1, 2), (2, 0))
TETRAHEDRON10_EDGES = ((0, 1), (1, 2), (2, 0), (3, 0), (3, 2), (3, 1))
SECOND_ORDER = {2: (9, TRIANGLE6_EDGES), 4: (11, TETRAHEDRON10_EDGES)}


def second_order_text(text):
    """The linear Gmsh text made second order: a node at the middle of every element edge, 6-node
    triangles (type 9) and 10-node tetrahedra (type 11)."""
    lines = text.splitlines()
    first, last = node_block(lines)
    xyz = {int(f[0]): np.array([float(v) for v in f[1:]]) for f in (line.split() for line in lines[first:last])}
    middles = {}

    def middle(a, b):
        key = (min(a, b), max(a, b))
        if key not in middles:
            middles[key] = max(xyz) + len(middles) + 1
        return middles[key]

    start = lines.index("$Elements") + 2
    end = start + int(lines[start - 1])
    elements = []
    for line in lines[start:end]:
        fields = [int(v) for v in line.split()]
        number, kind, tag_count = fields[:3]
        tags, nodes = fields[3:3 + tag_count], fields[3 + tag_count:]
        new_kind, edges = SECOND_ORDER[kind]
        nodes += [middle(nodes[a], nodes[b]) for a, b in edges]
        elements.append(" ".join(map(str, [number, new_kind, tag_count, *tags, *nodes])))
    extra = [f"{node} {' '.join(repr(float(v)) for v in (xyz[a] + xyz[b]) / 2)}" for (a, b), node in middles.items()]
    node_lines = lines[first:last] + extra
    return "\n".join(lines[:first - 1] + [str(len(node_lines))] + node_lines + lines[last:start - 1]
                     + [str(len(elements))] + elements + lines[end:]) + "\n"


# The example's S-matrix, the reference of every row that only warns.


def test_the_example_is_silent_and_transmits_the_te10_wave(mesh, bc, capfd):
    # Faces exactly at z = 0 and z = L write nothing.
    def road():
        ports = [te10_port(mesh, tag) for tag in PORT_TAGS]
        return kv.calculate_sparams_eigenmode(mesh, params_with(), bc, ports)

    S, err = stderr_of(capfd, road)
    assert err == ""
    assert abs(S[0, 0]) == pytest.approx(0.0091, abs=2e-4)
    assert abs(S[1, 0]) == pytest.approx(0.9990, abs=2e-4)
    np.testing.assert_allclose(S, S.T, rtol=0, atol=1e-12)


# Port faces that are not planes of constant z.


def face_extent(mesh, tag, axis):
    ids = {node for tri in mesh.tris if tri.phys == tag for node in tri.conn[:3]}
    values = [mesh.nodes[mesh.nodeIndex[i]].xyz[axis] for i in ids]
    return max(values) - min(values)


TILT = "WARNING: port face is not a plane of constant z: it spans {:.6g} m along z\n"
WIDTH = "WARNING: port face spans {:.6g} m along x, the mode's a is 0.02286 m\n"


@pytest.mark.parametrize("transform, expected", [
    # The broad wall stays along x; the face's shadow on x-y is b cos 80° high.
    (about_x(80), TILT.format(WR90_B * math.sin(math.radians(80)))),
    # The shadow is a cos 45° wide: the width warning of the field, then the tilt of the face.
    (about_y(45), WIDTH.format(WR90_A * math.cos(math.radians(45)))
     + TILT.format(WR90_A * math.sin(math.radians(45)))),
    # Turned in the x-y plane the faces keep constant z.
    (half_turn_about_z, ""),
], ids=["80 deg about x", "45 deg about y", "half turn about z"])
def test_a_rotated_mesh_warns_once_per_port_it_builds(tmp_path, capfd, transform, expected):
    rotated = kv.load_gmsh(transformed_mesh(tmp_path, transform, "rotated.msh"))
    _, err = stderr_of(capfd, lambda: te10_port(rotated, 2))
    assert err == expected
    _, again = stderr_of(capfd, lambda: te10_port(rotated, 2))
    assert again == expected


def test_a_tilted_face_warns_when_built_not_when_extracted(tmp_path, mesh, ports, capfd):
    rotated = kv.load_gmsh(transformed_mesh(tmp_path, about_x(80), "tilted.msh"))
    assert face_extent(rotated, 2, 2) == pytest.approx(WR90_B * math.sin(math.radians(80)), rel=1e-12)
    tilted = [te10_port(rotated, tag) for tag in PORT_TAGS]
    assert [port.edges for port in tilted] == [port.edges for port in ports]
    # The ports get the modes of their shadows on x-y: far from the guide's S (|S21| 0.844).
    S, err = stderr_of(capfd, lambda: kv.calculate_sparams_eigenmode(rotated, params_with(),
                                                                      kv.build_edge_pec(rotated, WALL_TAG), tilted))
    assert err == ""
    assert abs(S[1, 0]) < 0.9


def test_a_half_turn_about_z_keeps_the_examples_s(tmp_path, empty_guide_s, capfd):
    turned = kv.load_gmsh(transformed_mesh(tmp_path, half_turn_about_z, "turned.msh"))
    S, err = stderr_of(capfd, lambda: kv.calculate_sparams_eigenmode(
        turned, params_with(), kv.build_edge_pec(turned, WALL_TAG), [te10_port(turned, tag) for tag in PORT_TAGS]))
    assert err == ""
    np.testing.assert_allclose(S, empty_guide_s, rtol=0, atol=1e-9)


# Region keys that no tetrahedron carries: the material silently falls back to the global one.


@pytest.mark.parametrize("name, value", [
    ("eps_r_regions", {99: 4.0}),
    ("mu_r_regions", {99: 2.0}),
    ("eps_models", {99: debye()}),
    ("mu_models", {99: debye()}),
    ("pml_regions", {99}),
    # Values never used are never checked.
    ("eps_r_regions", {99: NAN}),
    ("mu_r_regions", {99: 0.0}),
])
def test_a_key_no_tetrahedron_carries_warns_and_leaves_the_empty_guide(mesh, bc, ports, empty_guide_s, capfd,
                                                                       name, value):
    S, err = stderr_of(capfd, lambda: kv.calculate_sparams_eigenmode(mesh, params_with(**{name: value}), bc, ports))
    assert err == unused_key(name, 99)
    np.testing.assert_array_equal(S, empty_guide_s)


def test_unused_keys_of_several_maps_in_their_order_keys_ascending(mesh, bc, ports, capfd):
    # Port face tag 2 given as a PML region, a region map of mistyped tags beside the right one.
    wrong = dict(eps_r_regions={99: 3.0, 1: 2.2, -5: 3.0, 30: 3.0, 7: 3.0}, mu_r_regions={5: 1.5},
                 eps_models={42: debye()}, mu_models={3: debye()}, pml_regions={8, 2}, pml_sigma=NAN)
    S, err = stderr_of(capfd, lambda: kv.calculate_sparams_eigenmode(mesh, params_with(**wrong), bc, ports))
    assert err == "".join([unused_key("eps_r_regions", tag) for tag in (-5, 7, 30, 99)]
                          + [unused_key("mu_r_regions", 5), unused_key("eps_models", 42), unused_key("mu_models", 3),
                             unused_key("pml_regions", 2), unused_key("pml_regions", 8)])
    right, quiet = stderr_of(capfd, lambda: kv.calculate_sparams_eigenmode(
        mesh, params_with(eps_r_regions={1: 2.2}), bc, ports))
    assert quiet == ""
    np.testing.assert_array_equal(S, right)


def plain(mesh, params, bc, ports):
    return kv.calculate_sparams(mesh, params, bc, ports)


def eigenmode(mesh, params, bc, ports):
    return kv.calculate_sparams_eigenmode(mesh, params, bc, ports)


def periodic(mesh, params, bc, ports):
    return kv.calculate_sparams_periodic(mesh, params, bc, kv.PeriodicBC(), ports)


def normalized_weights(mesh, params, bc, ports):
    copies = [te10_port(mesh, tag) for tag in PORT_TAGS]
    kv.normalize_port_weights(mesh, params, bc, copies)
    return np.array([port.weights.to_numpy() for port in copies])


def assembled(mesh, params, bc, ports):
    return kv.assemble_maxwell(mesh, params, bc, ports, 0).A.to_dense()


def assembled_periodic(mesh, params, bc, ports):
    return kv.assemble_maxwell_periodic(mesh, params, bc, kv.PeriodicBC(), ports, 0).A.to_dense()


def embedded_patterns(mesh, params, bc, ports):
    config = kv.ArrayPatternConfig()
    config.theta_rad = [0.0, 1.0, 2.0]
    config.k0 = OMEGA / 299792458.0
    return np.array([[p.magnitude for p in pattern.pattern_phi0 + pattern.pattern_phi90]
                     for pattern in kv.compute_embedded_patterns(mesh, params, bc, ports, config)])


PATHS = [plain, eigenmode, periodic, normalized_weights, assembled, assembled_periodic, embedded_patterns]


@pytest.mark.parametrize("path", PATHS, ids=lambda path: path.__name__)
def test_every_path_warns_once_per_call_and_computes_the_same(mesh, bc, ports, capfd, path):
    clean, clean_err = stderr_of(capfd, lambda: path(mesh, params_with(eps_r_regions={1: 2.2}), bc, ports))
    mistyped = params_with(eps_r_regions={1: 2.2, 11: 2.2}, pml_regions={99})
    result, err = stderr_of(capfd, lambda: path(mesh, mistyped, bc, ports))
    # The warnings come from the assembly, before the reports of the normalisation.
    assert err == unused_key("eps_r_regions", 11) + unused_key("pml_regions", 99) + clean_err
    np.testing.assert_array_equal(result, clean)


# A second-order mesh: the reader keeps only first-order elements, so nothing is left of it.


def test_a_second_order_mesh_is_read_empty_and_said_so(tmp_path, capfd):
    linear = kv.load_gmsh(str(EXAMPLE_MESH))
    path = tmp_path / "wr90_second_order.msh"
    path.write_text(second_order_text(EXAMPLE_MESH.read_text()))
    mesh, err = stderr_of(capfd, lambda: kv.load_gmsh(str(path)))
    skipped = len(linear.tris) + linear.num_tets()
    assert err == (f"WARNING: {path}: {skipped} elements of Gmsh types 9, 11 skipped; "
                   "only 3-node triangles and 4-node tetrahedra are read\n")
    assert (mesh.num_tets(), len(mesh.tris), len(mesh.edges)) == (0, 0, 0)

    # The road goes on to total reflection; the eigenmode extraction reads its ports before it assembles.
    bc = kv.build_edge_pec(mesh, WALL_TAG)
    ports = [te10_port(mesh, tag) for tag in PORT_TAGS]
    assert [port.edges for port in ports] == [[], []]
    capfd.readouterr()
    S, err = stderr_of(capfd, lambda: kv.calculate_sparams_eigenmode(mesh, params_with(eps_r_regions={1: 2.2}), bc,
                                                                      ports))
    assert err == empty_port(0) + empty_port(1) + unused_key("eps_r_regions", 1, "(none)")
    np.testing.assert_array_equal(S, -np.eye(2))
    S, err = stderr_of(capfd, lambda: kv.calculate_sparams(mesh, params_with(eps_r_regions={1: 2.2}), bc, ports))
    assert err == unused_key("eps_r_regions", 1, "(none)") + empty_port(0) + empty_port(1)
    np.testing.assert_array_equal(S, -np.eye(2))


# One port listed twice.


def shared(first, second, triangles):
    return (f"WARNING: ports {first} and {second} share {triangles} face triangles; each loads them, "
            "so S is not that of separate ports\n")


def test_a_port_listed_twice_is_said_to_share_its_face(mesh, bc, ports, capfd):
    triangles = len(kv.extract_surface_mesh(mesh, 2).mesh.tris)
    assert triangles == sum(tri.phys == 2 for tri in mesh.tris) > 0
    p0, p1 = ports
    S, err = stderr_of(capfd, lambda: kv.calculate_sparams_eigenmode(mesh, params_with(), bc, [p0, p1, p0]))
    assert err == shared(0, 2, triangles)
    assert S.shape == (3, 3)
    np.testing.assert_allclose(S, S.T, rtol=0, atol=1e-12)
    # Pairs ascending, each once.
    _, err = stderr_of(capfd, lambda: kv.calculate_sparams_eigenmode(mesh, params_with(), bc, [p1, p0, p1, p0]))
    assert err == shared(0, 2, triangles) + shared(1, 3, triangles)


# Values that are not physical: refused before anything is assembled or written.


ERRORS = [
    ("negative omega", dict(omega=-OMEGA), "Angular frequency must be non-negative"),
    ("negative infinite omega", dict(omega=-INF), "Angular frequency must be finite"),
    ("NaN omega", dict(omega=NAN), "Angular frequency must be finite"),
    ("negative omega before the materials", dict(omega=-OMEGA, eps_r=NAN), "Angular frequency must be non-negative"),
    ("NaN pml_sigma", dict(pml_regions={1}, pml_sigma=NAN), "pml_sigma must be finite and non-negative"),
    ("negative pml_sigma", dict(pml_regions={1}, pml_sigma=-1e9), "pml_sigma must be finite and non-negative"),
    ("infinite pml_sigma", dict(pml_regions={1}, pml_sigma=INF), "pml_sigma must be finite and non-negative"),
    ("pml_sigma before the materials", dict(pml_regions={1}, pml_sigma=-1.0, eps_r=NAN),
     "pml_sigma must be finite and non-negative"),
    ("NaN eps_r", dict(eps_r=NAN), "eps_r must be finite"),
    ("infinite lossy eps_r", dict(eps_r=complex(2.2, -INF)), "eps_r must be finite"),
    ("NaN mu_r", dict(mu_r=NAN), "mu_r must be finite and non-zero"),
    ("zero mu_r", dict(mu_r=0.0), "mu_r must be finite and non-zero"),
    ("eps_r before mu_r", dict(eps_r=NAN, mu_r=0.0), "eps_r must be finite"),
    ("NaN in eps_r_regions", dict(eps_r_regions={1: NAN}), "eps_r of region 1 must be finite"),
    ("NaN in mu_r_regions", dict(mu_r_regions={1: NAN}), "mu_r of region 1 must be finite and non-zero"),
    ("zero in mu_r_regions", dict(mu_r_regions={1: 0.0}), "mu_r of region 1 must be finite and non-zero"),
    # omega_p squared overflows.
    ("model infinite at omega", dict(eps_models={1: kv.materials.DrudeMaterial(omega_p=1e200, gamma=0.0)}),
     "eps_r of region 1 must be finite"),
]


@pytest.mark.parametrize("path", [plain, eigenmode, periodic, normalized_weights, assembled],
                         ids=lambda path: path.__name__)
@pytest.mark.parametrize("settings, message", [row[1:] for row in ERRORS], ids=[row[0] for row in ERRORS])
def test_a_value_that_is_not_physical_is_refused_before_any_warning(mesh, bc, ports, capfd, path, settings,
                                                                    message):
    # An unused key as well: its warning would come after the checks.
    params = params_with(**{"omega": OMEGA, **settings, "mu_models": {99: debye()}})
    capfd.readouterr()
    with pytest.raises(ValueError) as refused:
        path(mesh, params, bc, ports)
    assert str(refused.value) == message
    assert capfd.readouterr().err == ""


@pytest.mark.parametrize("settings", [dict(port_abc_scale=-0.5), dict(port_abc_scale=0.0),
                                      dict(port_abc_scale=NAN), dict(port_abc_scale=INF),
                                      dict(port_abc_scale=-INF), dict(port_abc_scale=0.0, eps_r=NAN)],
                         ids=["-0.5", "0", "NaN", "inf", "-inf", "before the materials"])
def test_a_port_load_scale_that_is_not_positive_and_finite_is_refused(mesh, bc, ports, capfd, settings):
    capfd.readouterr()
    with pytest.raises(ValueError) as refused:
        kv.calculate_sparams_eigenmode(mesh, params_with(**settings, eps_r_regions={99: 4.0}), bc, ports)
    assert str(refused.value) == "port_abc_scale must be positive and finite"
    assert capfd.readouterr().err == ""


# The valid settings beside each refused one.


@pytest.mark.parametrize("settings, equivalent", [
    # A global value that every tetrahedron's region overrides is never used.
    (dict(eps_r=NAN, eps_r_regions={1: 1.0}), {}),
    (dict(mu_r=NAN, mu_r_regions={1: 1.0}), {}),
    (dict(mu_r=0.0, mu_r_regions={1: 1.0}), {}),
    (dict(eps_r=NAN, eps_models={1: debye()}), dict(eps_r_regions={1: debye().eval_eps(OMEGA)})),
    # No tetrahedron in a uniform PML region.
    (dict(pml_sigma=NAN), {}),
    (dict(pml_sigma=-1e9), {}),
    # The plain extraction has no port load to scale.
    (dict(port_abc_scale=-0.5), {}),
], ids=["eps_r overridden", "mu_r overridden", "zero mu_r overridden", "eps_r overridden by a model",
        "NaN pml_sigma without PML", "negative pml_sigma without PML", "plain extraction ignores port_abc_scale"])
def test_a_value_no_tetrahedron_uses_is_not_checked(mesh, bc, ports, capfd, settings, equivalent):
    extract = plain if "port_abc_scale" in settings else eigenmode
    S, err = stderr_of(capfd, lambda: extract(mesh, params_with(**settings), bc, ports))
    assert err == ""
    np.testing.assert_array_equal(S, extract(mesh, params_with(**equivalent), bc, ports))


def test_at_zero_frequency_the_pml_conductivity_and_the_load_scale_are_not_used(mesh, bc, ports, capfd):
    unphysical = dict(omega=0.0, pml_regions={1}, pml_sigma=-1e9, port_abc_scale=-0.5)
    A, err = stderr_of(capfd, lambda: kv.assemble_maxwell(mesh, params_with(**unphysical), bc).A.to_dense())
    assert err == ""
    np.testing.assert_array_equal(A, kv.assemble_maxwell(mesh, params_with(omega=0.0), bc).A.to_dense())
    # The documented all-zero S of a port at or below its cut-off, with no error.
    S, err = stderr_of(capfd, lambda: kv.calculate_sparams_eigenmode(mesh, params_with(**unphysical), bc, ports))
    assert err == below_cutoff(0) + below_cutoff(1)
    np.testing.assert_array_equal(S, np.zeros((2, 2)))


@pytest.mark.parametrize("scale", [-0.5, 0.0, NAN, INF])
def test_below_cut_off_any_load_scale_gives_the_zero_s(mesh, bc, ports, capfd, scale):
    # 6 GHz lies below the TE10 cut-off of WR-90 (6.56 GHz); the ports were built at 10 GHz.
    S, err = stderr_of(capfd, lambda: kv.calculate_sparams_eigenmode(
        mesh, params_with(omega=2 * math.pi * 6e9, port_abc_scale=scale), bc, ports))
    assert err == below_cutoff(0) + below_cutoff(1)
    np.testing.assert_array_equal(S, np.zeros((2, 2)))


def test_a_tiny_positive_load_scale_is_valid_and_nearly_opens_the_ports(mesh, bc, ports, capfd):
    # S = -1 + O(scale): the load and the excitation both scale with it.
    S, err = stderr_of(capfd, lambda: kv.calculate_sparams_eigenmode(mesh, params_with(port_abc_scale=1e-12), bc,
                                                                      ports))
    assert err == ""
    assert 0.0 < np.abs(S + np.eye(2)).max() < 1e-9
