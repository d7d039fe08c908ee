"""The submodule pykorvane.materials as Python sees it."""
import re
import sys

import pytest

import pykorvane
from conftest import run_fresh
from pykorvane.materials import (
    DebyeMaterial,
    DispersiveMaterial,
    DrudeLorentzMaterial,
    DrudeMaterial,
    LorentzMaterial,
)

MODELS = [DebyeMaterial, LorentzMaterial, DrudeMaterial, DrudeLorentzMaterial]


def test_submodule_is_the_registry_entry_with_the_parents_file():
    assert pykorvane.materials is sys.modules["pykorvane.materials"]
    assert pykorvane.materials.__file__ == pykorvane.__file__


def test_importing_a_class_first_in_a_fresh_interpreter():
    out = run_fresh("from pykorvane.materials import DrudeMaterial\nprint(DrudeMaterial(1e16, 1e14).omega_p)")
    assert out.strip() == "1e+16"


@pytest.mark.parametrize("cls", MODELS)
def test_models_derive_from_the_base(cls):
    assert issubclass(cls, DispersiveMaterial)


@pytest.mark.parametrize(
    "cls, docs",
    [
        (DebyeMaterial, ["Create Debye material.\n\nArgs:\n    eps_static: Static (DC) relative permittivity\n"
                         "    eps_inf: High-frequency relative permittivity\n"
                         "    tau: Relaxation time in seconds (must be > 0)"]),
        (LorentzMaterial, ["Create Lorentz material with eps_inf=1.0", "Create Lorentz material with specified eps_inf"]),
        (DrudeMaterial, ["Create Drude material.\n\nArgs:\n    omega_p: Plasma frequency in rad/s (must be > 0)\n"
                         "    gamma: Collision/damping frequency in rad/s (must be >= 0)"]),
        (DrudeLorentzMaterial, ["Create Drude-Lorentz material.\n\nArgs:\n"
                                "    eps_inf: High-frequency permittivity (background)\n"
                                "    omega_p: Plasma frequency in rad/s\n    gamma_d: Drude damping in rad/s"]),
    ],
)
def test_constructor_docstrings(cls, docs):
    signatures = re.split(r"(?:^|\n)(?:\d+\. )?__init__\(.*\) -> None\n\n", cls.__init__.__doc__)
    assert [s.strip("\n") for s in signatures[1:]] == docs


def test_lorentz_constructors():
    assert (LorentzMaterial().eps_inf, LorentzMaterial().num_poles) == (1.0, 0)
    assert LorentzMaterial(2).eps_inf == 2.0
    assert LorentzMaterial(eps_inf=3.0).eps_inf == 3.0
    with pytest.raises(TypeError):
        LorentzMaterial("x")


def test_keyword_construction_reads_back():
    water = DebyeMaterial(eps_static=80.1, eps_inf=4.9, tau=9.3e-12)
    assert (water.eps_static, water.eps_inf, water.tau) == (80.1, 4.9, 9.3e-12)
    gold = DrudeLorentzMaterial(eps_inf=1.0, omega_p=1.37e16, gamma_d=4.05e13)
    assert (gold.eps_inf, gold.omega_p, gold.gamma_d) == (1.0, 1.37e16, 4.05e13)
    drude = DrudeMaterial(omega_p=1.37e16, gamma=4.05e13)
    assert (drude.omega_p, drude.gamma) == (1.37e16, 4.05e13)


