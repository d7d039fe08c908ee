import math

import numpy as np
import pytest

import pykorvane as k

NAN = float("nan")


def on_x_axis(*xs):
    return [np.array([x, 0.0, 0.0]) for x in xs]


def as_tuple(c):
    return (c.port_i, c.port_j, c.S_ij, c.magnitude_db, c.phase_deg, c.distance)


# S(0, 1) = 0.1 and S(1, 0) = 0.01: couplings of −20 and −40 dB.
TWO_PORT = np.array([[0.5, 0.1], [0.01, 0.5]])


def test_two_port_couplings_in_row_order():
    couplings = k.extract_all_couplings(TWO_PORT)
    assert [(c.port_i, c.port_j, c.S_ij, c.phase_deg, c.distance) for c in couplings] == [
        (0, 1, 0.1, 0.0, 0.0),
        (1, 0, 0.01, 0.0, 0.0),
    ]
    assert [c.magnitude_db for c in couplings] == pytest.approx([-20.0, -40.0], abs=1e-12)


def test_two_port_statistics():
    stats = k.compute_coupling_stats(TWO_PORT)
    assert (stats.max_coupling_i, stats.max_coupling_j) == (0, 1)
    assert [stats.max_coupling_db, stats.min_coupling_db, stats.mean_coupling_db, stats.std_coupling_db] == (
        pytest.approx([-20.0, -40.0, -30.0, 10.0], abs=1e-12)
    )


def test_first_of_equal_maxima_wins_and_std_is_the_population_one():
    S = np.array([[0, 0.1, 0.01], [0.1, 0, 0.01], [0.001, 0.1, 0]])
    stats = k.compute_coupling_stats(S)
    assert (stats.max_coupling_i, stats.max_coupling_j) == (0, 1)
    db = 20 * np.log10(np.abs(S[~np.eye(3, dtype=bool)]))
    assert stats.mean_coupling_db == pytest.approx(db.mean(), abs=1e-12)
    assert stats.std_coupling_db == pytest.approx(db.std(), abs=1e-12)
    assert (stats.max_coupling_db, stats.min_coupling_db) == pytest.approx((-20.0, -60.0), abs=1e-12)


@pytest.mark.parametrize(
    "s, magnitude_db, phase_deg",
    [(1j, 0.0, 90.0), (-1, 0.0, 180.0), (complex(-1, -0.0), 0.0, -180.0), (-0.5j, -6.020599913279624, -90.0),
     (0, -400.0, 0.0), (1 + 1j, 3.0102999566398116, 45.0)],
)
def test_magnitude_and_phase(s, magnitude_db, phase_deg):
    (c, _) = k.extract_all_couplings(np.array([[0, s], [0, 0]], complex))
    assert (c.magnitude_db, c.phase_deg) == pytest.approx((magnitude_db, phase_deg), abs=1e-12)


def test_distances_only_with_one_position_per_port():
    positions = [np.array(p) for p in [(0.0, 0.0, 0.0), (0.03, 0.04, 0.0), (0.0, 0.0, -0.12)]]
    S = np.full((3, 3), 0.1)
    distances = {(c.port_i, c.port_j): c.distance for c in k.extract_all_couplings(S, positions)}
    assert distances == pytest.approx({(0, 1): 0.05, (0, 2): 0.12, (1, 0): 0.05, (1, 2): 0.13,
                                       (2, 0): 0.12, (2, 1): 0.13}, rel=1e-14)
    S4 = np.full((4, 4), 0.1)
    couplings = k.extract_all_couplings(S4, positions)
    assert len(couplings) == 12 and all(c.distance == 0.0 for c in couplings)
    for analysis in (k.coupling_vs_separation, k.extract_nearest_neighbor_coupling):
        with pytest.raises(RuntimeError, match="^Position count must match S-matrix dimension$"):
            analysis(S4, positions)


@pytest.mark.parametrize(
    "analysis",
    [
        lambda S: k.extract_all_couplings(S),
        lambda S: k.compute_coupling_stats(S),
        lambda S: k.coupling_vs_separation(S, []),
        lambda S: k.extract_nearest_neighbor_coupling(S, []),
    ],
)
def test_non_square_matrix_is_refused_first(analysis):
    with pytest.raises(RuntimeError, match="^S-matrix must be square$"):
        analysis(np.zeros((2, 3)))


def test_one_port_has_no_coupling():
    S = np.array([[0.3]])
    assert k.extract_all_couplings(S, on_x_axis(0.0)) == []
    assert k.coupling_vs_separation(S, on_x_axis(0.0)) == {}
    assert k.extract_nearest_neighbor_coupling(S, on_x_axis(0.0)) == []
    stats = k.compute_coupling_stats(S)
    assert (stats.max_coupling_db, stats.min_coupling_db) == (-math.inf, math.inf)
    assert (stats.mean_coupling_db, stats.std_coupling_db, stats.max_coupling_i, stats.max_coupling_j) == (0, 0, 0, 0)
    assert k.coupling_vs_separation(np.zeros((0, 0)), []) == {}


def line_coupling(n):
    """S(i, j) = 10^−|i − j|, doubled for i < j: the pair mean is −20|i − j| + 10 log10 2 dB."""
    i, j = np.indices((n, n))
    return 10.0 ** -np.abs(i - j) * np.where(i < j, 2.0, 1.0)


