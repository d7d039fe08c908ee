"""What the Python benchmarks share: the C++ benchmark executables, the box
meshes of make_box_mesh.py under bench/out, and best-of timing."""
import gc
import os
import pathlib
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
OUT = HERE / "out"
BUILD = pathlib.Path(os.environ.get("KORVANE_BUILD_DIR", HERE.parent / "build"))


def cpp_figures(executable, *args):
    """The "name value" lines of the C++ benchmark named executable, run with args, as floats."""
    done = subprocess.run([str(BUILD / "bench" / executable), *map(str, args)], check=True, capture_output=True,
                          text=True)
    return {name: float(value) for name, value in (line.split() for line in done.stdout.splitlines())}


def box_mesh_file(name, cells, size=(1.0, 1.0, 1.0), order="cells"):
    """bench/out/name: the box of cells (along x, y, z) and size (m), its tetrahedra in order ("cells" or
    "types"), written the first time by make_box_mesh.py in a process of its own."""
    path = OUT / name
    if not path.exists():
        OUT.mkdir(parents=True, exist_ok=True)
        subprocess.run([sys.executable, str(HERE / "make_box_mesh.py"), str(path), "--cells", *map(str, cells),
                        "--size", *map(str, size), "--order", order], check=True)
    return path


def best_time(call, repeats):
    """(shortest time in s of repeats calls of call, what the last one returned); the previous result is
    dropped and garbage collected before each call."""
    best, result = float("inf"), None
    for _ in range(repeats):
        result = None
        gc.collect()
        start = time.perf_counter()
        result = call()
        best = min(best, time.perf_counter() - start)
    return best, result
