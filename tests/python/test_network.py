import gc

import numpy as np
import pytest
from skrf.network import s2y, s2z

import pykorvane as k
from conftest import random_passive, run_fresh, stderr_of, unit_tet_mesh


def test_empty_record():
    cm = k.CouplingMatrix()
    assert [getattr(cm, name).shape for name in "ZYS"] == [(0, 0)] * 3
    assert (cm.frequency, cm.z0, cm.num_ports) == (0.0, 0.0, 0)
    db = k.mutual_coupling_db(cm)
    assert db.shape == (0, 0) and db.dtype == np.float64


def test_matched_ports():
    cm = k.compute_coupling(np.zeros((2, 2), complex), 1e9)
    np.testing.assert_allclose(cm.Z, 50 * np.eye(2), rtol=0, atol=1e-13)
    np.testing.assert_allclose(cm.Y, 0.02 * np.eye(2), rtol=0, atol=1e-17)
    assert (cm.frequency, cm.z0, cm.num_ports) == (1e9, 50.0, 2)


@pytest.mark.parametrize("n, z0, seed", [(1, 50.0, 1), (2, 50.0, 2), (3, 75.0, 3), (4, 100.0, 4)])
def test_impedance_and_admittance_match_scikit_rf(n, z0, seed):
    S = random_passive(np.random.default_rng(seed), n)
    cm = k.compute_coupling(S, 3e9, z0)
    np.testing.assert_allclose(cm.Z, s2z(S[None], z0)[0], rtol=1e-11, atol=1e-9)
    np.testing.assert_allclose(cm.Y, s2y(S[None], z0)[0], rtol=1e-11, atol=1e-13)
    np.testing.assert_array_equal(cm.S, S)


def test_mutual_coupling_in_db():
    S = np.array([[0.5, 0.1j], [0.0, -1.0]])
    db = k.mutual_coupling_db(k.compute_coupling(S, 1e9))
    np.testing.assert_allclose(db, [[20 * np.log10(0.5), -20.0], [-400.0, 0.0]], rtol=0, atol=1e-12)
    db[0, 0] = 1.0  # a new array that the caller owns


def test_matrix_views_are_read_only_and_keep_the_record_alive():
    cm = k.compute_coupling(np.diag([0.5, 0.25]).astype(complex), 1e9)
    S, Z = cm.S, cm.Z
    assert not S.flags.writeable and not Z.flags.writeable
    with pytest.raises(ValueError):
        S[0, 0] = 1.0
    with pytest.raises(AttributeError):
        cm.Z = np.eye(2)
    with pytest.raises(AttributeError):
        cm.num_ports = 3
    del cm
    gc.collect()
    np.testing.assert_array_equal(S, np.diag([0.5, 0.25]))
    np.testing.assert_allclose(np.diag(Z), [150.0, 50 * 1.25 / 0.75], rtol=1e-14)


def test_nested_list_and_one_dimensional_input():
    assert k.is_passive([[0.5, 0], [0, 0.5]])
    column = np.array([0.1, 0.2, 0.3], complex)
    with pytest.raises(RuntimeError, match="^S-matrix must be square$"):
        k.compute_coupling(column, 1e9)
    assert not k.is_passive(column)
    assert not k.check_passivity(np.zeros((3, 1)))


@pytest.mark.parametrize(
    "check, inside, outside",
    [
        (k.is_passive, 1 + 1e-6, 1 + 2e-6),
        (k.is_lossless, 1 + 4e-7, 1 + 6e-7),  # |P − I| / |P| ≈ 2(s − 1)
    ],
)
def test_default_tolerance_is_1e_6(check, inside, outside):
    assert check(inside * np.eye(2))
    assert not check(outside * np.eye(2))
    assert check(outside * np.eye(2), tolerance=1e-5)


def test_reciprocity_default_tolerance():
    S = np.array([[0.1, 0.5], [0.5 * (1 + 5e-7), 0.1]])
    assert k.is_reciprocal(S)
    assert not k.is_reciprocal(S, 1e-7)
    assert not k.is_reciprocal(np.array([[0, 0.5], [0.4, 0]]))


@pytest.mark.parametrize("check", [k.is_passive, k.is_lossless, k.is_reciprocal, k.check_passivity])
def test_non_square_is_false(check):
    assert check(np.zeros((2, 3))) is False


