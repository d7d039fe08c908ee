import gc
import math

import numpy as np
import pytest

import pykorvane as k
from conftest import random_passive

FREQUENCY = 10e9
K0 = 2 * math.pi * FREQUENCY / 299792458.0


def ones(n):
    """A VecC of n entries 1 + 0j: every element at the origin, broadside."""
    return k.uniform_scan_excitation(n, [np.zeros(3)] * n, 0.0, 0.0, K0)


def vecc(values):
    """A VecC holding `values`: the active reflection of diag(values) under unit waves."""
    return k.active_reflection(np.diag(np.asarray(values, complex)), ones(len(values)))


def direction(theta, phi):
    return np.array([math.sin(theta) * math.cos(phi), math.sin(theta) * math.sin(phi), math.cos(theta)])


def impedance(gamma, z0):
    return z0 * (1 + gamma) / (1 - gamma)


def test_new_result_is_empty():
    r = k.ActiveImpedanceResult()
    assert (r.theta, r.phi, r.scan_loss_db) == (0.0, 0.0, 0.0)
    assert len(r.Z_active) == len(r.Gamma_active) == 0


@pytest.mark.parametrize("name", ["Z_active", "Gamma_active"])
def test_vector_member_reads_as_a_live_view(name):
    r = k.ActiveImpedanceResult()
    view = getattr(r, name)
    assert getattr(r, name) is view
    setattr(r, name, vecc([1, 2j, -3]))
    assert len(view) == 3
    np.testing.assert_array_equal(view.to_numpy(), [1, 2j, -3])
    other = k.ActiveImpedanceResult()
    setattr(other, name, view)  # a copy of the values
    setattr(r, name, vecc([5]))
    np.testing.assert_array_equal(view.to_numpy(), [5])
    np.testing.assert_array_equal(getattr(other, name).to_numpy(), [1, 2j, -3])
    del r
    gc.collect()
    np.testing.assert_array_equal(view.to_numpy(), [5])


@pytest.mark.parametrize("value", [np.ones(2, complex), [1.0, 2.0], None, 3.0])
def test_vector_members_take_only_vecc(value):
    r = k.ActiveImpedanceResult()
    r.Z_active = vecc([0.5, 0.25])
    with pytest.raises(TypeError):
        r.Z_active = value
    with pytest.raises(TypeError):
        r.Gamma_active = value
    np.testing.assert_array_equal(r.Z_active.to_numpy(), [0.5, 0.25])
    assert len(r.Gamma_active) == 0


def test_angles_and_loss_are_writable():
    r = k.ActiveImpedanceResult()
    r.theta, r.phi, r.scan_loss_db = 0.5, 2, 3.25
    assert (r.theta, r.phi, r.scan_loss_db) == (0.5, 2.0, 3.25)


@pytest.mark.parametrize("theta, phi", [(0.0, 0.0), (0.4, 1.1), (1.2, -2.5), (math.pi / 2, math.pi)])
def test_scan_excitation_is_the_progressive_phase(theta, phi):
    positions = np.random.default_rng(3).uniform(-0.05, 0.05, size=(5, 3))
    a = k.uniform_scan_excitation(5, list(positions), theta, phi, K0).to_numpy()
    np.testing.assert_allclose(a, np.exp(-1j * K0 * positions @ direction(theta, phi)), rtol=0, atol=1e-14)


def test_broadside_excitation_of_a_planar_array_is_one():
    positions = [np.array([x, y, 0.0]) for x, y in [(0, 0), (0.015, 0), (0, 0.015), (0.015, 0.015)]]
    np.testing.assert_array_equal(k.uniform_scan_excitation(4, positions, 0.0, 1.3, K0).to_numpy(), np.ones(4))
    # at theta = 0 only the height counts
    lifted = [np.array([0.01, 0.02, z]) for z in (0.0, 0.003)]
    a = k.uniform_scan_excitation(2, lifted, 0.0, 0.7, K0).to_numpy()
    np.testing.assert_allclose(a, np.exp(-1j * K0 * np.array([0.0, 0.003])), rtol=0, atol=1e-15)


