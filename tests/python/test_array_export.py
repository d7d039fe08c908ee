"""The JSON array package, the CSV tables and the package record as Python sees them."""
import gc
import json
import math
import re

import numpy as np
import pandas as pd
import pytest

import pykorvane as kv

DEFAULT_PACKAGE = """{
  "format": "Korvane_ArrayPackage",
  "version": "1.0",
  "model_name": "",
  "reference_impedance": 50,
  "num_elements": 0,
  "element_positions": [
  ],
  "num_frequencies": 0,
  "frequencies": [],
  "S_matrices": [
  ],
  "has_embedded_patterns": false,
  "num_pattern_frequencies": 0,
  "has_scan_data": false,
  "num_scan_points": 0
}
"""

# Two elements, S-matrices at 1 and 2 GHz, patterns at one frequency and two scan points.
FULL_PACKAGE = """{
  "format": "Korvane_ArrayPackage",
  "version": "1.0",
  "model_name": "Patch \\"2x1\\"",
  "reference_impedance": 75.5,
  "num_elements": 2,
  "element_positions": [
    [0, 0, 0],
    [0.015, 0, 1e-13]
  ],
  "num_frequencies": 2,
  "frequencies": [1000000000, 2000000000],
  "S_matrices": [
    {
      "frequency": 1000000000,
      "data": [
        [[0.1, 0.2], [0.3, 0]],
        [[0.3, 0], [-0.5, 0.25]]
      ]
    },
    {
      "frequency": 2000000000,
      "data": [
        [[0.5, 0], [null, 0]],
        [[0, 0], [0.123456789012, -1]]
      ]
    }
  ],
  "has_embedded_patterns": true,
  "num_pattern_frequencies": 1,
  "has_scan_data": true,
  "num_scan_points": 2,
  "scan_angles": [
    {"theta": 90, "phi": 0, "scan_loss_db": 0.5},
    {"theta": 30, "phi": 45, "scan_loss_db": null}
  ]
}
"""


def scan_result(theta, phi, loss):
    result = kv.ActiveImpedanceResult()
    result.theta, result.phi, result.scan_loss_db = theta, phi, loss
    return result


def full_package():
    pkg = kv.ArrayPackage()
    pkg.model_name = 'Patch "2x1"'
    pkg.reference_impedance = 75.5
    pkg.element_positions = [np.zeros(3), np.array([0.015, 0.0, 1e-13])]
    pkg.frequencies = [1e9, 2e9]
    pkg.S_matrices = [
        np.array([[0.1 + 0.2j, 0.3], [0.3, -0.5 + 0.25j]]),
        np.array([[0.5, math.nan], [0.0, 0.1234567890123 - 1j]]),
    ]
    pkg.embedded_patterns = [[kv.EmbeddedPattern(), kv.EmbeddedPattern()]]
    pkg.scan_data = [scan_result(math.pi / 2, 0.0, 0.5), scan_result(math.pi / 6, math.pi / 4, math.inf)]
    return pkg


def written(tmp_path, write, *args, name="out"):
    path = tmp_path / name
    write(str(path), *args)
    return path.read_text()


def test_default_package_writes_its_seventeen_lines(tmp_path):
    text = written(tmp_path, kv.export_array_package_json, kv.ArrayPackage())
    assert text == DEFAULT_PACKAGE
    assert len(text.splitlines()) == 17


def test_package_lines_and_values_in_key_order(tmp_path):
    text = written(tmp_path, kv.export_array_package_json, full_package())
    assert text == FULL_PACKAGE
    members = json.loads(text, object_pairs_hook=list)
    assert [key for key, _ in members] == [
        "format", "version", "model_name", "reference_impedance", "num_elements", "element_positions",
        "num_frequencies", "frequencies", "S_matrices", "has_embedded_patterns", "num_pattern_frequencies",
        "has_scan_data", "num_scan_points", "scan_angles",
    ]
    package = json.loads(text)
    assert package["model_name"] == 'Patch "2x1"'
    assert package["S_matrices"][1]["data"][0][1] == [None, 0]
    assert package["scan_angles"][1] == {"theta": 30, "phi": 45, "scan_loss_db": None}


