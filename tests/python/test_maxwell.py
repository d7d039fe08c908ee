"""Maxwell parameters and the assembled Maxwell system as Python sees them."""
import gc
import math

import numpy as np
import pytest

import pykorvane as kv
from conftest import SQUARE_CORNERS, SQUARE_FACE_RECORDS, gmsh_text
from pykorvane.materials import DebyeMaterial, DrudeMaterial

OMEGA = 2 * math.pi * 10e9
PORT_ABC_NONE = getattr(kv.PortABCType, "None")


@pytest.fixture
def params():
    return kv.MaxwellParams()


def test_defaults(params):
    assert (params.omega, params.eps_r, params.mu_r, params.pml_sigma) == (0.0, 1 + 0j, 1 + 0j, 0.0)
    assert (params.eps_r_regions, params.mu_r_regions, params.eps_models, params.mu_models) == ({}, {}, {}, {})
    assert params.pml_regions == set()
    assert (params.use_abc, params.use_port_abc, params.use_eigenmode_excitation) == (False, False, False)
    assert params.port_abc_type == kv.PortABCType.Beta
    assert (params.port_weight_scale, params.port_abc_scale) == (1.0, 0.5)


def test_no_graded_pml_members(params):
    for name in ("pml_region_specs", "pml_sigma_floor"):
        assert not hasattr(params, name)
    with pytest.raises(AttributeError):
        params.pml_sigma_floor = False


def test_region_maps_are_copied_on_read_and_replaced_on_write(params):
    params.eps_r = 2 - 0.5j
    params.eps_r_regions[3] = 9  # a copy: nothing stored
    assert params.eps_r_regions == {}
    params.eps_r_regions = {3: 4}
    assert params.eps_r_regions == {3: 4 + 0j}
    assert (params.get_eps_r(3), params.get_eps_r(7)) == (4 + 0j, 2 - 0.5j)
    params.mu_r_regions = {5: 2}
    assert (params.get_mu_r(5), params.get_mu_r(phys_tag=6)) == (2 + 0j, 1 + 0j)
    params.eps_r_regions = {}
    assert params.get_eps_r(3) == 2 - 0.5j


def test_pml_regions_take_a_set_only(params):
    params.pml_regions.add(5)
    assert params.pml_regions == set()
    params.pml_regions = {5, 6}
    assert params.pml_regions == {5, 6}
    params.pml_regions = frozenset({7})
    assert params.pml_regions == {7}
    with pytest.raises(TypeError):
        params.pml_regions = [5]
    assert params.pml_regions == {7}


def test_port_abc_type_takes_the_enumeration_only(params):
    params.port_abc_type = kv.PortABCType.BetaNorm
    assert params.port_abc_type.value == 2
    params.port_abc_type = kv.PortABCType(4)
    assert params.port_abc_type == kv.PortABCType.ModalAdmittance
    for wrong in (2, "Beta", None):
        with pytest.raises(TypeError):
            params.port_abc_type = wrong
    assert params.port_abc_type == kv.PortABCType.ModalAdmittance


def test_port_abc_type_read_is_a_copy(params):
    read = params.port_abc_type
    params.port_abc_type = PORT_ABC_NONE
    assert read == kv.PortABCType.Beta
    assert params.port_abc_type is not params.port_abc_type


def test_member_none_is_reached_through_getattr_and_members():
    assert PORT_ABC_NONE is kv.PortABCType.__members__["None"]
    assert kv.PortABCType(0) == PORT_ABC_NONE
    assert PORT_ABC_NONE.name == kv.PortABCType(0).name == "None"
    assert int(PORT_ABC_NONE) == 0


@pytest.mark.parametrize(
    "name, value, stored",
    [("omega", 1, 1.0), ("eps_r", 3, 3 + 0j), ("mu_r", 2.5, 2.5 + 0j), ("pml_sigma", 7, 7.0),
     ("use_abc", True, True), ("use_port_abc", True, True), ("port_weight_scale", 2, 2.0),
     ("port_abc_scale", 0.25, 0.25), ("use_eigenmode_excitation", True, True)],
)
def test_scalar_properties_round_trip(params, name, value, stored):
    setattr(params, name, value)
    read = getattr(params, name)
    assert read == stored and type(read) is type(stored)