def test_scan_excitation_errors():
    with pytest.raises(RuntimeError, match="^Position vector size must match num_elements$"):
        k.uniform_scan_excitation(2, [np.zeros(3)] * 3, 0.0, 0.0, K0)
    with pytest.raises(TypeError):
        k.uniform_scan_excitation(2, [np.zeros(3), np.zeros(2)], 0.0, 0.0, K0)


# Two elements on the x axis coupled by c: Γ_0 = c exp(−j k0 (x1 − x0) sinθ cosφ),
# Γ_1 = c exp(+j k0 (x1 − x0) sinθ cosφ), and both reflect |c|² of the power.
X0, X1, C = -0.004, 0.011, 0.3 * np.exp(0.8j)
THETAS, PHIS = [0.0, 0.3, 1.2], [0.0, 0.7, 2.5, math.pi]


def two_element_case():
    coupling = k.compute_coupling(np.array([[0, C], [C, 0]]), FREQUENCY, 75.0)
    return coupling, [np.array([X0, 0.0, 0.0]), np.array([X1, 0.0, 0.0])]


def test_two_element_scan_matches_array_theory():
    coupling, positions = two_element_case()
    results = k.active_impedance_scan(coupling, positions, THETAS, PHIS, K0)
    assert [(r.theta, r.phi) for r in results] == [(t, p) for t in THETAS for p in PHIS]
    for r in results:
        shift = K0 * (X1 - X0) * math.sin(r.theta) * math.cos(r.phi)
        gamma = C * np.exp([-1j * shift, 1j * shift])
        np.testing.assert_allclose(r.Gamma_active.to_numpy(), gamma, rtol=1e-14)
        np.testing.assert_allclose(r.Z_active.to_numpy(), impedance(gamma, 75.0), rtol=1e-13)
        assert r.scan_loss_db == pytest.approx(-10 * math.log10(1 - abs(C) ** 2), rel=1e-13)


def test_single_excitation_leaves_the_angles_at_zero():
    coupling, positions = two_element_case()
    r = k.compute_active_impedance(coupling, k.uniform_scan_excitation(2, positions, 0.9, 0.4, K0))
    assert (r.theta, r.phi) == (0.0, 0.0)
    shift = K0 * (X1 - X0) * math.sin(0.9) * math.cos(0.4)
    np.testing.assert_allclose(r.Gamma_active.to_numpy(), C * np.exp([-1j * shift, 1j * shift]), rtol=1e-14)


def test_matched_array_sees_the_reference_impedance():
    coupling = k.compute_coupling(np.zeros((3, 3)), FREQUENCY)
    positions = [np.array([0.015 * i, 0.0, 0.0]) for i in range(3)]
    for r in k.active_impedance_scan(coupling, positions, [0.0, 0.8], [0.0, 1.9], K0):
        np.testing.assert_array_equal(r.Gamma_active.to_numpy(), np.zeros(3))
        np.testing.assert_array_equal(r.Z_active.to_numpy(), np.full(3, 50.0))
        assert r.scan_loss_db == 0.0


def test_open_ports_clamp_impedance_and_loss():
    coupling = k.compute_coupling(np.eye(2), FREQUENCY)
    positions = [np.array([0.0, 0.0, 0.0]), np.array([0.015, 0.0, 0.0])]
    (r,) = k.active_impedance_scan(coupling, positions, [0.0], [0.0], K0)
    np.testing.assert_array_equal(r.Gamma_active.to_numpy(), np.ones(2))
    np.testing.assert_array_equal(r.Z_active.to_numpy(), np.full(2, 1e12))
    assert r.scan_loss_db == 200.0


def test_undriven_ports_reflect_nothing():
    coupling = k.compute_coupling(np.array([[0.5, 0.2], [0.3, 0.1]]), FREQUENCY)
    r = k.compute_active_impedance(coupling, vecc([1, 0]))
    np.testing.assert_array_equal(r.Gamma_active.to_numpy(), [0.5, 0])
    np.testing.assert_allclose(r.Z_active.to_numpy(), [impedance(0.5, 50.0), 50.0], rtol=1e-15)
    assert r.scan_loss_db == pytest.approx(-10 * math.log10(0.75), rel=1e-14)
    dark = k.compute_active_impedance(coupling, vecc([0, 0]))
    np.testing.assert_array_equal(dark.Gamma_active.to_numpy(), [0, 0])
    np.testing.assert_array_equal(dark.Z_active.to_numpy(), [50.0, 50.0])
    assert dark.scan_loss_db == 0.0


