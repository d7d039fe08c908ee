"""Embedded element patterns, their records and the dB conversion as Python sees them."""
import gc
import math

import numpy as np
import pytest

import pykorvane as kv
from conftest import WR90_A, WR90_B, wr90_box_guide, wr90_te10_port

FREQ = 10e9
K0 = 2 * math.pi * FREQ / 299792458.0


@pytest.fixture(scope="module")
def guide():
    return wr90_box_guide(FREQ)


@pytest.fixture(scope="module")
def ports(guide):
    return [wr90_te10_port(guide[0], tag, FREQ) for tag in (2, 3)]


@pytest.fixture
def config():
    config = kv.ArrayPatternConfig()
    config.theta_rad = list(np.linspace(0.0, math.pi, 7))
    config.k0 = K0
    return config


def point(theta, magnitude, phase):
    p = kv.FFPoint2D()
    p.theta, p.magnitude, p.phase = theta, magnitude, phase
    return p


def triples(points):
    return [(p.theta, p.magnitude, p.phase) for p in points]


def test_new_records_hold_their_defaults():
    config = kv.ArrayPatternConfig()
    assert config.theta_rad == []
    assert (config.phi_e_plane, config.phi_h_plane, config.k0, config.huygens_radius) == (0.0, 1.5707963267948966,
                                                                                          0.0, 0.0)
    assert triples([kv.FFPoint2D()]) == [(0.0, 0.0, 0.0)]
    pattern = kv.EmbeddedPattern()
    assert (pattern.port_index, pattern.pattern_phi0, pattern.pattern_phi90, pattern.frequency) == (0, [], [], 0.0)
    np.testing.assert_array_equal(pattern.element_position, [0.0, 0.0, 0.0])


def test_theta_rad_reads_as_a_copy_and_is_replaced_whole():
    config = kv.ArrayPatternConfig()
    angles = config.theta_rad
    angles.append(1.0)
    assert config.theta_rad == []
    config.theta_rad = [0.5, 1.5]
    assert config.theta_rad == [0.5, 1.5]


def test_cut_elements_are_live_views_and_the_list_a_copy():
    pattern = kv.EmbeddedPattern()
    pattern.pattern_phi0 = [point(0.0, 1.0, 0.0), point(0.1, 2.0, 0.0)]
    cut = pattern.pattern_phi0
    cut[1].magnitude = 5.0
    cut.append(point(0.2, 3.0, 0.0))
    assert triples(pattern.pattern_phi0) == [(0.0, 1.0, 0.0), (0.1, 5.0, 0.0)]
    assert pattern.pattern_phi0[0] is cut[0]  # a view still alive is reused
    assert pattern.pattern_phi90 == []


def test_replacing_a_cut_keeps_views_of_the_old_one_readable():
    pattern = kv.EmbeddedPattern()
    pattern.pattern_phi90 = [point(k, 10.0 + k, -k) for k in range(8)]
    old = pattern.pattern_phi90
    pattern.pattern_phi90 = [point(9.0, 9.0, 9.0)]
    del pattern
    gc.collect()
    others = [kv.EmbeddedPattern() for _ in range(20)]
    for other in others:
        other.pattern_phi90 = [point(-1.0, -1.0, -1.0)] * 8
    assert triples(old) == [(k, 10.0 + k, -k) for k in range(8)]


def test_element_position_is_a_read_only_view_replaced_by_assignment():
    pattern = kv.EmbeddedPattern()
    position = pattern.element_position
    with pytest.raises(ValueError):
        position[0] = 1.0
    pattern.element_position = [1.0, 2.0, 3.0]
    np.testing.assert_array_equal(position, [1.0, 2.0, 3.0])  # a view of the stored vector


@pytest.mark.parametrize("linear, db", [(1.0, 0.0), (10.0, 20.0), (0.0, -400.0), (-3.0, -400.0), (1e-3, -60.0)])
def test_to_db(linear, db):
    assert kv.to_db(linear) == pytest.approx(db, abs=1e-12)


def test_to_db_of_nan_is_nan():
    assert math.isnan(kv.to_db(math.nan))