def test_set_model_shares_the_python_object(params):
    debye = DebyeMaterial(80.0, 5.0, 1e-11)
    params.eps_r_regions = {3: 4 - 0.1j}
    params.set_eps_model(3, debye)
    assert params.eps_models[3] is debye
    assert params.get_eps_r(3) == 4 - 0.1j  # without omega the model is not consulted
    assert params.get_eps_r(3, OMEGA) == debye.eval_eps(OMEGA)
    assert params.get_eps_r(phys_tag=3, omega=OMEGA) == debye.eval_eps(OMEGA)


def test_one_model_in_several_maps_and_records(params):
    drude = DrudeMaterial(1e16, 1e14)
    other = kv.MaxwellParams()
    params.set_eps_model(1, drude)
    params.set_eps_model(2, drude)
    other.eps_models = {9: drude}
    models = params.eps_models
    assert models[1] is drude and models[2] is drude and other.eps_models[9] is drude


def test_model_outlives_its_python_name(params):
    params.set_eps_model(3, DebyeMaterial(80.0, 5.0, 1e-11))
    gc.collect()
    model = params.eps_models[3]
    assert isinstance(model, DebyeMaterial) and model.eps_static == 80.0
    assert params.get_eps_r(3, 0.0) == 80 + 0j


def test_set_model_replaces_one_entry_only(params):
    first, second, third = (DebyeMaterial(e, 1.0, 1e-11) for e in (2.0, 3.0, 4.0))
    params.eps_models = {1: first, 2: second}
    params.set_eps_model(2, third)
    assert params.eps_models == {1: first, 2: third}


def test_permeability_model_answers_through_eval_mu(params):
    params.mu_r_regions = {5: 2}
    params.set_mu_model(5, DebyeMaterial(80.0, 5.0, 1e-11))
    assert params.get_mu_r(5, OMEGA) == 1 + 0j
    assert params.get_mu_r(5) == 2 + 0j


@pytest.mark.parametrize("maps", [("eps_models", "mu_models"), ("mu_models", "eps_models")])
def test_assigning_an_empty_dict_clears_that_map_only(params, maps):
    cleared, kept = maps
    model = DebyeMaterial(80.0, 5.0, 1e-11)
    params.set_eps_model(1, model)
    params.set_mu_model(1, model)
    setattr(params, cleared, {})
    assert getattr(params, cleared) == {}
    assert getattr(params, kept)[1] is model


def test_dict_read_is_a_copy(params):
    model = DebyeMaterial(80.0, 5.0, 1e-11)
    params.eps_models[3] = model
    assert params.eps_models == {}


@pytest.mark.parametrize("store", ["setter", "dict"])
def test_none_is_an_empty_model(params, store):
    params.eps_r_regions = {3: 6}
    if store == "setter":
        params.set_eps_model(3, None)
    else:
        params.eps_models = {3: None}
    assert params.eps_models == {3: None}
    assert params.get_eps_r(3, OMEGA) == 6 + 0j


@pytest.mark.parametrize(
    "call",
    [
        lambda p: p.set_eps_model(3, 4.0),
        lambda p: p.set_mu_model(2**31, None),
        lambda p: setattr(p, "eps_models", {3: "Debye"}),
        lambda p: setattr(p, "mu_models", {2**31: None}),
        lambda p: setattr(p, "eps_r_regions", {1.5: 1}),
        lambda p: p.get_eps_r(1, 2.0, 3.0),
        lambda p: p.get_mu_r("1"),
    ],
)
def test_arguments_that_do_not_convert(params, call):
    with pytest.raises(TypeError):
        call(params)
    assert (params.eps_models, params.mu_models, params.eps_r_regions) == ({}, {}, {})


