"""S-parameter extraction and port normalisation as Python sees them."""
import cmath
import math
import re

import numpy as np
import pytest

import pykorvane as kv
from conftest import wr90_box_guide, wr90_te10_port

FREQ = 10e9
EXTRACTIONS = [kv.calculate_sparams, kv.calculate_sparams_eigenmode]
NORMALIZATION = re.compile(
    r"  Port normalization: free_edges=\d+, wAinvw_exact=\S+, wAinvw_diag=\S+, target=Z0/2=\S+, ratio=\S+\n"
)


@pytest.fixture(scope="module")
def guide():
    return wr90_box_guide(FREQ)


def te10_port(mesh, tag):
    return wr90_te10_port(mesh, tag, FREQ)


@pytest.fixture
def ports(guide):
    mesh = guide[0]
    return [te10_port(mesh, 2), te10_port(mesh, 3)]


def weights_of(ports):
    return [port.weights.to_numpy() for port in ports]


@pytest.mark.parametrize("extract", EXTRACTIONS)
def test_no_ports_give_an_empty_complex_array(guide, extract):
    S = extract(*guide, [])
    assert S.shape == (0, 0) and S.dtype == np.complex128


@pytest.mark.parametrize("extract", EXTRACTIONS)
def test_two_ports_leave_the_callers_ports_as_they_were(guide, ports, extract):
    before = weights_of(ports)
    S = extract(*guide, ports)
    assert S.shape == (2, 2) and S.dtype == np.complex128
    assert np.isfinite(S).all()
    for old, new in zip(before, weights_of(ports)):
        np.testing.assert_array_equal(old, new)
    # A writeable array of its own: a second call returns a new one.
    S[0, 0] = 42
    again = extract(*guide, ports)
    assert again[0, 0] != 42 and again is not S


def test_eigenmode_extraction_of_a_straight_guide_is_the_te10_wave(guide, ports):
    # 8 mm of WR-90 in elements of 4 mm, port faces meshed differently: a
    # matched line, S21 = -exp(-j beta L) with the ports' opposite windings.
    S = kv.calculate_sparams_eigenmode(*guide, ports)
    beta = ports[0].mode.beta.real
    assert abs(abs(S[1, 0]) - 1) < 2e-3 and abs(S[0, 0]) < 1e-2 and abs(S[1, 1]) < 1e-2
    assert abs(math.remainder(cmath.phase(-S[1, 0]) + beta * 8e-3, 2 * math.pi)) < math.radians(1)


def test_plain_extraction_of_te10_ports_is_real(guide, ports):
    # Purely imaginary TE weights make the port loading w w^H / Z0 real: the
    # plain formulation of a lossless guide gives a real S-matrix.
    S = kv.calculate_sparams(*guide, ports)
    assert np.abs(S.imag).max() < 1e-6 * np.abs(S).max()


def test_tuples_and_generators_of_ports_are_accepted(guide, ports):
    S = kv.calculate_sparams(*guide, ports)
    np.testing.assert_array_equal(kv.calculate_sparams(*guide, tuple(ports)), S)
    np.testing.assert_array_equal(kv.calculate_sparams(*guide, (p for p in ports)), S)


@pytest.mark.parametrize("extract", EXTRACTIONS + [kv.normalize_port_weights])
@pytest.mark.parametrize("bad", ["mesh", "params", "bc", "ports", "element"])
def test_arguments_that_do_not_convert(guide, ports, extract, bad):
    args = dict(zip(("mesh", "params", "bc"), guide), ports=ports)
    if bad == "element":
        args["ports"] = [ports[0], None]
    else:
        args[bad] = None
    with pytest.raises(TypeError):
        extract(**args)


@pytest.mark.parametrize("extract", EXTRACTIONS)
@pytest.mark.parametrize(
    "edges, message",
    [
        (lambda edges: edges[:-1], "Port weights do not match its edges"),
        (lambda edges: edges[:-1] + [10**6], "Edge position out of range: 1000000"),
    ],
)
def test_broken_ports_are_index_errors(guide, ports, extract, edges, message):
    ports[1].edges = edges(list(ports[1].edges))
    with pytest.raises(IndexError, match=f"^{message}$"):
        extract(*guide, ports)


def test_normalization_rescales_the_callers_weights(guide, ports, capfd):
    before = weights_of(ports)
    view = ports[0].weights  # a view read before the call
    assert kv.normalize_port_weights(*guide, ports) is None
    lines = capfd.readouterr().err.splitlines(keepends=True)
    assert len(lines) == 4
    for report, scale in zip(lines[0::2], lines[1::2]):
        assert NORMALIZATION.fullmatch(report)
        assert re.fullmatch(r"  Applying scale factor alpha=\S+\n", scale)
    for port, old in zip(ports, before):
        new = port.weights.to_numpy()
        factor = np.vdot(old, new) / np.vdot(old, old)
        assert factor.real > 0 and abs(factor.imag) < 1e-12 * factor.real
        np.testing.assert_allclose(new, factor.real * old, rtol=1e-12, atol=1e-15)
    np.testing.assert_array_equal(view.to_numpy(), ports[0].weights.to_numpy())

    # Normalised once, a second call scales by 1.
    again = weights_of(ports)
    kv.normalize_port_weights(*guide, ports)
    for port, old in zip(ports, again):
        np.testing.assert_allclose(port.weights.to_numpy(), old, rtol=1e-6)


