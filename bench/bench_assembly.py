"""Maxwell assembly and BiCGSTAB iteration against scikit-fem and scipy.

On one structured box mesh (make_box_mesh.py, PEC side walls, absorbing
boundary, 1 GHz):
- times korvane's assemble_maxwell and its peak memory against the finished
  matrix plus the mesh (through the C++ benchmark korvane_bench_assembly, so
  that neither time nor memory includes the binding layer);
- times the same curl-curl and mass forms with scikit-fem's lowest-order
  Nedelec tetrahedron (basis evaluation and both assemblies; building the
  MeshTet and its edge numbering, the counterpart of korvane's mesh loading,
  is shown apart);
- times one BiCGSTAB iteration of solve_linear against scipy's bicgstab with
  the same Jacobi preconditioner on the same matrix.
Each time is the best of --repeats runs.

Run through bench/run_assembly.sh.
"""
import argparse
import os
import time

# Single-threaded peers, as korvane is.
for name in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(name, "1")

import numpy as np  # noqa: E402
import scipy.sparse as sp  # noqa: E402
import scipy.sparse.linalg as spla  # noqa: E402
import skfem  # noqa: E402
from skfem.helpers import curl, dot  # noqa: E402

import make_box_mesh  # noqa: E402
from bench_support import OUT, best_time, cpp_figures  # noqa: E402

C0 = 299792458.0
OMEGA = 2.0 * np.pi * 1e9


@skfem.BilinearForm
def curl_curl(u, v, _):
    return dot(curl(u), curl(v))


@skfem.BilinearForm
def mass(u, v, _):
    return dot(u, v)


def skfem_figures(xyz, tets, repeats):
    def build_mesh():
        mesh = skfem.MeshTet(np.ascontiguousarray(xyz.T), np.ascontiguousarray(tets.T - 1))
        mesh.t2e  # the edge numbering, built on first use
        return mesh

    def assemble():
        basis = skfem.Basis(mesh, skfem.ElementTetN0())
        K = curl_curl.assemble(basis)
        M = mass.assemble(basis)
        return K - (OMEGA / C0) ** 2 * M

    mesh_s, mesh = best_time(build_mesh, repeats)
    assembly_s, A = best_time(assemble, repeats)
    return {"mesh_s": mesh_s, "assembly_s": assembly_s, "nnz": A.nnz}


def scipy_iteration_s(n, iterations, repeats):
    indptr = np.fromfile(OUT / "A_indptr.bin", dtype=np.int32)
    indices = np.fromfile(OUT / "A_indices.bin", dtype=np.int32)
    data = np.fromfile(OUT / "A_data.bin", dtype=np.complex128)
    rhs = np.fromfile(OUT / "rhs.bin", dtype=np.complex128)
    A = sp.csc_matrix((data, indices, indptr), shape=(n, n))
    diagonal = A.diagonal()
    inverse = np.where(diagonal != 0, 1.0 / np.where(diagonal != 0, diagonal, 1.0), 1.0)
    M = spla.LinearOperator((n, n), matvec=lambda x: inverse * x, dtype=np.complex128)

    def timed(maxiter):
        count = [0]

        def callback(_):
            count[0] += 1

        start = time.perf_counter()
        spla.bicgstab(A, rhs, rtol=0.0, atol=0.0, maxiter=maxiter, M=M, callback=callback)
        return time.perf_counter() - start, count[0]

    timed(iterations)  # warm-up
    best = float("inf")
    for _ in range(repeats):
        first, first_count = timed(iterations)
        second, second_count = timed(2 * iterations)
        best = min(best, (second - first) / (second_count - first_count))
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cells", type=int, nargs=3, default=[55, 55, 55], metavar=("NX", "NY", "NZ"))
    parser.add_argument("--iterations", type=int, default=20)
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()

    OUT.mkdir(parents=True, exist_ok=True)
    xyz, tets, tris = make_box_mesh.box_mesh(args.cells, [1.0, 1.0, 1.0])
    mesh_path = OUT / ("box_%dx%dx%d.msh" % tuple(args.cells))
    if not mesh_path.exists():
        make_box_mesh.write_gmsh(mesh_path, xyz, tets, tris)

    ours = cpp_figures("korvane_bench_assembly", mesh_path, OUT, args.iterations, args.repeats)
    peer = skfem_figures(xyz, tets, args.repeats)
    scipy_s = scipy_iteration_s(int(ours["edges"]), args.iterations, args.repeats)

    mib = 1024.0 ** 2
    print("mesh: %d tetrahedra, %d edges; matrix: %d entries (scikit-fem: %d)"
          % (ours["tets"], ours["edges"], ours["nnz"], peer["nnz"]))
    print("assemble_maxwell:          %8.3f s" % ours["assembly_s"])
    print("scikit-fem ElementTetN0:   %8.3f s  (MeshTet set-up %.3f s apart)" % (peer["assembly_s"], peer["mesh_s"]))
    print("  assembly speed-up vs scikit-fem: %.2fx (goal >= 3x)" % (peer["assembly_s"] / ours["assembly_s"]))
    matrix_and_mesh = ours["matrix_bytes"] + ours["mesh_bytes"]
    print("assembly peak memory: %.0f MiB; finished matrix %.0f MiB + mesh %.0f MiB"
          % (ours["peak_bytes"] / mib, ours["matrix_bytes"] / mib, ours["mesh_bytes"] / mib))
    print("  peak / (matrix + mesh): %.2f (goal < 1.5)" % (ours["peak_bytes"] / matrix_and_mesh))
    print("BiCGSTAB iteration: solve_linear %.4f s, scipy bicgstab %.4f s" % (ours["solver_iteration_s"], scipy_s))
    print("  iteration speed-up vs scipy: %.2fx (goal >= 1.5x)" % (scipy_s / ours["solver_iteration_s"]))


if __name__ == "__main__":
    main()
