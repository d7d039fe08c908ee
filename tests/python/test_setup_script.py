"""The set-up script's choice of interpreter."""
import os
import pathlib
import shutil
import subprocess

import pytest

BOOTSTRAP = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "bootstrap.sh"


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
