#pragma once
// Structured box meshes for the tests, written as Gmsh v2 text.
//
// Each of the nx * ny * nz cells is split into six tetrahedra along its main
// diagonal (a conforming split whose opposite faces are translated copies of
// each other). Tags: 1 volume; boundary triangles 11 x = 0, 12 x = lx,
// 13 y = 0, 14 y = ly, 15 z = 0, 16 z = lz.

#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace korvane::testing_support {

struct BoxShape {
    std::array<int, 3> cells{1, 1, 1};
    std::array<double, 3> size{1.0, 1.0, 1.0};
    // Node IDs in a shuffled order, so that edge directions (smaller to larger
    // ID) and triangle windings differ between opposite faces.
    bool shuffle_ids = false;
    // Boundary triangles wound with outward normals, as Gmsh writes them, so
    // that opposite faces have opposite windings; otherwise every triangle
    // keeps the node order of the tetrahedron it bounds.
    bool outward_windings = true;
};

inline std::string box_mesh_text(const BoxShape& shape) {
    const auto [nx, ny, nz] = shape.cells;
    const auto index = [&](int i, int j, int k) { return i + (nx + 1) * (j + (ny + 1) * k); };
    const int num_nodes = (nx + 1) * (ny + 1) * (nz + 1);
    std::vector<long> ids(num_nodes);
    std::iota(ids.begin(), ids.end(), 1L);
    if (shape.shuffle_ids) std::shuffle(ids.begin(), ids.end(), std::mt19937(12345));

    std::ostringstream out;
    out.precision(17);
    out << "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n" << num_nodes << "\n";
    for (int k = 0; k <= nz; ++k) {
        for (int j = 0; j <= ny; ++j) {
            for (int i = 0; i <= nx; ++i) {
                out << ids[index(i, j, k)] << " " << shape.size[0] * i / nx << " " << shape.size[1] * j / ny << " "
                    << shape.size[2] * k / nz << "\n";
            }
        }
    }
    out << "$EndNodes\n";

    // Six tetrahedra per cell: the monotone paths from corner 000 to 111.
    std::vector<std::array<int, 4>> tets;
    std::array<int, 3> axes{0, 1, 2};
    do {
        for (int k = 0; k < nz; ++k) {
            for (int j = 0; j < ny; ++j) {
                for (int i = 0; i < nx; ++i) {
                    std::array<int, 3> c{i, j, k};
                    std::array<int, 4> tet{};
                    tet[0] = index(c[0], c[1], c[2]);
                    for (int step = 0; step < 3; ++step) {
                        ++c[axes[step]];
                        tet[step + 1] = index(c[0], c[1], c[2]);
                    }
                    tets.push_back(tet);
                }
            }
        }
    } while (std::next_permutation(axes.begin(), axes.end()));

    // Boundary triangles: tetrahedron faces that no other tetrahedron shares.
    std::map<std::array<int, 3>, std::pair<int, std::array<int, 3>>> faces;
    for (const auto& tet : tets) {
        for (int skip = 0; skip < 4; ++skip) {
            std::array<int, 3> face{};
            for (int a = 0, n = 0; a < 4; ++a) {
                if (a != skip) face[n++] = tet[a];
            }
            std::array<int, 3> key = face;
            std::sort(key.begin(), key.end());
            auto& entry = faces[key];
            ++entry.first;
            entry.second = face;
        }
    }
    const auto grid = [&](int node, int axis) {
        const int ijk[3] = {node % (nx + 1), (node / (nx + 1)) % (ny + 1), node / ((nx + 1) * (ny + 1))};
        return ijk[axis];
    };
    // 0 on the low face of an axis, 2 on the high face, 1 inside.
    const auto coord = [&](int node, int axis) {
        return grid(node, axis) == 0 ? 0 : grid(node, axis) == shape.cells[axis] ? 2 : 1;
    };
    std::vector<std::pair<int, std::array<int, 3>>> tris;
    for (const auto& [key, entry] : faces) {
        if (entry.first != 1) continue;
        for (int axis = 0; axis < 3; ++axis) {
            const int side = coord(key[0], axis);
            if (side != 1 && side == coord(key[1], axis) && side == coord(key[2], axis)) {
                std::array<int, 3> tri = entry.second;
                if (shape.outward_windings) {
                    // Normal component along the face axis, in grid steps.
                    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                    const auto step = [&](int node, int a) { return grid(node, a) - grid(tri[0], a); };
                    const int normal = step(tri[1], u) * step(tri[2], v) - step(tri[1], v) * step(tri[2], u);
                    if ((normal > 0) != (side == 2)) std::swap(tri[1], tri[2]);
                }
                tris.push_back({11 + 2 * axis + (side == 2 ? 1 : 0), tri});
            }
        }
    }

    out << "$Elements\n" << tets.size() + tris.size() << "\n";
    long element = 1;
    for (const auto& [tag, tri] : tris) {
        out << element++ << " 2 2 " << tag << " " << tag;
        for (int n : tri) out << " " << ids[n];
        out << "\n";
    }
    for (const auto& tet : tets) {
        out << element++ << " 4 2 1 1";
        for (int n : tet) out << " " << ids[n];
        out << "\n";
    }
    out << "$EndElements\n";
    return out.str();
}

}  // namespace korvane::testing_support
