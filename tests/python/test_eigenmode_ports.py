"""The eigenmode extraction on ports that differ from one another: an H-plane step against mode
matching, guides filled with a medium end to end, and an open end closed by the absorbing boundary."""
import math

import numpy as np
import pytest

import pykorvane as kv
from conftest import DATA, EXAMPLES_DATA, WR90_A, WR90_B, wr90_te10_port

C0 = 299792458.0
MU0 = 1.2566370614359173e-06
POLARITY = np.diag([1, -1])  # the faces are wound outward: port 2 turned round (README, Port polarity)

NARROW_A = 19.05e-3  # the step's narrow guide: TE10 cut-off 7.87 GHz, TE20 15.7 GHz
STEP_SECTION = 20e-3  # length of each guide of the step
STEP_FREQS = [9e9, 10.5e9, 12e9]
GUIDE_LENGTH = 30e-3  # the straight WR-90 meshes
COARSE, FINE = EXAMPLES_DATA / "wr90_straight.msh", DATA / "wr90_straight_fine.msh"  # 3 mm, 1.5 mm elements


def propagation_constant(k, kc):
    """beta of the wave e^{-j beta z}: real above cut-off, -j alpha below (e^{+j omega t})."""
    d = np.asarray(k**2 - kc**2, dtype=float)
    return np.where(d > 0, np.sqrt(np.abs(d)), -1j * np.sqrt(np.abs(d)))


def step_overlap(a1, a2, m, n):
    """M(m, n) = integral over the aperture of sin(m pi x / a1) sin(n pi (x - c) / a2) dx, the narrow
    guide centred in the wide one from c = (a1 - a2) / 2."""
    c = (a1 - a2) / 2
    p, q = m[:, None] * np.pi / a1, n[None, :] * np.pi / a2

    def cosine_integral(k, phase):  # integral of cos(k x + phase) from c to c + a2
        return a2 * np.cos(k * (c + a2 / 2) + phase) * np.sinc(k * a2 / (2 * np.pi))

    return (cosine_integral(p - q, q * c) - cosine_integral(p + q, -q * c)) / 2


def h_plane_step(freq, a1, a2, modes, l1, l2):
    """S-matrix of TE10 between a guide of width a1 (port 1, section l1) and a narrower one of width
    a2 centred in it (port 2, section l2), same height, by mode matching of the TE_m0 modes (modes in
    the wide guide, as many per unit width in the narrow one): E_y continuous over the aperture and
    zero on the flanges, H_x continuous over the aperture. Both ports' E_y point the same way; S is normalised
    to each TE10's power and moved from the step to the port planes."""
    omega, k0 = 2 * np.pi * freq, 2 * np.pi * freq / C0
    m, n = np.arange(1, modes + 1), np.arange(1, max(1, round(modes * a2 / a1)) + 1)
    beta1, beta2 = propagation_constant(k0, m * np.pi / a1), propagation_constant(k0, n * np.pi / a2)
    y1, y2 = beta1 / (omega * MU0), beta2 / (omega * MU0)  # H_x = -/+ y E_y for waves along +/- z
    M = step_overlap(a1, a2, m, n)
    norm1, norm2 = a1 / 2, a2 / 2  # integral of sin^2 over each guide
    # Amplitudes at the step: guide 1 incident a1, reflected b1; guide 2 incident a2, transmitted b2.
    # E: norm1 (a1 + b1) = M (b2 + a2); H: M^T y1 (a1 - b1) = y2 norm2 (b2 - a2).
    coupling = M.T @ (y1[:, None] / norm1 * M)
    system = np.diag(y2 * norm2) + coupling
    unit1, unit2 = np.eye(len(m))[0], np.eye(len(n))[0]
    b2 = np.linalg.solve(system, 2 * M.T @ (y1 * unit1))
    s11, s21 = (M @ b2 / norm1 - unit1)[0], b2[0]
    b2 = np.linalg.solve(system, (np.diag(y2 * norm2) - coupling) @ unit2)
    s22, s12 = b2[0], (M @ (b2 + unit2) / norm1)[0]
    power1, power2 = np.sqrt(y1[0] * norm1), np.sqrt(y2[0] * norm2)
    S = np.array([[s11, s12 * power1 / power2], [s21 * power2 / power1, s22]])
    shift = np.exp(-1j * np.array([beta1[0] * l1, beta2[0] * l2]))
    return S * np.outer(shift, shift)


def step_reference(freq):
    return h_plane_step(freq, WR90_A, NARROW_A, 120, STEP_SECTION, STEP_SECTION)