def test_coupling_by_separation_of_four_elements_on_a_line():
    # Separations 0.5 (three pairs), 1.0 (two), 1.5 (one): d_min 0.5, bin width 0.1.
    binned = k.coupling_vs_separation(line_coupling(4), on_x_axis(0.0, 0.5, 1.0, 1.5))
    assert list(binned) == [0, 5, 10]
    half_doubling = 10 * math.log10(2)
    assert binned == pytest.approx({0: -20 + half_doubling, 5: -40 + half_doubling, 10: -60 + half_doubling},
                                   abs=1e-12)


def test_coupling_by_separation_bins_from_the_smallest_separation():
    # Separations 1 (0-1), 2 (1-2), 3 (0-2 and 2-3), 5 (1-3) and 6 m (0-3):
    # bin width 0.5 from 1 m, bins 0, 2, 4, 8 and 10.
    binned = k.coupling_vs_separation(line_coupling(4), on_x_axis(0.0, 1.0, 3.0, 6.0))
    assert list(binned) == [0, 2, 4, 8, 10]
    half_doubling = 10 * math.log10(2)
    expected = {0: -20.0, 2: -20.0, 4: (-40.0 - 20.0) / 2, 8: -40.0, 10: -60.0}
    assert binned == pytest.approx({b: v + half_doubling for b, v in expected.items()}, abs=1e-12)


def test_equal_or_no_separations():
    S = np.full((3, 3), 0.1)
    triangle = [np.array(p) for p in [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.5, math.sqrt(3) / 2, 0.0)]]
    assert k.coupling_vs_separation(S, triangle) == pytest.approx({0: -20.0}, abs=1e-12)
    assert k.coupling_vs_separation(S, [np.ones(3)] * 3) == {}


def test_pairs_without_a_separation_are_left_out():
    S = line_coupling(4)
    binned = k.coupling_vs_separation(S, on_x_axis(0.0, NAN, 1.0, 2.0))
    # the finite pairs (0, 2), (2, 3) at 1 m and (0, 3) at 2 m
    assert binned == pytest.approx({0: (-40 - 20 + 2 * 10 * math.log10(2)) / 2, 10: -60 + 10 * math.log10(2)},
                                   abs=1e-12)


def neighbours(couplings):
    by_port = {}
    for c in couplings:
        by_port.setdefault(c.port_i, []).append(c.port_j)
    return by_port


def test_nearest_neighbours_nearest_first_and_ties_by_lower_port():
    S = line_coupling(3)
    positions = on_x_axis(0.0, -1.0, 1.0)
    couplings = k.extract_nearest_neighbor_coupling(S, positions, 2)
    assert neighbours(couplings) == {0: [1, 2], 1: [0, 2], 2: [0, 1]}
    assert [c.distance for c in couplings] == [1.0, 1.0, 1.0, 2.0, 1.0, 2.0]
    assert [c.S_ij for c in couplings] == [S[0, 1], S[0, 2], S[1, 0], S[1, 2], S[2, 0], S[2, 1]]
    assert neighbours(k.extract_nearest_neighbor_coupling(S, positions, 1)) == {0: [1], 1: [0], 2: [0]}


@pytest.mark.parametrize("max_neighbors, per_port", [(0, 0), (-3, 0), (2, 2), (10, 5)])
def test_neighbour_count(max_neighbors, per_port):
    couplings = k.extract_nearest_neighbor_coupling(line_coupling(6), on_x_axis(*range(6)), max_neighbors)
    assert len(couplings) == 6 * per_port


def test_four_neighbours_by_default():
    couplings = k.extract_nearest_neighbor_coupling(line_coupling(6), on_x_axis(*range(6)))
    assert neighbours(couplings)[0] == [1, 2, 3, 4]
    assert neighbours(couplings)[3] == [2, 4, 1, 5]


def test_position_without_a_distance_comes_last():
    couplings = k.extract_nearest_neighbor_coupling(line_coupling(4), on_x_axis(0.0, NAN, 2.0, 1.0), 3)
    assert neighbours(couplings) == {0: [3, 2, 1], 1: [0, 2, 3], 2: [3, 0, 1], 3: [0, 2, 1]}


def test_records_start_at_zero_and_are_read_only():
    stats, coefficient = k.CouplingStats(), k.CouplingCoefficient()
    assert (stats.max_coupling_db, stats.min_coupling_db, stats.mean_coupling_db, stats.std_coupling_db,
            stats.max_coupling_i, stats.max_coupling_j) == (0.0, 0.0, 0.0, 0.0, 0, 0)
    assert as_tuple(coefficient) == (0, 0, 0j, 0.0, 0.0, 0.0)
    with pytest.raises(AttributeError):
        coefficient.magnitude_db = 1.0
    with pytest.raises(AttributeError):
        stats.max_coupling_db = 1.0
    (c, _) = k.extract_all_couplings(TWO_PORT)
    with pytest.raises(AttributeError):
        c.port_i = 5
    assert c.port_i == 0


def test_positions_must_be_three_vectors():
    with pytest.raises(TypeError):
        k.coupling_vs_separation(TWO_PORT, [np.zeros(3), np.zeros(2)])
    with pytest.raises(TypeError):
        k.extract_nearest_neighbor_coupling(TWO_PORT, on_x_axis(0.0, 1.0), 2.0)
