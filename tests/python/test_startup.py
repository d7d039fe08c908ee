import pathlib
import shutil
import subprocess

import pytest

import pykorvane
from conftest import run_fresh


def test_docstring():
    assert pykorvane.__doc__ == "Python bindings for the Korvane 3D FEM solver."


def test_import_does_not_import_numpy():
    out = run_fresh("import sys, pykorvane; print('numpy' in sys.modules)")
    assert out.strip() == "False"


def test_every_later_import_yields_the_one_module():
    out = run_fresh(
        "import importlib, sys\n"
        "import pykorvane as first\n"
        "import pykorvane as second\n"
        "reloaded = importlib.reload(first)\n"
        "del sys.modules['pykorvane']\n"
        "third = importlib.import_module('pykorvane')\n"
        "print(second is first, reloaded is first, third is first, first.Node is third.Node)\n"
    )
    assert out.split() == ["True"] * 4


def _other_python(version):
    pyenv = shutil.which("pyenv")
    if pyenv is None:
        return None
    root = subprocess.run([pyenv, "root"], capture_output=True, text=True).stdout.strip()
    found = sorted(pathlib.Path(root, "versions").glob(f"{version}.*/bin/python"))
    return str(found[-1]) if found else None


def test_other_interpreter_version_is_refused():
    python310 = _other_python("3.10")
    if python310 is None:
        pytest.skip("no CPython 3.10 here")
    code = (
        "import importlib.machinery, importlib.util, sys\n"
        f"path = {pykorvane.__file__!r}\n"
        "loader = importlib.machinery.ExtensionFileLoader('pykorvane', path)\n"
        "spec = importlib.util.spec_from_file_location('pykorvane', path, loader=loader)\n"
        "try:\n"
        "    importlib.util.module_from_spec(spec)\n"
        "except ImportError as error:\n"
        "    print(error)\n"
        "print(sys.version)\n"
    )
    done = subprocess.run([python310, "-c", code], capture_output=True, text=True)
    message, version = done.stdout.split("\n", 1)
    assert message == (
        "Python version mismatch: module was compiled for Python 3.9, but the interpreter "
        f"version is incompatible: {version.rstrip()}."
    )


@pytest.mark.parametrize("cls", ["Node", "Element", "Mesh", "Edge"])
def test_instances_take_no_new_attributes(cls):
    obj = getattr(pykorvane, cls)()
    with pytest.raises(AttributeError):
        obj.not_registered = 1