def te10_port(mesh, tag, a, freq):
    """Analytic TE10 wave port of width a on the face tagged tag."""
    rect = kv.RectWaveguidePort(a, WR90_B)
    surface = kv.extract_surface_mesh(mesh, tag)
    mode = kv.solve_te10_mode(rect, freq)
    kv.populate_te10_field(surface, rect, mode)
    return kv.build_wave_port(mesh, surface, mode)


def medium_port(mesh, tag, freq, eps_r, mu_r):
    """(port, sign): the TE10 of the WR-90 face tagged tag filled with eps_r, mu_r, from the port
    eigensolver, and +1 or -1 as its field points with or against the analytic TE10 field
    cos(pi (x - x_min) / a) (the eigensolver leaves the sign of a mode open)."""
    surface = kv.extract_surface_mesh(mesh, tag)
    modes = kv.solve_port_eigens(surface.mesh, 3, 2 * math.pi * freq, eps_r, mu_r, kv.ModePolarization.TE)
    te10 = min(modes, key=lambda mode: abs(mode.kc - math.pi / WR90_A))
    x = np.array([node.xyz[0] for node in surface.mesh.nodes])
    sign = np.sign(np.vdot(np.cos(math.pi * (x - x.min()) / WR90_A), te10.field.to_numpy()).real)
    return kv.build_wave_port(mesh, surface, te10), sign


def filled_guide(path, freq, eps_r=1.0, mu_r=1.0):
    """(mesh, params, bc) of a straight WR-90 mesh filled with eps_r, mu_r at freq (Hz)."""
    mesh = kv.load_gmsh(str(path))
    params = kv.MaxwellParams()
    params.omega = 2 * math.pi * freq
    params.eps_r, params.mu_r = eps_r, mu_r
    return mesh, params, kv.build_edge_pec(mesh, 4)


def filled_guide_sparams(path, freq, eps_r, mu_r):
    """S of the filled guide between ports of its medium, in the analytic ports' polarity."""
    mesh, params, bc = filled_guide(path, freq, eps_r, mu_r)
    ports, signs = zip(*(medium_port(mesh, tag, freq, eps_r, mu_r) for tag in (2, 3)))
    D = np.diag(signs)
    return D @ kv.calculate_sparams_eigenmode(mesh, params, bc, list(ports)) @ D


def filled_beta(freq, eps_r, mu_r):
    k0 = 2 * math.pi * freq / C0
    return math.sqrt(k0**2 * eps_r * mu_r - (math.pi / WR90_A) ** 2)


# The reference.


def test_mode_matching_converges_to_a_lossless_reciprocal_step():
    for freq in STEP_FREQS:
        S = step_reference(freq)
        assert np.abs(S - h_plane_step(freq, WR90_A, NARROW_A, 240, STEP_SECTION, STEP_SECTION)).max() < 1e-4
        assert abs(S[0, 1] - S[1, 0]) < 1e-12
        np.testing.assert_allclose(S.conj().T @ S, np.eye(2), atol=1e-12)
        assert 0.04 < abs(S[0, 0]) < 0.2  # a real discontinuity, not a straight guide


def test_mode_matching_of_equal_widths_is_the_straight_guide():
    beta = propagation_constant(2 * math.pi * 1e10 / C0, math.pi / WR90_A)
    S = h_plane_step(1e10, WR90_A, WR90_A, 40, 5e-3, 15e-3)
    np.testing.assert_allclose(S, np.exp(-1j * beta * 20e-3) * np.array([[0, 1], [1, 0]]), atol=1e-12)


# The H-plane step: WR-90 (port 1, z = 0) to the narrow guide (port 2, z = 40 mm), 1.5 mm elements.


@pytest.fixture(scope="module")
def step_mesh():
    mesh = kv.load_gmsh(str(DATA / "wr90_h_plane_step.msh"))
    return mesh, kv.build_edge_pec(mesh, 4)


@pytest.fixture(scope="module", params=STEP_FREQS, ids=lambda f: f"{f / 1e9:g}GHz")
def step_sparams(request, step_mesh):
    """(freq, S, S of the ports listed the other way round, permuted back), both re-referenced."""
    freq = request.param
    mesh, bc = step_mesh
    params = kv.MaxwellParams()
    params.omega = 2 * math.pi * freq
    ports = [te10_port(mesh, 2, WR90_A, freq), te10_port(mesh, 3, NARROW_A, freq)]
    S = kv.calculate_sparams_eigenmode(mesh, params, bc, ports)
    reversed_S = kv.calculate_sparams_eigenmode(mesh, params, bc, ports[::-1])[::-1, ::-1]
    return freq, POLARITY @ S @ POLARITY, POLARITY @ reversed_S @ POLARITY


