"""Writes a structured box mesh as Gmsh v2 ASCII.

Each of the nx * ny * nz cells is split into six tetrahedra along its main
diagonal (a conforming Kuhn split). Physical tags: 1 volume, 2 face z = 0,
3 face z = lz, 4 the four side walls. The tetrahedra are listed cell by cell
(each cell's six together), or with --order types one of the six kinds for
all cells, then the next (both orders occur in files Gmsh writes).
"""
import argparse
import itertools

import numpy as np

def _cell_tets():
    """The six tetrahedra of the unit cell: monotone paths from corner 000 to 111."""
    tets = []
    for axes in itertools.permutations(range(3)):
        corner = [0, 0, 0]
        path = [tuple(corner)]
        for axis in axes:
            corner[axis] = 1
            path.append(tuple(corner))
        tets.append(path)
    return tets


def _node_ids(i, j, k, shape):
    nx, ny, _ = shape
    return 1 + i + (nx + 1) * (j + (ny + 1) * k)


def box_mesh(cells, size, order="cells"):
    """(nodes xyz, tets, triangles with tags), node IDs 1-based; tets cell by cell (order "cells") or kind by
    kind (order "types")."""
    nx, ny, nz = cells
    axes = [np.linspace(0.0, length, n + 1) for length, n in zip(size, cells)]
    gx, gy, gz = np.meshgrid(*axes, indexing="ij")
    xyz = np.column_stack([gx.ravel(order="F"), gy.ravel(order="F"), gz.ravel(order="F")])
    i, j, k = np.meshgrid(np.arange(nx), np.arange(ny), np.arange(nz), indexing="ij")
    i, j, k = i.ravel(order="F"), j.ravel(order="F"), k.ravel(order="F")
    tets = []
    for path in _cell_tets():
        tets.append(np.column_stack([_node_ids(i + a, j + b, k + c, cells) for a, b, c in path]))
    tets = np.stack(tets, axis={"cells": 1, "types": 0}[order]).reshape(-1, 4)
    return xyz, tets, _boundary_triangles(cells)


def _face_triangles(fixed_axis, fixed_index, cells):
    """Two triangles per boundary cell face, split along the diagonal from the face's low to high corner,
    wound outwards."""
    free = [a for a in range(3) if a != fixed_axis]
    u, v = np.meshgrid(np.arange(cells[free[0]]), np.arange(cells[free[1]]), indexing="ij")
    u, v = u.ravel(), v.ravel()

    def corner(du, dv):
        idx = [None, None, None]
        idx[fixed_axis] = np.full_like(u, fixed_index)
        idx[free[0]] = u + du
        idx[free[1]] = v + dv
        return _node_ids(*idx, cells)

    low, high = corner(0, 0), corner(1, 1)
    first = np.column_stack([low, corner(1, 0), high])
    second = np.column_stack([low, high, corner(0, 1)])
    tris = np.vstack([first, second])
    # Both are wound about free[0] x free[1]; wind them outwards, as Gmsh does.
    normal_sign = 1 if fixed_axis != 1 else -1
    outward_sign = 1 if fixed_index > 0 else -1
    return tris if normal_sign == outward_sign else tris[:, ::-1]


def _boundary_triangles(cells):
    groups = []
    for axis in range(3):
        for index in (0, cells[axis]):
            tag = 4 if axis < 2 else (2 if index == 0 else 3)
            tris = _face_triangles(axis, index, cells)
            groups.append(np.column_stack([tris, np.full(len(tris), tag)]))
    return np.vstack(groups)


def write_gmsh(path, xyz, tets, tris):
    with open(path, "w") as out:
        out.write("$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n%d\n" % len(xyz))
        ids = np.arange(1, len(xyz) + 1)
        np.savetxt(out, np.column_stack([ids, xyz]), fmt="%d %.17g %.17g %.17g")
        out.write("$EndNodes\n$Elements\n%d\n" % (len(tris) + len(tets)))
        tri_ids = np.arange(1, len(tris) + 1)
        np.savetxt(out, np.column_stack([tri_ids, np.full(len(tris), 2), np.full(len(tris), 2),
                                         tris[:, 3], tris[:, 3], tris[:, :3]]), fmt="%d")
        tet_ids = np.arange(len(tris) + 1, len(tris) + len(tets) + 1)
        np.savetxt(out, np.column_stack([tet_ids, np.full(len(tets), 4), np.full(len(tets), 2),
                                         np.ones(len(tets), int), np.ones(len(tets), int), tets]), fmt="%d")
        out.write("$EndElements\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("path")
    parser.add_argument("--cells", type=int, nargs=3, default=[10, 10, 10], metavar=("NX", "NY", "NZ"))
    parser.add_argument("--size", type=float, nargs=3, default=[1.0, 1.0, 1.0], metavar=("LX", "LY", "LZ"))
    parser.add_argument("--order", choices=["cells", "types"], default="cells")
    args = parser.parse_args()
    write_gmsh(args.path, *box_mesh(args.cells, args.size, args.order))


if __name__ == "__main__":
    main()
