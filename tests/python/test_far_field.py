"""Far-field transformation, its records and pattern metrics as Python sees them."""
import gc
import math

import numpy as np
import pytest

import pykorvane as k

ETA = 376.730313668
TWO_PI = 2 * math.pi


def textbook_far_field(r, n, E, H, area, theta, phi, k0):
    """(e_theta, e_phi) of F = (j k0 / 4π) Σ a exp(j k0 r̂·r) [r̂ × (E × n) + η r̂ × (r̂ × (n × H))]
    on the grid theta × phi, each of shape (len(theta), len(phi))."""
    T, P = np.meshgrid(theta, phi, indexing="ij")
    u = np.stack([np.sin(T) * np.cos(P), np.sin(T) * np.sin(P), np.cos(T)], -1)
    theta_hat = np.stack([np.cos(T) * np.cos(P), np.cos(T) * np.sin(P), -np.sin(T)], -1)
    phi_hat = np.stack([-np.sin(P), np.cos(P), np.zeros_like(P)], -1)
    weights = area * np.exp(1j * k0 * (u @ np.asarray(r).T))
    L = weights @ np.cross(E, n)
    N = weights @ np.cross(n, H)
    F = 1j * k0 / (4 * np.pi) * (np.cross(u, L) + ETA * np.cross(u, np.cross(u, N)))
    return (theta_hat * F).sum(-1), (phi_hat * F).sum(-1)


def sphere_samples(count_theta, count_phi, radius=1.0):
    """Midpoint samples of a sphere about the origin: positions, normals, areas."""
    theta = (np.arange(count_theta) + 0.5) * np.pi / count_theta
    phi = (np.arange(count_phi) + 0.5) * TWO_PI / count_phi
    T, P = (a.ravel() for a in np.meshgrid(theta, phi, indexing="ij"))
    normals = np.column_stack([np.sin(T) * np.cos(P), np.sin(T) * np.sin(P), np.cos(T)])
    area = radius**2 * np.sin(T) * (np.pi / count_theta) * (TWO_PI / count_phi)
    return radius * normals, normals, area


def hertzian_dipole(points, centre, k0):
    """Exact E and H (e^{+jωt}) of a z-directed Hertzian dipole of unit moment at centre."""
    R = points - np.asarray(centre)
    rho = np.linalg.norm(R, axis=1)
    unit = R / rho[:, None]
    z = np.array([0.0, 0.0, 1.0])
    cos = unit @ z
    wave = np.exp(-1j * k0 * rho)
    e_r = ETA / (2 * np.pi * rho**2) * (1 + 1 / (1j * k0 * rho)) * wave
    e_theta = 1j * ETA * k0 / (4 * np.pi * rho) * (1 + 1 / (1j * k0 * rho) - 1 / (k0 * rho) ** 2) * wave
    h_phi = 1j * k0 / (4 * np.pi * rho) * (1 + 1 / (1j * k0 * rho)) * wave
    # sinθ θ̂ = cosθ R̂ − ẑ and sinθ φ̂ = ẑ × R̂
    E = (e_r * cos)[:, None] * unit + e_theta[:, None] * (cos[:, None] * unit - z)
    H = h_phi[:, None] * np.cross(z, unit)
    return E, H


def grid(theta_step_deg, phi_step_deg):
    return (np.radians(np.arange(0, 180 + theta_step_deg / 2, theta_step_deg)),
            np.radians(np.arange(0, 360 + phi_step_deg / 2, phi_step_deg)))


def far_field_3d(r, n, E, H, area, theta, phi, k0):
    return k.stratton_chu_3d(list(r), list(n), list(E), list(H), list(area), list(theta), list(phi), k0)


ORIGIN, UP = [[0.0, 0.0, 0.0]], [[0.0, 0.0, 1.0]]
X, Y, ZERO = [[1.0, 0.0, 0.0]], [[0.0, 1.0, 0.0]], [[0.0, 0.0, 0.0]]


