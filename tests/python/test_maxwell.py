"""Maxwell parameters and the assembled Maxwell system as Python sees them."""
import gc
import math

import pytest

import pykorvane as kv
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