@pytest.mark.parametrize(
    "name, read_back",
    [
        ('say "hi"', 'say "hi"'),
        ("C:\\models\\", "C:\\models\\"),
        ("tab\tline\nfeed\r\x01\x1f\x7f", "tab\tline\nfeed\r\x01\x1f\x7f"),
        ("Ünïcode ✓ 𝄞", "Ünïcode ✓ 𝄞"),
        (b"raw \xff\xc3(\xed\xa0\x80 end", "raw \ufffd\ufffd(\ufffd\ufffd\ufffd end"),
    ],
    ids=["quote", "backslash", "control", "utf8", "broken-utf8"],
)
def test_any_model_name_keeps_the_document_valid_json(tmp_path, name, read_back):
    pkg = kv.ArrayPackage()
    pkg.model_name = name
    path = tmp_path / "pkg.json"
    kv.export_array_package_json(str(path), pkg)
    assert json.loads(path.read_bytes().decode("utf-8"))["model_name"] == read_back


def test_more_s_matrices_than_frequencies_raise_before_the_file(tmp_path):
    path = tmp_path / "pkg.json"
    path.write_text("kept")
    pkg = kv.ArrayPackage()
    pkg.frequencies = [1e9]
    pkg.S_matrices = [np.eye(2, dtype=complex)] * 2
    with pytest.raises(RuntimeError, match="^S-matrix count exceeds frequency count$"):
        kv.export_array_package_json(str(path), pkg)
    assert path.read_text() == "kept"


def package(frequencies, shapes, positions=0):
    pkg = kv.ArrayPackage()
    pkg.frequencies = [1e9 * (f + 1) for f in range(frequencies)]
    pkg.S_matrices = [np.zeros(shape, dtype=complex) for shape in shapes]
    pkg.element_positions = [np.array([0.01 * e, 0.0, 0.0]) for e in range(positions)]
    return pkg


@pytest.mark.parametrize(
    "pkg, message",
    [
        (package(3, [(2, 2)] * 2), "Frequency and S-matrix count mismatch"),
        (package(2, [(2, 2)] * 2, positions=5), "S-matrix dimension mismatch at frequency 0"),
        (package(1, [(2, 3)]), "S-matrix dimension mismatch at frequency 0"),
        (package(2, [(2, 2), (3, 3)], positions=2), "S-matrix dimension mismatch at frequency 1"),
        (package(2, [(2, 2), (2, 1)]), "S-matrix dimension mismatch at frequency 1"),
        # the count checks come before the shapes
        (package(1, [(2, 3)] * 2), "S-matrix count exceeds frequency count"),
        (package(3, [(2, 3)] * 2), "Frequency and S-matrix count mismatch"),
    ],
    ids=["fewer_matrices", "positions_disagree", "not_square", "second_matrix_larger", "second_matrix_not_square",
         "too_many_matrices_first", "count_before_shape"],
)
def test_contradicting_package_raises_before_the_file(tmp_path, pkg, message):
    path = tmp_path / "pkg.json"
    path.write_text("kept")
    with pytest.raises(RuntimeError, match=f"^{message}$"):
        kv.export_array_package_json(str(path), pkg)
    assert path.read_text() == "kept"
    assert [p.name for p in tmp_path.iterdir()] == ["pkg.json"]


@pytest.mark.parametrize(
    "pkg, elements, matrix_rows",
    [(package(2, [], positions=3), 3, []), (package(2, [(3, 3)] * 2), 0, [3, 3])],
    ids=["positions_without_matrices", "matrices_without_positions"],
)
def test_package_with_one_half_missing_is_written(tmp_path, pkg, elements, matrix_rows):
    path = tmp_path / "pkg.json"
    kv.export_array_package_json(str(path), pkg)
    written = json.loads(path.read_text())
    assert (written["num_elements"], written["num_frequencies"]) == (elements, 2)
    assert len(written["element_positions"]) == elements
    assert [len(m["data"]) for m in written["S_matrices"]] == matrix_rows
    assert all(len(row) == rows for m, rows in zip(written["S_matrices"], matrix_rows) for row in m["data"])


def cut(values):
    points = []
    for theta, magnitude, phase in values:
        p = kv.FFPoint2D()
        p.theta, p.magnitude, p.phase = theta, magnitude, phase
        points.append(p)
    return points