@pytest.mark.parametrize("container", [tuple, lambda ports: (port for port in ports)], ids=["tuple", "generator"])
def test_normalization_writes_back_through_any_iterable_of_ports(guide, ports, container, capfd):
    in_a_list = [te10_port(guide[0], 2), te10_port(guide[0], 3)]
    kv.normalize_port_weights(*guide, in_a_list)
    before = weights_of(ports)
    kv.normalize_port_weights(*guide, container(ports))
    capfd.readouterr()
    for port, old, expected in zip(ports, before, in_a_list):
        assert not np.array_equal(port.weights.to_numpy(), old)
        np.testing.assert_array_equal(port.weights.to_numpy(), expected.weights.to_numpy())


def test_normalization_keeps_a_port_without_impedance(guide, ports, capfd):
    mode = ports[1].mode
    mode.Z0 = 0j
    ports[1].mode = mode
    before = weights_of(ports)
    kv.normalize_port_weights(*guide, ports)
    np.testing.assert_array_equal(ports[1].weights.to_numpy(), before[1])
    assert not np.array_equal(ports[0].weights.to_numpy(), before[0])
    assert len(capfd.readouterr().err.splitlines()) == 2


def test_normalization_of_no_ports_writes_nothing(guide, capfd):
    assert kv.normalize_port_weights(*guide, []) is None
    assert capfd.readouterr().err == ""


def test_normalization_writes_nothing_back_when_the_library_raises(guide, ports):
    ports.append(te10_port(guide[0], 2))
    ports[2].edges = [10**6] * len(ports[2].edges)  # checked after the first two are rescaled
    before = weights_of(ports)
    with pytest.raises(IndexError, match="^Edge position out of range: 1000000$"):
        kv.normalize_port_weights(*guide, ports)
    for port, old in zip(ports, before):
        np.testing.assert_array_equal(port.weights.to_numpy(), old)


@pytest.mark.parametrize("extract", [kv.calculate_sparams, kv.normalize_port_weights])
def test_a_singular_system_is_an_error_not_a_result(guide, ports, extract):
    # At omega = 0 only curl curl is left: the gradients of the interior
    # nodes solve it with zero, so no solution is unique.
    mesh, _, bc = guide
    static = kv.MaxwellParams()
    before = weights_of(ports)
    with pytest.raises(RuntimeError, match="^System matrix is singular$"):
        extract(mesh, static, bc, ports)
    for old, new in zip(before, weights_of(ports)):
        np.testing.assert_array_equal(old, new)


def test_periodic_extraction_of_a_singular_system_is_an_error(guide, ports):
    mesh, _, bc = guide
    with pytest.raises(RuntimeError, match="^System matrix is singular$"):
        kv.calculate_sparams_periodic(mesh, kv.MaxwellParams(), bc, kv.PeriodicBC(), ports)


def test_eigenmode_extraction_is_reciprocal_to_rounding(guide, ports):
    # Both ports are solved exactly from one factorisation of the symmetric
    # system, so reciprocity holds far beyond an iterative tolerance.
    S = kv.calculate_sparams_eigenmode(*guide, ports)
    assert abs(S[0, 1] - S[1, 0]) < 1e-12


@pytest.mark.parametrize("extract", EXTRACTIONS + [
    lambda mesh, params, bc, ports: kv.calculate_sparams_periodic(mesh, params, bc, kv.PeriodicBC(), ports)])
def test_a_port_on_a_tag_no_triangle_carries_is_reported_as_total_reflection(guide, ports, extract, capfd):
    # A typo in the tag: the port has no edges at all.
    ports.insert(1, te10_port(guide[0], 99))
    assert ports[1].edges == []
    S = extract(*guide, ports)
    assert S[1, 1] == -1
    assert capfd.readouterr().err == "WARNING: port 1 has no free edges or weights; it reflects totally (S = -1)\n"


def test_eigenmode_extraction_below_a_ports_cut_off_is_zero_and_says_so(guide, ports, capfd):
    # The second port is a mode of a guide half as wide, cut off at 13.1 GHz.
    narrow = kv.solve_te10_mode(kv.RectWaveguidePort(0.01143, 0.01016), FREQ)
    ports[1].mode.kc = narrow.kc
    S = kv.calculate_sparams_eigenmode(*guide, ports)
    assert not S.any() and S.shape == (2, 2)
    assert capfd.readouterr().err == "WARNING: port 1 is at or below the cut-off of its mode; the S-matrix is zero\n"
