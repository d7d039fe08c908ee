import os
import pathlib
import subprocess
import sys
import tempfile

import pytest

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"
EXAMPLES_DATA = pathlib.Path(__file__).resolve().parents[2] / "examples" / "data"


@pytest.fixture
def write_mesh(tmp_path):
    """Writes Gmsh text to a file and returns its path as str."""
    count = iter(range(1_000_000))

    def write(text, newline="\n"):
        path = tmp_path / f"mesh{next(count)}.msh"
        path.write_bytes(text.replace("\n", newline).encode())
        return str(path)

    return write


def run_fresh(code, executable=sys.executable):
    """Runs code in a new interpreter that finds the built module; returns stdout."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run([executable, "-c", code], env=env, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return done.stdout


def stderr_of(call, *args, **kwargs):
    """Calls call(*args, **kwargs) with file descriptor 2 redirected into a
    temporary file; returns (result, text written to fd 2)."""
    sys.stderr.flush()
    with tempfile.TemporaryFile() as sink:
        saved = os.dup(2)
        os.dup2(sink.fileno(), 2)
        try:
            result = call(*args, **kwargs)
        finally:
            os.dup2(saved, 2)
            os.close(saved)
        sink.seek(0)
        return result, sink.read().decode()