@pytest.mark.parametrize(
    "r, E, H, e_theta",
    [
        (ORIGIN, X, ZERO, 1j / (4 * math.pi)),
        (ORIGIN, ZERO, Y, 1j * ETA / (4 * math.pi)),
        # moved along z: both components turn by exp(+j k0 d)
        ([[0.0, 0.0, 0.7]], X, ZERO, 1j / (4 * math.pi) * np.exp(0.7j)),
        ([[0.0, 0.0, -2.5]], ZERO, Y, 1j * ETA / (4 * math.pi) * np.exp(-2.5j)),
    ],
)
def test_single_sample_at_zenith(r, E, H, e_theta):
    point, = k.stratton_chu_2d(r, UP, E, H, [1.0], [0.0], 0.0, 1.0)
    assert point.theta_deg == 0.0
    assert point.e_theta == pytest.approx(e_theta, rel=1e-15)
    assert point.e_phi == 0j


def test_matches_the_textbook_sum():
    # 1,000 random samples, 7 x 9 and 5 x 13 directions (direction counts
    # below and above a multiple of the summation block), phases up to 1e5 rad.
    rng = np.random.default_rng(5)
    count = 1000
    r = rng.normal(size=(count, 3))
    n = rng.normal(size=(count, 3))
    E = rng.normal(size=(count, 3)) + 1j * rng.normal(size=(count, 3))
    H = rng.normal(size=(count, 3)) + 1j * rng.normal(size=(count, 3))
    area = rng.uniform(0.1, 1.0, size=count)
    for k0, (theta, phi) in [(TWO_PI, (np.linspace(0, np.pi, 7), np.linspace(0, TWO_PI, 9))),
                             (2e4, (rng.uniform(0, np.pi, 5), rng.uniform(0, TWO_PI, 13)))]:
        pattern = far_field_3d(r, n, E, H, area, theta, phi, k0)
        e_theta, e_phi = textbook_far_field(r, n, E, H, area, theta, phi, k0)
        scale = max(abs(e_theta).max(), abs(e_phi).max())
        # phases k0 r̂·r are known only to their own rounding, ~1e-16 · k0 |r|
        tolerance = 1e-14 * k0 * np.linalg.norm(r, axis=1).max() * scale
        np.testing.assert_allclose(pattern.E_theta, e_theta, rtol=0, atol=tolerance)
        np.testing.assert_allclose(pattern.E_phi, e_phi, rtol=0, atol=tolerance)
        cut = k.stratton_chu_2d(list(r), list(n), list(E), list(H), list(area), list(theta), phi[3], k0)
        np.testing.assert_array_equal([p.e_theta for p in cut], pattern.E_theta[:, 3])
        np.testing.assert_array_equal([p.theta_deg for p in cut], theta * 180 / 3.141592653589793)


@pytest.mark.parametrize("centre", [(0, 0, 0), (0.3, 0, 0), (0, 0, 0.4), (0.2, 0.1, -0.3)],
                         ids=["centred", "offset across", "offset along", "offset obliquely"])
def test_hertzian_dipole_directivity(centre):
    # A sphere of radius one wavelength around the dipole (or around a point
    # up to 0.4 wavelengths from it): D = 1.5 wherever the dipole sits.
    k0 = TWO_PI
    r, n, area = sphere_samples(36, 72)
    E, H = hertzian_dipole(r, centre, k0)
    pattern = far_field_3d(r, n, E, H, area, *grid(5, 5), k0)
    assert k.compute_directivity(pattern) == pytest.approx(1.5, rel=0.01)
    # the far field itself: e_theta = j η k0 sinθ / 4π · exp(+j k0 r̂·c)
    theta, phi = pattern.theta_grid, pattern.phi_grid
    u = np.stack([np.sin(theta) * np.cos(phi), np.sin(theta) * np.sin(phi), np.cos(theta)], -1)
    expected = 1j * ETA * k0 / (4 * np.pi) * np.sin(theta) * np.exp(1j * k0 * (u @ np.asarray(centre, float)))
    np.testing.assert_allclose(pattern.E_theta, expected, rtol=0, atol=2e-3 * abs(expected).max())
    np.testing.assert_allclose(pattern.E_phi, 0, atol=2e-3 * abs(expected).max())


def huygens_patch(size, count):
    """A square of count x count samples at z = 0 facing +z, E = x̂ and H = ŷ/η."""
    steps = (np.arange(count) + 0.5) / count * size - size / 2
    X, Y = np.meshgrid(steps, steps, indexing="ij")
    r = np.column_stack([X.ravel(), Y.ravel(), np.zeros(X.size)])
    ones = np.ones(len(r))
    return (r, np.tile([0.0, 0.0, 1.0], (len(r), 1)), np.tile([1.0, 0, 0], (len(r), 1)) * (1 + 0j),
            np.tile([0, 1.0 / ETA, 0], (len(r), 1)) * (1 + 0j), ones * (size / count) ** 2)