ONE_TET = unit_tet_mesh("4 2 7 12 1 2 3 4")


@pytest.fixture
def scalar_system(write_mesh):
    """The scalar system of a one-tetrahedron mesh: 4 × 4 identity, zero right-hand side."""
    return k.assemble_scalar_helmholtz(k.load_gmsh(write_mesh(ONE_TET)), k.ScalarHelmholtzParams(), k.BC())


def test_active_reflection_of_no_incident_wave_is_zero(scalar_system):
    zero = scalar_system.b
    gamma = k.active_reflection(random_passive(np.random.default_rng(0), 4), zero)
    assert isinstance(gamma, k.VecC) and len(gamma) == 4
    np.testing.assert_array_equal(gamma.to_numpy(), np.zeros(4))
    # a result serves as the next excitation
    np.testing.assert_array_equal(k.active_reflection(np.eye(4), gamma).to_numpy(), np.zeros(4))


@pytest.mark.parametrize(
    "S, message",
    [
        (np.zeros((2, 2)), "Excitation vector size must match S-matrix dimension"),
        (np.zeros((4, 3)), "S-matrix must be square"),
        (np.zeros(4), "S-matrix must be square"),
    ],
)
def test_active_reflection_errors(scalar_system, S, message):
    with pytest.raises(RuntimeError, match=f"^{message}$"):
        k.active_reflection(S, scalar_system.b)


def test_active_reflection_takes_only_vecc():
    with pytest.raises(TypeError):
        k.active_reflection(np.zeros((2, 2)), np.ones(2, complex))


# Columns of S: |S11|² + |S21|² = 1.5625 > 1 and |S12|² + |S22|² = 0.3125.
AMPLIFIER = np.array([[0.75, 0.5j], [-1.0, 0.25]])


def largest_singular(S):
    return np.linalg.svd(S, compute_uv=False)[0]


def test_passive_network_writes_nothing():
    assert stderr_of(k.check_passivity, 0.5 * np.eye(2)) == (True, "")


def test_two_port_warning_lines():
    assert stderr_of(k.check_passivity, AMPLIFIER) == (
        False,
        f"WARNING: S-parameters violate passivity! Max singular value = {largest_singular(AMPLIFIER):g}"
        " (should be <= 1)\n"
        "  |S11|=0.75, |S21|=1, |S11|^2+|S21|^2=1.5625\n"
        "  |S12|=0.5, |S22|=0.25, |S12|^2+|S22|^2=0.3125\n",
    )


@pytest.mark.parametrize(
    "S, tolerance, bound",
    [
        (np.diag([1.5, 0.5, 0.2]), 1e-6, "1"),  # three ports: no magnitude lines
        (np.full((2, 3), 0.5), 1e-6, "1"),  # not square: not passive whatever its values
        (np.diag([1.3, 0.2, 0.1]), 0.25, "1.25"),
        (np.zeros((0, 3)), 1e-3, "1.001"),  # no singular value at all
    ],
)
def test_warning_line_alone(S, tolerance, bound):
    largest = largest_singular(S) if S.size else 0.0
    assert stderr_of(k.check_passivity, S, tolerance) == (
        False,
        f"WARNING: S-parameters violate passivity! Max singular value = {largest:g} (should be <= {bound})\n",
    )


def test_warning_after_a_verbose_solve_uses_fixed_notation(write_mesh):
    # A verbose solve leaves the stream in fixed notation with 6 decimals.
    out = run_fresh(
        f"""
import numpy as np
import pykorvane as k
from conftest import stderr_of
system = k.assemble_scalar_helmholtz(k.load_gmsh({write_mesh(ONE_TET)!r}), k.ScalarHelmholtzParams(), k.BC())
options = k.SolveOptions()
options.verbose = True
stderr_of(k.solve_linear, system.A, system.b, options)
print(stderr_of(k.check_passivity, np.array({AMPLIFIER.tolist()!r}))[1], end="")
"""
    )
    assert out == (
        f"WARNING: S-parameters violate passivity! Max singular value = {largest_singular(AMPLIFIER):.6f}"
        " (should be <= 1.000001)\n"
        "  |S11|=0.750000, |S21|=1.000000, |S11|^2+|S21|^2=1.562500\n"
        "  |S12|=0.500000, |S22|=0.250000, |S12|^2+|S22|^2=0.312500\n"
    )