def test_patterns_table_rows_follow_the_shorter_cut(tmp_path):
    first = kv.EmbeddedPattern()
    first.port_index = 3
    first.pattern_phi0 = cut([(k * math.pi / 4, 0.2 * k, -math.pi / 2) for k in range(5)])
    first.pattern_phi90 = cut([(9.0, 1.0 - 0.1 * k, math.pi) for k in range(3)])
    second = kv.EmbeddedPattern()  # empty cuts: no rows
    path = tmp_path / "patterns.csv"
    kv.export_patterns_csv(str(path), [first, second])
    table = pd.read_csv(path)
    assert list(table.columns) == ["port_index", "theta_deg", "phi0_mag", "phi0_phase_deg", "phi90_mag",
                                   "phi90_phase_deg"]
    np.testing.assert_array_equal(table["port_index"], [3, 3, 3])
    np.testing.assert_allclose(table["theta_deg"], [0, 45, 90], atol=1e-12)  # from the E-plane cut
    np.testing.assert_allclose(table["phi0_mag"], [0.0, 0.2, 0.4])
    np.testing.assert_allclose(table["phi0_phase_deg"], [-90, -90, -90])
    np.testing.assert_allclose(table["phi90_mag"], [1.0, 0.9, 0.8])
    np.testing.assert_allclose(table["phi90_phase_deg"], [180, 180, 180])
    kv.export_patterns_csv(str(path), [])
    assert path.read_text() == "port_index,theta_deg,phi0_mag,phi0_phase_deg,phi90_mag,phi90_phase_deg\n"


def test_coupling_table_holds_every_coefficient(tmp_path):
    S = np.array([[0.1, 0.2j, 0.01], [0.2j, 0.1, 0.03 - 0.04j], [0.01, 0.03 - 0.04j, 0.1]])
    positions = [np.array([0.0, 0.0, 0.0]), np.array([0.03, 0.0, 0.0]), np.array([0.0, 0.04, 0.0])]
    path = tmp_path / "coupling.csv"
    kv.export_coupling_csv(str(path), S, positions)
    table = pd.read_csv(path)
    assert list(table.columns) == ["port_i", "port_j", "S_real", "S_imag", "magnitude_db", "phase_deg", "distance_m"]
    coefficients = kv.extract_all_couplings(S, positions)
    assert len(table) == 6
    np.testing.assert_array_equal(table["port_i"], [c.port_i for c in coefficients])
    np.testing.assert_array_equal(table["port_j"], [c.port_j for c in coefficients])
    np.testing.assert_allclose(table["S_real"] + 1j * table["S_imag"], [c.S_ij for c in coefficients], atol=1e-12)
    np.testing.assert_allclose(table["magnitude_db"], [20 * math.log10(abs(c.S_ij)) for c in coefficients])
    np.testing.assert_allclose(table["phase_deg"], [c.phase_deg for c in coefficients])
    np.testing.assert_allclose(table["distance_m"], [0.03, 0.04, 0.03, 0.05, 0.04, 0.05])
    kv.export_coupling_csv(str(path), S)
    assert (pd.read_csv(path)["distance_m"] == 0).all()


def test_coupling_table_of_a_non_square_matrix_raises_and_writes_nothing(tmp_path):
    path = tmp_path / "coupling.csv"
    with pytest.raises(RuntimeError, match="^S-matrix must be square$"):
        kv.export_coupling_csv(str(path), np.zeros((2, 3), dtype=complex))
    assert list(tmp_path.iterdir()) == []


def test_scan_table_has_one_row_per_element_and_angle(tmp_path):
    S = np.array([[0.1, 0.05j, 0, 0], [0.05j, 0.1, 0.05j, 0], [0, 0.05j, 0.1, 0.05j], [0, 0, 0.05j, 0.1]])
    positions = [np.array([0.015 * k, 0.0, 0.0]) for k in range(4)]
    results = kv.active_impedance_scan(kv.compute_coupling(S, 1e9), positions, [0.0, math.pi / 6], [0.0], 20.96)
    path = tmp_path / "scan.csv"
    kv.export_scan_csv(str(path), results)
    table = pd.read_csv(path)
    assert list(table.columns) == ["theta_deg", "phi_deg", "element_idx", "Gamma_real", "Gamma_imag", "Z_real",
                                   "Z_imag", "VSWR"]
    assert len(table) == 8
    np.testing.assert_allclose(table["theta_deg"], [0] * 4 + [30] * 4)
    np.testing.assert_array_equal(table["phi_deg"], [0] * 8)
    np.testing.assert_array_equal(table["element_idx"], [0, 1, 2, 3] * 2)
    gammas = [r.Gamma_active[k] for r in results for k in range(4)]
    np.testing.assert_allclose(table["Gamma_real"] + 1j * table["Gamma_imag"], gammas, atol=1e-12)
    np.testing.assert_allclose(table["Z_real"] + 1j * table["Z_imag"],
                               [r.Z_active[k] for r in results for k in range(4)], rtol=1e-11)
    np.testing.assert_allclose(table["VSWR"], [kv.active_vswr(g) for g in gammas], rtol=1e-11)