@pytest.mark.parametrize("name", ["eps_models", "mu_models"])
def test_model_map_signatures_name_the_library_type(name):
    prop = vars(kv.MaxwellParams)[name]
    for accessor in (prop.fget, prop.fset):
        assert "korvane::materials::DispersiveMaterial" in accessor.__doc__


def test_no_new_attributes(params):
    with pytest.raises(AttributeError):
        params.frequency = 1e9


# Assembly

C0 = 299792458.0

# Two tetrahedra (tags 1 and 7) under a 1 cm square port face (tag 2);
# triangle 3 (tag 4) is a PEC wall sharing the port edge 1-2.
TWO_TETS = gmsh_text(
    SQUARE_CORNERS + ("5 0.004 0.003 0.01",),
    SQUARE_FACE_RECORDS + ("2 2 4 1 1 2 5", "4 2 1 1 1 2 3 5", "4 2 7 1 1 3 4 5"),
)


@pytest.fixture
def two_tets(write_mesh):
    return kv.load_gmsh(write_mesh(TWO_TETS))


@pytest.fixture
def square_port(two_tets):
    square = kv.RectWaveguidePort(0.01, 0.01)
    surface = kv.extract_surface_mesh(two_tets, 2)
    mode = kv.solve_te10_mode(square, 20e9)
    kv.populate_te10_field(surface, square, mode)
    return kv.build_wave_port(two_tets, surface, mode)


def edge_mass(mesh, edges, grad, overlap, local):
    """int N_e . N_f of the global Whitney functions l_n0 grad l_n1 - l_n1 grad l_n0
    of `edges` over one simplex: grad[k] the gradient of barycentric k, overlap(p, q)
    the integral of l_p l_q, local the simplex position of each node ID."""
    ends = [(local[mesh.edges[e].n0], local[mesh.edges[e].n1]) for e in edges]
    return np.array([[overlap(i, k) * grad[j] @ grad[l] - overlap(i, l) * grad[j] @ grad[k]
                      - overlap(j, k) * grad[i] @ grad[l] + overlap(j, l) * grad[i] @ grad[k]
                      for k, l in ends] for i, j in ends])


def absorbing_faces(mesh, ports):
    """(triangle, its one tetrahedron) for every face of the mesh's surface that
    no port covers with its edges, each face once."""
    faces = {}
    for tri in mesh.tris:
        nodes = set(tri.conn[:3])
        around = [tet for tet in mesh.tets if nodes <= set(tet.conn)]
        covered = any(set(tri.edges[:3]) <= set(port.edges) for port in ports)
        if len(around) == 1 and not covered:
            faces.setdefault(frozenset(nodes), (tri, around[0]))
    return faces.values()