# Each message is raised only when the checks before it passed.
@pytest.mark.parametrize(
    "make, message",
    [
        (lambda: DebyeMaterial(80.1, 4.9, 0.0), "DebyeMaterial: tau must be positive"),
        (lambda: DebyeMaterial(80.1, 4.9, -1e-12), "DebyeMaterial: tau must be positive"),
        (lambda: DrudeMaterial(0.0, 1.0), "DrudeMaterial: omega_p must be positive"),
        (lambda: DrudeMaterial(-1.0, -1.0), "DrudeMaterial: omega_p must be positive"),
        (lambda: DrudeMaterial(1.0, -1.0), "DrudeMaterial: gamma must be non-negative"),
        (lambda: DrudeLorentzMaterial(1.0, -1.0, -1.0), "DrudeLorentzMaterial: omega_p must be positive"),
        (lambda: DrudeLorentzMaterial(1.0, 1.0, -1.0), "DrudeLorentzMaterial: gamma_d must be non-negative"),
        (lambda: LorentzMaterial().add_pole(1.0, 0.0, -1.0), "LorentzMaterial: omega0 must be positive"),
        (lambda: LorentzMaterial().add_pole(1.0, 1.0, -1.0), "LorentzMaterial: gamma must be non-negative"),
        (lambda: DrudeLorentzMaterial(1.0, 1.0, 0.0).add_lorentz_pole(1.0, -2.0, -1.0),
         "DrudeLorentzMaterial: omega0 must be positive"),
        (lambda: DrudeLorentzMaterial(1.0, 1.0, 0.0).add_lorentz_pole(1.0, 2.0, -1.0),
         "DrudeLorentzMaterial: gamma must be non-negative"),
    ],
)
def test_check_messages_in_order(make, message):
    with pytest.raises(ValueError, match=f"^{re.escape(message)}$"):
        make()


def test_failed_pole_leaves_the_model_unchanged():
    m = LorentzMaterial(2.0)
    m.add_pole(delta_eps=5.0, omega0=2e10, gamma=1e9)
    before = m.eval_eps(1.5e10)
    with pytest.raises(ValueError, match="LorentzMaterial: omega0 must be positive"):
        m.add_pole(1.0, 0.0, 1.0)
    assert m.num_poles == 1
    assert m.eval_eps(1.5e10) == before
    dl = DrudeLorentzMaterial(1.0, 1e16, 1e13)
    value = dl.eval_eps(1e15)
    with pytest.raises(ValueError):
        dl.add_lorentz_pole(1.0, 1e15, -1.0)
    assert dl.eval_eps(1e15) == value


def test_evaluation_goes_through_the_model_class():
    d = DrudeMaterial(1e16, 1e14)
    assert DispersiveMaterial.eval_eps(d, 1e15) == d.eval_eps(1e15)
    assert d.eval_eps(0.0) == complex(-1e30, 0.0)
    assert DrudeMaterial(1e16, 0.0).eval_eps(1e15) == complex(-99.0, 0.0)
    assert DebyeMaterial(80.1, 4.9, 9.3e-12).eval_mu(1e9) == 1 + 0j
    assert isinstance(LorentzMaterial().eval_eps(1), complex)


def test_python_override_is_seen_by_python_only():
    class Tweaked(DebyeMaterial):
        def __init__(self):
            DebyeMaterial.__init__(self, 80.1, 4.9, 9.3e-12)

        def eval_eps(self, omega):
            return 42j

    m = Tweaked()
    assert m.eval_eps(1e9) == 42j
    assert DispersiveMaterial.eval_eps(m, 1e9) == DebyeMaterial(80.1, 4.9, 9.3e-12).eval_eps(1e9)


def test_base_class_has_no_constructor():
    with pytest.raises(TypeError, match=r"^pykorvane\.materials\.DispersiveMaterial: No constructor defined!$"):
        DispersiveMaterial()


@pytest.mark.parametrize(
    "model, name",
    [(DebyeMaterial(80.1, 4.9, 9.3e-12), "tau"), (LorentzMaterial(), "num_poles"),
     (DrudeMaterial(1e16, 1e14), "gamma"), (DrudeLorentzMaterial(1.0, 1e16, 1e13), "gamma_d")],
)
def test_properties_are_read_only(model, name):
    before = getattr(model, name)
    with pytest.raises(AttributeError):
        setattr(model, name, 1.0)
    assert getattr(model, name) == before


def test_non_numeric_argument_matches_no_signature():
    with pytest.raises(TypeError):
        DebyeMaterial(80.1, None, 1e-12)
    m = LorentzMaterial()
    with pytest.raises(TypeError):
        m.add_pole("1", 1.0, 1.0)
    assert m.num_poles == 0