def test_scan_point_with_fewer_impedances_than_reflections_raises_before_the_file(tmp_path):
    complete = scan_result(0.0, 0.0, 0.0)
    complete.Gamma_active = complete.Z_active = kv.uniform_scan_excitation(1, [np.zeros(3)], 0.0, 0.0, 1.0)
    short = scan_result(0.0, 0.0, 0.0)
    short.Gamma_active = kv.uniform_scan_excitation(2, [np.zeros(3)] * 2, 0.0, 0.0, 1.0)
    path = tmp_path / "scan.csv"
    with pytest.raises(RuntimeError, match="^Z_active shorter than Gamma_active at scan point 1$"):
        kv.export_scan_csv(str(path), [complete, short])
    assert not path.exists()


WRITERS = [
    (kv.export_array_package_json, (kv.ArrayPackage(),)),
    (kv.export_patterns_csv, ([kv.EmbeddedPattern()],)),
    (kv.export_coupling_csv, (np.eye(2, dtype=complex),)),
    (kv.export_scan_csv, ([kv.ActiveImpedanceResult()],)),
]


@pytest.mark.parametrize("write, args", WRITERS, ids=[w.__name__ for w, _ in WRITERS])
def test_writers_report_a_path_they_cannot_write(tmp_path, write, args):
    path = str(tmp_path / "missing" / "out.txt")
    message = f"Cannot open file for writing: {path} (No such file or directory)"
    with pytest.raises(RuntimeError, match=f"^{re.escape(message)}$"):
        write(path, *args)
    with pytest.raises(TypeError):
        write(tmp_path / "out.txt", *args)  # a path object is not a str


def test_new_package_holds_its_defaults():
    pkg = kv.ArrayPackage()
    assert (pkg.model_name, pkg.reference_impedance) == ("", 50.0)
    assert [pkg.element_positions, pkg.frequencies, pkg.S_matrices, pkg.embedded_patterns, pkg.scan_data] == [[]] * 5


def test_arrays_read_as_read_only_views_that_outlive_a_replacement():
    pkg = full_package()
    matrices, positions = pkg.S_matrices, pkg.element_positions
    with pytest.raises(ValueError):
        matrices[0][0, 0] = 1.0
    with pytest.raises(ValueError):
        positions[1][0] = 1.0
    assert pkg.S_matrices[0].base is matrices[0].base  # one base per stored sequence
    pkg.S_matrices = [np.full((3, 3), 7.0 + 0j)]
    pkg.element_positions = []
    gc.collect()
    churn = [np.full((2, 2), -1.0 + 0j) for _ in range(200)] + [np.full(3, -1.0) for _ in range(200)]
    np.testing.assert_array_equal(matrices[0], [[0.1 + 0.2j, 0.3], [0.3, -0.5 + 0.25j]])
    np.testing.assert_array_equal(positions[1], [0.015, 0.0, 1e-13])
    np.testing.assert_array_equal(pkg.S_matrices[0], np.full((3, 3), 7.0))
    del pkg, churn
    gc.collect()
    assert matrices[1][1, 1] == 0.1234567890123 - 1j


def test_record_lists_read_as_live_views_that_outlive_a_replacement():
    pkg = full_package()
    patterns, scan = pkg.embedded_patterns, pkg.scan_data
    patterns[0][1].port_index = 4
    scan[1].scan_loss_db = 2.0
    impedances = scan[0].Z_active
    assert pkg.embedded_patterns[0][1].port_index == 4 and pkg.scan_data[1].scan_loss_db == 2.0
    pkg.embedded_patterns = [[kv.EmbeddedPattern()]] * 3
    pkg.scan_data = []
    del pkg
    gc.collect()
    assert [p.port_index for p in patterns[0]] == [0, 4]
    assert scan[0].theta == math.pi / 2 and len(impedances) == 0


def test_model_name_from_bytes_that_are_not_utf8():
    pkg = kv.ArrayPackage()
    pkg.model_name = "ok".encode()
    assert pkg.model_name == "ok"
    pkg.model_name = b"\xff"
    with pytest.raises(UnicodeDecodeError):
        pkg.model_name