def whitney_system(mesh, params, bc, port, ports=None):
    """The edge-element system written out from its definition: global Whitney
    functions along each edge's own direction, region materials and uniform
    PML loss (stretch 1 - j sigma: absorbing under e^{+j omega t}), the excited
    port's loading (none for None), the absorbing term j k0 sqrt(eps_r / mu_r)
    int N_e . N_f dS on the outer faces that the ports do not cover (ports:
    [port] unless given) and the PEC edges last."""
    n = mesh.num_edges()
    A = np.zeros((n, n), complex)
    b = np.zeros(n, complex)
    k0 = params.omega / C0
    xyz = {node.id: np.array(node.xyz) for node in mesh.nodes}
    for tet in mesh.tets:
        corners = np.hstack([np.ones((4, 1)), [xyz[i] for i in tet.conn]])
        grad = np.linalg.inv(corners)[1:].T  # row k: gradient of barycentric k
        volume = abs(np.linalg.det(corners)) / 6
        local = {node_id: k for k, node_id in enumerate(tet.conn)}
        ends = [(local[mesh.edges[e].n0], local[mesh.edges[e].n1]) for e in tet.edges]
        curl = [2 * np.cross(grad[i], grad[j]) for i, j in ends]
        mass = edge_mass(mesh, tet.edges, grad, lambda p, q: volume * (2 if p == q else 1) / 20, local)
        loss = 1 - 1j * (params.pml_sigma / params.omega if tet.phys in params.pml_regions else 0)
        eps = params.get_eps_r(tet.phys, params.omega)
        mu = params.get_mu_r(tet.phys, params.omega)
        for r, curl_r, mass_r in zip(tet.edges, curl, mass):
            for c, curl_c, mass_rc in zip(tet.edges, curl, mass_r):
                A[r, c] += volume * curl_r @ curl_c / (loss * mu) - k0**2 * eps * mass_rc * loss
    pec = set(bc.dirichlet_edges)
    if port is not None:
        w = port.weights.to_numpy()
        live = [(e, wl) for e, wl in zip(port.edges, w) if e not in pec]
        for e, we in live:
            for f, wf in live:
                A[e, f] += we * np.conj(wf) / port.mode.Z0
            b[e] += 2 / np.sqrt(port.mode.Z0) * we
    if params.use_abc:
        for tri, tet in absorbing_faces(mesh, [port] if ports is None else ports):
            corners = [xyz[i] for i in tri.conn[:3]]
            sides = np.array([corners[1] - corners[0], corners[2] - corners[0]]).T
            grad12 = np.linalg.pinv(sides)  # in-plane gradients of barycentrics 1 and 2
            grad = [-grad12[0] - grad12[1], grad12[0], grad12[1]]
            area = np.linalg.norm(np.cross(sides[:, 0], sides[:, 1])) / 2
            local = {node_id: k for k, node_id in enumerate(tri.conn[:3])}
            face = edge_mass(mesh, tri.edges[:3], grad, lambda p, q: area * (2 if p == q else 1) / 12, local)
            k = k0 * np.sqrt(params.get_eps_r(tet.phys, params.omega).real
                             / params.get_mu_r(tet.phys, params.omega).real)
            for r, face_r in zip(tri.edges[:3], face):
                for c, face_rc in zip(tri.edges[:3], face_r):
                    if r not in pec and c not in pec:
                        A[r, c] += 1j * k * face_rc
    for e in pec:
        A[e, :] = A[:, e] = 0
        A[e, e], b[e] = 1, 0
    return A, b


def test_assembled_system_is_the_edge_element_system(two_tets, square_port):
    params = kv.MaxwellParams()
    params.omega = 2 * math.pi * 20e9
    params.eps_r_regions = {1: 2.2 - 0.01j}
    params.set_eps_model(7, DebyeMaterial(10.0, 3.0, 2e-11))
    params.mu_r_regions = {7: 1.5}
    params.pml_regions = {1}
    params.pml_sigma = 0.3 * params.omega
    params.use_abc = True
    bc = kv.build_edge_pec(two_tets, 4)
    assert bc.dirichlet_edges and set(bc.dirichlet_edges) & set(square_port.edges)

    system = kv.assemble_maxwell(two_tets, params, bc, [square_port], 0)
    A, b = whitney_system(two_tets, params, bc, square_port)
    np.testing.assert_allclose(system.A.to_dense(), A, rtol=1e-12, atol=1e-10)
    np.testing.assert_allclose(system.b.to_numpy(), b, rtol=1e-12, atol=1e-12)
    assert np.any(b != 0)


@pytest.mark.parametrize("with_port", [False, True])
def test_absorbing_boundary_terminates_the_faces_no_port_covers(two_tets, square_port, with_port):
    params = kv.MaxwellParams()
    params.omega = OMEGA
    params.eps_r_regions = {1: 2.2 - 0.01j, 7: 3.0}
    params.mu_r_regions = {7: 1.5}
    ports = [square_port] if with_port else []
    closed = kv.assemble_maxwell(two_tets, params, kv.BC(), ports).A.to_dense()
    params.use_abc = True
    system = kv.assemble_maxwell(two_tets, params, kv.BC(), ports)
    A, _ = whitney_system(two_tets, params, kv.BC(), square_port if with_port else None, ports)
    np.testing.assert_allclose(system.A.to_dense(), A, rtol=1e-12, atol=1e-10)
    # The wall is open in both cases, the port's face only without the port.
    wall = [tri for tri in two_tets.tris if tri.phys == 4][0]
    opened = system.A.to_dense() - closed
    assert np.all(opened[wall.edges[:3], wall.edges[:3]].imag > 0)
    face = [e for e in square_port.edges if e not in wall.edges[:3]]
    assert np.any(opened[np.ix_(face, face)] != 0) != with_port


