"""The example: its mesh checks, and its Touchstone file chained in scikit-rf."""
import cmath
import math

import pytest
import skrf

import pykorvane as k
from conftest import DATA, EXAMPLE, TWO_TETS, gmsh_text, load_example, run_python


@pytest.fixture(scope="module")
def example():
    return load_example()


def test_two_guides_chained_are_the_guide_of_twice_the_length(tmp_path, example):
    path = tmp_path / "half.s2p"
    done = run_python(str(EXAMPLE), "--out", str(path), "--field-out", str(tmp_path / "field.vtu"))
    assert done.returncode == 0, done.stderr
    half = skrf.Network(str(path))
    chained = half**half
    assert list(chained.f) == example.FREQS

    # The same guide at 60 mm, meshed as the example's, solved in one piece.
    mesh = example.load_guide(DATA / "wr90_straight_double.msh")
    bc = k.build_edge_pec(mesh, example.WALL_TAG)
    surfaces = [k.extract_surface_mesh(mesh, tag) for tag in example.PORT_TAGS]
    params = k.MaxwellParams()
    for freq, S in zip(example.FREQS, chained.s):
        params.omega = 2 * math.pi * freq
        ports = example.wave_ports(mesh, surfaces, freq)
        direct = example.D @ k.calculate_sparams_eigenmode(mesh, params, bc, ports) @ example.D
        for transmission in (S[1, 0], S[0, 1]):
            assert abs(math.degrees(cmath.phase(transmission / direct[1, 0]))) < 2.0, freq
            assert abs(abs(transmission) - abs(direct[1, 0])) < 0.01, freq


TRIANGLE_ONLY = gmsh_text(("1 0 0 0", "2 1 0 0", "3 0 1 0"), ("2 2 2 1 1 2 3",))


@pytest.mark.parametrize("text, message", [
    (TWO_TETS, "no triangle carries the surface tag 2, 3, 4 (surface tags: none)"),
    (TRIANGLE_ONLY, "the mesh has no tetrahedra"),
], ids=["no tags", "no tetrahedra"])
def test_a_mesh_without_what_the_example_needs_ends_it_with_a_message(write_mesh, example, text, message):
    path = write_mesh(text)
    with pytest.raises(SystemExit) as stop:
        example.load_guide(path)
    assert stop.value.code == f"{path}: {message}"