def test_huygens_source_radiates_forwards():
    r, n, E, H, area = huygens_patch(0.5, 10)
    forward, backward = k.stratton_chu_2d(list(r), list(n), list(E), list(H), list(area), [0.0, np.pi], 0.0, TWO_PI)
    power = [abs(p.e_theta) ** 2 + abs(p.e_phi) ** 2 for p in (forward, backward)]
    assert 10 * math.log10(power[0] / max(power[1], 1e-300)) > 30
    # the element factor (1 + cos θ) / 2 of one Huygens sample, in dB
    single = far_field_3d(r[:1] * 0, n[:1], E[:1], H[:1], [1.0], *grid(15, 30), TWO_PI)
    expected = 20 * np.log10(np.maximum((1 + np.cos(single.theta_grid)) / 2, 1e-300))
    np.testing.assert_allclose(single.pattern_dB()[:-1], expected[:-1], atol=1e-9)
    np.testing.assert_array_equal(single.pattern_dB()[-1], -200.0)


def half_power_angle(power, upper):
    """The angle in (0, upper) where a falling power(angle) crosses half its value at 0, by bisection."""
    lo, hi, half = 0.0, upper, 0.5 * power(0.0)
    for _ in range(100):
        mid = 0.5 * (lo + hi)
        lo, hi = (mid, hi) if power(mid) > half else (lo, mid)
    return lo


def test_broadside_beamwidths_through_the_pole():
    # Four Huygens samples along x, half a wavelength apart: the E-plane
    # (phi = 0) has the array factor, the H-plane (phi = 90) only (1 + cos θ)².
    count, spacing = 4, 0.5
    xs = (np.arange(count) - (count - 1) / 2) * spacing
    r = np.column_stack([xs, np.zeros(count), np.zeros(count)])
    n = np.tile([0.0, 0.0, 1.0], (count, 1))
    E = np.tile([1.0 + 0j, 0, 0], (count, 1))
    H = np.tile([0, 1.0 / ETA + 0j, 0], (count, 1))
    step = 1.0
    pattern = far_field_3d(r, n, E, H, np.ones(count), *grid(step, step), TWO_PI)

    def e_plane(theta):
        array = abs(np.exp(1j * TWO_PI * xs * np.sin(theta)).sum())
        return (array * (1 + np.cos(theta))) ** 2

    exact_e = 2 * math.degrees(half_power_angle(e_plane, np.pi / 4))
    exact_h = 2 * math.degrees(half_power_angle(lambda t: (1 + np.cos(t)) ** 2, np.pi / 2))
    e_width, h_width = k.compute_hpbw(pattern)
    # each side ends on the first sample at or below half power
    assert exact_e <= e_width < exact_e + 2 * step
    assert exact_h <= h_width < exact_h + 2 * step


def test_no_field_and_no_grid():
    silent = far_field_3d(*huygens_patch(0.5, 2)[:2], np.zeros((4, 3)), np.zeros((4, 3)), np.ones(4),
                          *grid(10, 10), TWO_PI)
    np.testing.assert_array_equal(silent.pattern_dB(), -200.0)
    assert k.compute_directivity(silent) == 0.0 and k.compute_hpbw(silent) == (0.0, 0.0)
    empty = k.FFPattern3D()
    for name in ("theta_grid", "phi_grid", "E_theta", "E_phi"):
        assert getattr(empty, name).shape == (0, 0)
    assert empty.pattern_dB().shape == (0, 0)
    assert k.compute_directivity(empty) == 0.0 and k.compute_max_gain(empty) == 0.0
    assert k.compute_hpbw(empty) == (0.0, 0.0)


def test_empty_direction_lists_and_no_samples():
    assert k.stratton_chu_2d(ORIGIN, UP, X, ZERO, [1.0], [], 0.0, 1.0) == []
    pattern = k.stratton_chu_3d(ORIGIN, UP, X, ZERO, [1.0], [0.0, 1.0, 2.0], [], 1.0)
    assert pattern.E_theta.shape == pattern.theta_grid.shape == (3, 0)
    point, = k.stratton_chu_2d([], [], [], [], [], [0.5], 0.0, 1.0)
    assert (point.e_theta, point.e_phi) == (0j, 0j)


