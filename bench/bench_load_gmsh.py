"""Reads one structured box mesh (about 1M tetrahedra) with pykorvane.load_gmsh,
meshio and the Gmsh mesher's own reader, and prints times, ratios and memory.

Each reader runs in a fresh interpreter so that its peak resident memory is
its own. Run through bench/run_load_gmsh.sh.
"""
import argparse
import json
import subprocess
import sys

from bench_support import box_mesh_file

READERS = {
    "pykorvane": (
        "import pykorvane",
        "mesh = pykorvane.load_gmsh(path); size = (mesh.num_nodes(), mesh.num_tets(), mesh.num_edges())",
    ),
    "meshio": ("import meshio", "mesh = meshio.read(path, file_format='gmsh'); size = len(mesh.points)"),
    "gmsh": (
        "import gmsh; gmsh.initialize(); gmsh.option.setNumber('General.Terminal', 0)",
        "gmsh.open(path); size = len(gmsh.model.mesh.getNodes()[0])",
    ),
}

PROBE = """
import json, resource, sys, time
def rss():
    with open('/proc/self/statm') as f:
        return int(f.read().split()[1]) * resource.getpagesize()
{setup}
path = sys.argv[1]
before = rss()
start = time.perf_counter()
{read}
seconds = time.perf_counter() - start
after = rss()
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
print(json.dumps(dict(seconds=seconds, before=before, after=after, peak=peak, size=str(size))))
"""


def measure(name, path, repeats):
    setup, read = READERS[name]
    runs = []
    for _ in range(repeats):
        out = subprocess.run([sys.executable, "-c", PROBE.format(setup=setup, read=read), path],
                             check=True, capture_output=True, text=True).stdout
        runs.append(json.loads(out.strip().splitlines()[-1]))
    return min(runs, key=lambda run: run["seconds"])


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--cells", type=int, default=55, help="cells per side (6 tetrahedra each)")
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()
    path = box_mesh_file(f"box_{args.cells}.msh", [args.cells] * 3)
    print(f"file: {path.name}, {path.stat().st_size / 2**20:.1f} MiB, {6 * args.cells**3} tetrahedra")
    results = {name: measure(name, str(path), args.repeats) for name in READERS}
    ours = results["pykorvane"]
    mib = 2**20
    for name, run in results.items():
        print(f"{name:10s} {run['seconds']:7.3f} s  peak {run['peak'] / mib:7.1f} MiB  "
              f"held after {(run['after'] - run['before']) / mib:7.1f} MiB  ({run['size']})")
    for name in ("meshio", "gmsh"):
        print(f"speed-up over {name}: {results[name]['seconds'] / ours['seconds']:.2f}x")
    mesh_bytes = ours["after"] - ours["before"]
    print(f"pykorvane peak growth / finished mesh: {(ours['peak'] - ours['before']) / mesh_bytes:.2f}")


if __name__ == "__main__":
    main()