def test_step_matches_mode_matching(step_sparams):
    freq, S, _ = step_sparams
    reference = step_reference(freq)
    assert np.abs(np.abs(S) - np.abs(reference)).max() < 0.01, (S, reference)
    assert np.abs(S - reference).max() < 0.03, (S, reference)  # phase included


def test_step_does_not_depend_on_the_order_of_its_ports(step_sparams):
    _, S, reversed_S = step_sparams
    assert np.abs(S - reversed_S).max() < 1e-12, (S, reversed_S)


def test_step_is_reciprocal_and_keeps_energy(step_sparams):
    _, S, _ = step_sparams
    assert abs(S[0, 1] - S[1, 0]) < 1e-12
    np.testing.assert_allclose((np.abs(S) ** 2).sum(axis=0), 1, atol=2e-3)


# Guides filled with a medium end to end, ports from the eigensolver in that medium.


def test_dielectric_guide_converges_to_its_wave_under_refinement():
    # eps_r 2.2 at 7 GHz: one mode (TE20 from 8.8 GHz), and beta_d L = 1.6 pi, away from the
    # multiples of pi at which a section between mismatched loads looks matched.
    freq, eps_r = 7e9, 2.2
    phase = -filled_beta(freq, eps_r, 1.0) * GUIDE_LENGTH
    errors = []
    for path in (COARSE, FINE):
        S = filled_guide_sparams(path, freq, eps_r, 1.0)
        assert abs(S[0, 1] - S[1, 0]) < 1e-12
        errors.append((abs(abs(S[1, 0]) - 1), abs(math.remainder(np.angle(-S[1, 0]) - phase, 2 * math.pi))))
    (coarse_magnitude, coarse_phase), (fine_magnitude, fine_phase) = errors
    assert fine_magnitude < 1e-3 and fine_phase < math.radians(1), errors
    assert fine_magnitude < coarse_magnitude / 2 and fine_phase < coarse_phase / 2, errors


@pytest.mark.parametrize("eps_r, mu_r", [(2.0, 1.0), (1.0, 2.0)], ids=["eps_r 2", "mu_r 2"])
@pytest.mark.parametrize("freq", [6.4e9, 7e9], ids=["6.4GHz", "7GHz"])
def test_filled_guide_is_matched(eps_r, mu_r, freq):
    # TE10 of the filled guide from 4.6 GHz, 6.4 GHz below the empty guide's cut-off (6.56 GHz);
    # beta L = 1.25 pi and 1.5 pi, where a section between mismatched loads reflects.
    S = filled_guide_sparams(FINE, freq, eps_r, mu_r)
    assert max(abs(S[0, 0]), abs(S[1, 1])) < 0.01, S
    assert abs(abs(S[1, 0]) - 1) < 2e-3, S


# An open end: a WR-90 guide with one port at z = 0 and its far face (tag 3) free, use_abc set.


@pytest.mark.parametrize(
    "freq, eps_r, mu_r",
    [(9e9, 1.0, 1.0), (11e9, 1.0, 1.0), (7e9, 2.2, 1.0), (7e9, 1.0, 2.0)],
    ids=["9GHz", "11GHz", "eps_r 2.2", "mu_r 2"],
)
def test_absorbing_boundary_reflects_as_the_first_order_condition(freq, eps_r, mu_r):
    # The first-order condition absorbs the plane wave of k = k0 sqrt(eps_r mu_r); the TE10 wave of
    # beta < k comes back with (beta - k) / (beta + k) from the end, e^{-2 j beta L} at the port.
    mesh, params, bc = filled_guide(FINE, freq, eps_r, mu_r)
    params.use_abc = True
    if (eps_r, mu_r) == (1.0, 1.0):
        port = wr90_te10_port(mesh, 2, freq)
    else:
        port, _ = medium_port(mesh, 2, freq, eps_r, mu_r)
    s11 = kv.calculate_sparams_eigenmode(mesh, params, bc, [port])[0, 0]
    k = 2 * math.pi * freq / C0 * math.sqrt(eps_r * mu_r)
    beta = filled_beta(freq, eps_r, mu_r)
    expected = (beta - k) / (beta + k) * np.exp(-2j * beta * GUIDE_LENGTH)
    assert abs(s11 - expected) < 0.01, (s11, expected)  # and so |S11| within 0.01