@pytest.mark.parametrize("short", ["n", "E", "H", "area", "r"])
def test_sample_lists_of_unequal_lengths(short):
    lists = dict(r=ORIGIN * 2, n=UP * 2, E=X * 2, H=ZERO * 2, area=[1.0, 1.0])
    lists[short] = lists[short][:1]
    for transform, directions in ((k.stratton_chu_2d, ([0.0], 0.0)), (k.stratton_chu_3d, ([0.0], [0.0]))):
        with pytest.raises(RuntimeError, match="^Sample lists must have equal lengths$"):
            transform(*lists.values(), *directions, 1.0)


def test_points_as_lists_or_columns():
    column = np.array([[0.0], [0.0], [0.7]])
    point, = k.stratton_chu_2d([column], [[0, 0, 1]], [np.array([1, 0, 0])], [[0, 0, 0]], [1], [0.0], 0.0, 1.0)
    assert point.e_theta == pytest.approx(1j / (4 * math.pi) * np.exp(0.7j), rel=1e-15)
    with pytest.raises(TypeError):
        k.stratton_chu_2d([[0.0, 0.0]], UP, X, ZERO, [1.0], [0.0], 0.0, 1.0)
    with pytest.raises(TypeError):
        k.stratton_chu_3d(ORIGIN, UP, X, ZERO, ["one"], [0.0], [0.0], 1.0)


def test_ntf_point_record():
    point = k.NTFPoint2D()
    assert (point.theta_deg, point.e_theta, point.e_phi) == (0.0, 0j, 0j)
    point.e_theta = 2
    assert point.e_theta == 2 + 0j and type(point.e_theta) is complex
    with pytest.raises(TypeError):
        point.e_theta = "2"
    assert point.e_theta == 2 + 0j


def test_pattern_arrays_are_read_only_views():
    pattern = k.stratton_chu_3d(ORIGIN, UP, X, Y, [1.0], [0.1, 0.2, 0.3], [0.0, 1.0, 2.0, 3.0], 1.0)
    for name in ("theta_grid", "phi_grid", "E_theta", "E_phi"):
        assert getattr(pattern, name).shape == (3, 4)
    np.testing.assert_array_equal(pattern.theta_grid, np.repeat([[0.1], [0.2], [0.3]], 4, axis=1))
    np.testing.assert_array_equal(pattern.phi_grid, np.repeat([[0.0, 1.0, 2.0, 3.0]], 3, axis=0))
    e_theta = pattern.E_theta
    kept = e_theta.copy()
    with pytest.raises(ValueError):
        e_theta[0, 0] = 0
    with pytest.raises(AttributeError):
        pattern.E_theta = np.zeros((3, 4))
    del pattern
    gc.collect()
    np.testing.assert_array_equal(e_theta, kept)


def test_pattern_methods_return_independent_arrays():
    pattern = k.stratton_chu_3d(ORIGIN, UP, X, Y, [1.0], [0.1, 0.2, 0.3], [0.0, 1.0], 1.0)
    power = abs(pattern.E_theta) ** 2 + abs(pattern.E_phi) ** 2
    np.testing.assert_allclose(pattern.power_pattern(), power, rtol=1e-15)
    magnitude = pattern.total_magnitude()
    np.testing.assert_allclose(magnitude, np.sqrt(power), rtol=1e-15)
    magnitude[:] = 0
    np.testing.assert_allclose(pattern.total_magnitude(), np.sqrt(power), rtol=1e-15)


def test_gain_and_beamwidth_results():
    r, n, area = sphere_samples(12, 24)
    E, H = hertzian_dipole(r, (0, 0, 0), TWO_PI)
    pattern = far_field_3d(r, n, E, H, area, *grid(10, 10), TWO_PI)
    directivity = k.compute_directivity(pattern)
    assert k.compute_max_gain(pattern) == directivity
    assert k.compute_max_gain(pattern, 0.5) == 0.5 * directivity
    widths = k.compute_hpbw(pattern)
    assert type(widths) is tuple and all(type(w) is float for w in widths)
    # sin²θ: half power at 45 and 135 degrees, reached on the 10 degree grid
    # at 40 or 45 and 135 or 140; the H-plane is omnidirectional
    assert widths[0] in (90.0, pytest.approx(100.0)) and widths[1] == 360.0