@pytest.mark.parametrize("container", [list, tuple, lambda points: (p for p in points)], ids=["list", "tuple", "generator"])
def test_normalize_pattern_divides_the_callers_points_by_their_peak(container):
    points = [point(0.0, 2.0, 0.1), point(0.5, 4.0, 0.2)]
    assert kv.normalize_pattern(container(points)) is None
    assert triples(points) == [(0.0, 0.5, 0.1), (0.5, 1.0, 0.2)]


@pytest.mark.parametrize("magnitudes", [[], [0.0, 0.0], [1e-21]])
def test_normalize_pattern_leaves_cuts_without_a_peak_alone(magnitudes):
    points = [point(0.1 * k, m, 0.3) for k, m in enumerate(magnitudes)]
    kv.normalize_pattern(points)
    assert [p.magnitude for p in points] == magnitudes


def test_normalize_pattern_of_a_read_cut_normalises_the_stored_cut():
    pattern = kv.EmbeddedPattern()
    pattern.pattern_phi0 = [point(0.0, 1.0, 0.0), point(1.0, 8.0, 0.0)]
    kv.normalize_pattern(pattern.pattern_phi0)
    assert [p.magnitude for p in pattern.pattern_phi0] == [0.125, 1.0]


@pytest.mark.parametrize("intruder", [None, 1.0, kv.EmbeddedPattern()], ids=["None", "float", "pattern"])
def test_normalize_pattern_rejects_other_objects_and_changes_nothing(intruder):
    points = [point(0.0, 2.0, 0.0)]
    with pytest.raises(TypeError):
        kv.normalize_pattern(points + [intruder])
    assert points[0].magnitude == 2.0


def test_guide_patterns_per_port(guide, ports, config):
    patterns = kv.compute_embedded_patterns(*guide, ports, config)
    assert [p.port_index for p in patterns] == [0, 1]
    for i, pattern in enumerate(patterns):
        assert pattern.frequency == FREQ
        # The mean of the port's edge ends lies on its face, near the centre.
        assert pattern.element_position[2] == pytest.approx(0.0 if i == 0 else 8e-3, abs=1e-15)
        assert abs(pattern.element_position[0] - WR90_A / 2) < 1e-3
        assert abs(pattern.element_position[1] - WR90_B / 2) < 1e-3
        for cut in (pattern.pattern_phi0, pattern.pattern_phi90):
            assert [p.theta for p in cut] == config.theta_rad
            assert max(p.magnitude for p in cut) == 1.0
        alone = kv.compute_single_embedded_pattern(*guide, ports, i, config)
        assert triples(alone.pattern_phi0) == triples(pattern.pattern_phi0)
        assert triples(alone.pattern_phi90) == triples(pattern.pattern_phi90)


def test_no_ports_and_no_angles(guide, ports):
    assert kv.compute_embedded_patterns(*guide, [], kv.ArrayPatternConfig()) == []
    pattern = kv.compute_single_embedded_pattern(*guide, ports, 1, kv.ArrayPatternConfig())
    assert (pattern.port_index, pattern.pattern_phi0, pattern.pattern_phi90) == (1, [], [])


@pytest.mark.parametrize(
    "edges, message",
    [
        (lambda edges: edges[:-1], "Port weights do not match its edges"),
        (lambda edges: edges[:-1] + [10**6], "Edge position out of range: 1000000"),
    ],
)
def test_broken_ports_raise_index_error_as_the_extractions_do(guide, ports, config, edges, message):
    broken = wr90_te10_port(guide[0], 3, FREQ)
    broken.edges = edges(list(broken.edges))
    with pytest.raises(IndexError, match=f"^{message}$"):
        kv.compute_embedded_patterns(*guide, [ports[0], broken], config)
    with pytest.raises(IndexError, match=f"^{message}$"):
        kv.compute_single_embedded_pattern(*guide, [ports[0], broken], 0, config)


def test_arguments_of_other_classes_raise_type_error(guide, ports, config):
    mesh, params, bc = guide
    with pytest.raises(TypeError):
        kv.compute_embedded_patterns(mesh, params, bc, ports, None)
    with pytest.raises(TypeError):
        kv.compute_single_embedded_pattern(mesh, params, bc, ports, 0.0, config)
