"""The set-up script's choice of interpreter, and the mesher it installs."""
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

import pykorvane

ROOT = pathlib.Path(__file__).resolve().parents[2]
BOOTSTRAP = ROOT / "scripts" / "bootstrap.sh"


# A path that does not exist, and a program that runs and exits 0 without
# being Python.
@pytest.mark.parametrize("value", ["/nonexistent/python3.9", "true"])
def test_a_bad_korvane_python_ends_the_set_up_with_its_one_message(tmp_path, value):
    # A copy in a tree of its own, whose .venv does not exist yet.
    (tmp_path / "scripts").mkdir()
    shutil.copy(BOOTSTRAP, tmp_path / "scripts")
    done = subprocess.run(["bash", str(tmp_path / "scripts" / BOOTSTRAP.name)], env=dict(os.environ, KORVANE_PYTHON=value),
                          capture_output=True, text=True, timeout=120)
    assert (done.returncode, done.stderr) == (1, f"KORVANE_PYTHON={value} is not a CPython 3.9 interpreter\n")
    assert not (tmp_path / ".venv").exists()


def test_mesh_geo_meshes_a_geo_of_the_tests_into_gmsh_2_ascii(tmp_path):
    # The .msh is written beside the .geo: mesh a copy, never tests/data.
    geo = tmp_path / "wr90_box.geo"
    shutil.copy(ROOT / "tests" / "data" / geo.name, geo)
    # gmsh runs without the sanitizer run's preloaded libasan.
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}
    done = subprocess.run([sys.executable, str(ROOT / "scripts" / "mesh_geo.py"), str(geo)], env=env, cwd=tmp_path,
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, f"mesh_geo.py exited {done.returncode}:\n{done.stderr}"
    msh = geo.with_suffix(".msh")
    assert msh.is_file(), f"mesh_geo.py wrote no {msh.name}:\n{done.stderr}"
    text = msh.read_text()
    assert text.startswith("$MeshFormat\n2.2 0 8\n"), f"not Gmsh format 2 ASCII: {text[:40]!r}"

    mesh = pykorvane.load_gmsh(str(msh))
    assert mesh.num_tets() > 0
    tags = pykorvane.list_physical_tags(mesh)
    # Physical Volume(1); Physical Surface(2), (3) and (4) of wr90_box.geo.
    assert (tags.volume_tags, tags.surface_tags) == ({1}, {2, 3, 4})
