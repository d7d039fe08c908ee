"""Reads one structured box mesh (about 1M tetrahedra) with pykorvane.load_gmsh,
meshio and the Gmsh mesher's own reader, and prints times, ratios and memory;
then loads files with IDs crafted against hash tables beside ordinary ones
(the C++ benchmark korvane_bench_bucket_collision).

The box is read twice: its tetrahedra listed cell by cell, and one of the six
kinds of tetrahedron for all cells, then the next (both orders occur in files
that Gmsh writes). Each read runs in a fresh interpreter so that its peak
resident memory is its own; the rounds alternate readers and files, and each
figure is the best of its rounds. Run through bench/run_load_gmsh.sh.
"""
import argparse
import json
import subprocess
import sys

from bench_support import OUT, box_mesh_file, cpp_figures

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

ORDERS = {"cells": "cell by cell", "types": "type by type"}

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


def probe(name, path):
    setup, read = READERS[name]
    out = subprocess.run([sys.executable, "-c", PROBE.format(setup=setup, read=read), str(path)],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out.strip().splitlines()[-1])


def print_reads(order, path, results):
    mib = 2**20
    print(f"\n{ORDERS[order]}: {path.name}, {path.stat().st_size / mib:.1f} MiB")
    for name, run in results.items():
        print(f"  {name:10s} {run['seconds']:7.3f} s  peak {run['peak'] / mib:7.1f} MiB  "
              f"held after {(run['after'] - run['before']) / mib:7.1f} MiB  ({run['size']})")
    ours = results["pykorvane"]
    print(f"  speed-up over meshio: {results['meshio']['seconds'] / ours['seconds']:.2f}x (goal >= 8x)")
    print(f"  speed-up over gmsh:   {results['gmsh']['seconds'] / ours['seconds']:.2f}x")
    print(f"  pykorvane peak growth / finished mesh: "
          f"{(ours['peak'] - ours['before']) / (ours['after'] - ours['before']):.2f}")


def print_collisions(repeats):
    figures = cpp_figures("korvane_bench_bucket_collision", OUT, 160000, 25, 3 * repeats)
    print(f"\ncrafted IDs against ordinary files of the same size (goal: within 2x)")
    for case, what in (("nodes", f"{figures['nodes']:.0f} node IDs, multiples of {figures['node_buckets']:.0f}"),
                       ("edges", f"box of {figures['tets']:.0f} tetrahedra, node IDs multiples of "
                                 f"{figures['edge_buckets']:.0f}"),
                       ("powers", "the box, node IDs multiples of 2^17"),
                       ("hub", "the box, every tetrahedron through node 1")):
        print(f"  {what}: {figures[case + '_crafted_s']:.4f} s against {figures[case + '_ordinary_s']:.4f} s "
              f"({figures[case + '_crafted_s'] / figures[case + '_ordinary_s']:.2f}x)")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cells", type=int, default=55, help="cells per side (6 tetrahedra each)")
    parser.add_argument("--repeats", type=int, default=5)
    args = parser.parse_args()
    paths = {order: box_mesh_file(f"box_{args.cells}{'' if order == 'cells' else '_' + order}.msh",
                                  [args.cells] * 3, order=order) for order in ORDERS}
    print(f"box of {6 * args.cells**3} tetrahedra, best of {args.repeats} rounds")
    rounds = {(order, name): [] for order in ORDERS for name in READERS}
    for _ in range(args.repeats):
        for order, path in paths.items():
            for name in READERS:
                rounds[order, name].append(probe(name, path))
    best = {key: min(runs, key=lambda run: run["seconds"]) for key, runs in rounds.items()}
    for order, path in paths.items():
        print_reads(order, path, {name: best[order, name] for name in READERS})
    print(f"\npykorvane type by type / cell by cell: "
          f"{best['types', 'pykorvane']['seconds'] / best['cells', 'pykorvane']['seconds']:.2f}")
    print_collisions(args.repeats)


if __name__ == "__main__":
    main()