@pytest.mark.parametrize("n, thetas, phis", [(7, 3, 100), (40, 2, 150)])
def test_scan_equals_the_per_angle_evaluation(n, thetas, phis):
    rng = np.random.default_rng(n)
    coupling = k.compute_coupling(random_passive(rng, n, 0.9), FREQUENCY, 50.0)
    positions = list(rng.uniform(-0.05, 0.05, size=(n, 3)))
    theta_rad = list(rng.uniform(0, math.pi / 2, thetas))
    phi_rad = list(rng.uniform(-math.pi, math.pi, phis))
    results = k.active_impedance_scan(coupling, positions, theta_rad, phi_rad, K0)
    assert len(results) == thetas * phis
    for r, (theta, phi) in zip(results, [(t, p) for t in theta_rad for p in phi_rad]):
        single = k.compute_active_impedance(coupling, k.uniform_scan_excitation(n, positions, theta, phi, K0))
        assert (r.theta, r.phi) == (theta, phi)
        np.testing.assert_allclose(r.Gamma_active.to_numpy(), single.Gamma_active.to_numpy(), rtol=0, atol=1e-13)
        np.testing.assert_allclose(r.Z_active.to_numpy(), single.Z_active.to_numpy(), rtol=1e-12)
        assert r.scan_loss_db == pytest.approx(single.scan_loss_db, rel=1e-12)


def test_empty_sweeps_give_no_results():
    coupling, positions = two_element_case()
    assert k.active_impedance_scan(coupling, positions, [0.1, 0.2], [], K0) == []
    assert k.active_impedance_scan(coupling, positions, [], [0.1], K0) == []


def test_active_impedance_errors():
    coupling, positions = two_element_case()
    with pytest.raises(RuntimeError, match="^Excitation size must match S-matrix dimension$"):
        k.compute_active_impedance(coupling, ones(3))
    with pytest.raises(RuntimeError, match="^Position count must match number of ports$"):
        k.active_impedance_scan(coupling, positions[:1], [0.0], [0.0], K0)
    with pytest.raises(TypeError):
        k.compute_active_impedance(None, ones(2))
    with pytest.raises(TypeError):
        k.compute_active_impedance(coupling, np.ones(2, complex))


@pytest.mark.parametrize(
    "gamma, vswr",
    [(0, 1.0), (0.5, 3.0), (-0.5j, 3.0), (0.9, 19.0), (1, 1e12), (0.999999999999, 1e12), (-2j, 1e12)],
)
def test_active_vswr(gamma, vswr):
    assert k.active_vswr(gamma) == pytest.approx(vswr, rel=1e-15)


def result(theta, gammas):
    r = k.ActiveImpedanceResult()
    r.theta = theta
    r.Gamma_active = vecc(gammas)
    return r


def test_blindness_threshold_is_strict():
    results = [result(0.1, [0.5, 0.9, 0.0])]
    assert k.find_scan_blindness(results) == {1: [0.1]}
    assert k.find_scan_blindness(results, 3.0) == {1: [0.1]}  # VSWR 3 is not above 3
    assert k.find_scan_blindness(results, vswr_threshold=2.5) == {0: [0.1], 1: [0.1]}
    assert k.find_scan_blindness([]) == {}


def test_blindness_lists_each_result_by_theta_in_element_order():
    results = [result(0.1, [0.0, 0.0, 0.0, 0.95]), result(0.2, [0.0, 0.95]), result(0.2, [0.0, 0.95, 0.0, 0.95])]
    blind = k.find_scan_blindness(results)
    assert list(blind) == [1, 3]
    assert blind == {1: [0.2, 0.2], 3: [0.1, 0.2]}


def test_blindness_of_a_scan_repeats_theta_over_phi():
    coupling = k.compute_coupling(np.diag([0.95, 0.5]), FREQUENCY)
    positions = [np.zeros(3), np.array([0.015, 0.0, 0.0])]
    results = k.active_impedance_scan(coupling, positions, [0.0, 0.5], [0.0, 1.0, 2.0], K0)
    assert k.find_scan_blindness(results) == {0: [0.0] * 3 + [0.5] * 3}