def test_defaults_excite_no_port(two_tets, square_port):
    params = kv.MaxwellParams()
    params.omega = 1e10
    bc = kv.BC()
    system = kv.assemble_maxwell(two_tets, params, bc)
    n = two_tets.num_edges()
    assert system.A.shape == (n, n) and len(system.b) == n
    assert not np.any(system.b.to_numpy())
    loaded = kv.assemble_maxwell(two_tets, params, bc, ports=[square_port])
    assert not np.any(loaded.b.to_numpy())
    assert np.any(loaded.A.to_dense() != system.A.to_dense())
    excited = kv.assemble_maxwell(two_tets, params, bc, [square_port], active_port_idx=0)
    assert np.any(excited.b.to_numpy())


def test_views_outlive_the_assembly(two_tets):
    params = kv.MaxwellParams()
    params.omega = 1e10
    system = kv.assemble_maxwell(two_tets, params, kv.BC())
    A, b = system.A, system.b
    assert system.A is A
    reference = A.to_dense()
    del system
    gc.collect()
    assert np.array_equal(A.to_dense(), reference) and len(b) == two_tets.num_edges()


def test_ports_are_copied_into_the_call(two_tets, square_port):
    params = kv.MaxwellParams()
    params.omega = 1e10
    system = kv.assemble_maxwell(two_tets, params, kv.BC(), [square_port], 0)
    before = system.b.to_numpy()
    square_port.mode.Z0 = 1.0
    square_port.edges = []
    assert np.array_equal(system.b.to_numpy(), before)


@pytest.mark.parametrize(
    "extra",
    [([None], 0), ([kv.PortMode()], 0), (kv.WavePort(), 0), ([], 2**31), ([], 0.0)],
    ids=["none", "mode", "bare-port", "wide-index", "float-index"],
)
def test_assembly_arguments_that_do_not_convert(two_tets, extra):
    with pytest.raises(TypeError):
        kv.assemble_maxwell(two_tets, kv.MaxwellParams(), kv.BC(), *extra)


def test_assembly_refuses_none_for_its_records(two_tets):
    for args in [(None, kv.MaxwellParams(), kv.BC()), (two_tets, None, kv.BC()), (two_tets, kv.MaxwellParams(), None)]:
        with pytest.raises(TypeError):
            kv.assemble_maxwell(*args)


def test_edge_position_outside_the_mesh_is_an_index_error(two_tets):
    params = kv.MaxwellParams()
    params.omega = 1e10
    params.use_port_abc = True
    port = kv.WavePort()
    port.edges = [999]
    port.mode.Z0 = 50.0
    with pytest.raises(IndexError, match="^Edge position out of range: 999$"):
        kv.assemble_maxwell(two_tets, params, kv.BC(), [port])


def test_absorbing_boundary_on_a_mesh_without_edges_is_an_index_error(two_tets):
    # A port surface keeps its triangles but has no edge numbering: every
    # triangle edge position is 0 in a system of size 0.
    surface = kv.extract_surface_mesh(two_tets, 2).mesh
    params = kv.MaxwellParams()
    params.omega = 1e10
    assert kv.assemble_maxwell(surface, params, kv.BC()).A.shape == (0, 0)
    params.use_abc = True
    with pytest.raises(IndexError, match="^Edge position out of range: 0$"):
        kv.assemble_maxwell(surface, params, kv.BC())


def test_assembly_is_read_only(two_tets):
    system = kv.assemble_maxwell(two_tets, kv.MaxwellParams(), kv.BC())
    for name in ("A", "b"):
        with pytest.raises(AttributeError):
            setattr(system, name, None)
    with pytest.raises(TypeError, match=r"^pykorvane\.MaxwellAssembly: No constructor defined!$"):
        kv.MaxwellAssembly()
