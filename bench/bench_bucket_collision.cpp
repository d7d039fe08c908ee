// Load time of Gmsh files whose IDs are crafted against the standard hash
// tables, against ordinary files of the same size: node IDs that are all
// multiples of the bucket count of the node map, and a box of tetrahedra
// whose node IDs are multiples of the bucket count of the edge map (every
// edge key then falls into one bucket as well). IDs are zero-padded, so each
// crafted file has exactly the size of its ordinary peer. Prints
// "name value" lines.
// usage: korvane_bench_bucket_collision OUT_DIR [NODES] [CELLS] [REPEATS]

#include "korvane/mesh.hpp"

#include "bench_support.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <unordered_map>

using namespace korvane;

namespace {

// The bucket count that a standard map keyed like Mesh's maps gets when it
// is reserved for `count` entries, as the reader reserves them.
template <class Key>
std::int64_t standard_bucket_count(std::size_t count) {
    std::unordered_map<Key, std::int32_t> map;
    map.reserve(count);
    return static_cast<std::int64_t>(map.bucket_count());
}

std::string padded(std::int64_t id) {
    char text[24];
    std::snprintf(text, sizeof text, "%011lld", static_cast<long long>(id));
    return text;
}

// A $Nodes section of `count` nodes on a line, node k (from 0) with ID id(k).
template <class Id>
void write_node_line(const std::string& path, std::int64_t count, const Id& id) {
    std::ofstream out(path);
    out << "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n" << count << '\n';
    for (std::int64_t k = 0; k < count; ++k) out << padded(id(k)) << ' ' << k * 1e-3 << " 0 0\n";
    out << "$EndNodes\n";
}

// A box of cells^3 cubes, six tetrahedra each, the node of grid position k
// (from 0) with ID id(k).
template <class Id>
void write_box(const std::string& path, std::int64_t cells, const Id& id) {
    const std::int64_t side = cells + 1;
    const auto node = [&](std::int64_t i, std::int64_t j, std::int64_t k) { return id((k * side + j) * side + i); };
    std::ofstream out(path);
    out << "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n" << side * side * side << '\n';
    for (std::int64_t k = 0; k < side; ++k)
        for (std::int64_t j = 0; j < side; ++j)
            for (std::int64_t i = 0; i < side; ++i) out << padded(node(i, j, k)) << ' ' << i << ' ' << j << ' ' << k << '\n';
    out << "$EndNodes\n$Elements\n" << 6 * cells * cells * cells << '\n';
    // Kuhn split of the cube along its main diagonal (0,0,0)-(1,1,1).
    static const int paths[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    std::int64_t element = 0;
    for (std::int64_t k = 0; k < cells; ++k)
        for (std::int64_t j = 0; j < cells; ++j)
            for (std::int64_t i = 0; i < cells; ++i)
                for (const auto& order : paths) {
                    std::int64_t corner[3] = {i, j, k};
                    out << ++element << " 4 2 1 1 " << padded(node(corner[0], corner[1], corner[2]));
                    for (const int axis : order) {
                        ++corner[axis];
                        out << ' ' << padded(node(corner[0], corner[1], corner[2]));
                    }
                    out << '\n';
                }
    out << "$EndElements\n";
}

// The shortest of `repeats` loads; each mesh is freed after its timing.
double best_load_seconds(const std::string& path, int repeats) {
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        Mesh mesh;
        best = std::min(best, bench::seconds([&] { mesh = load_gmsh_v2(path); }));
    }
    return best;
}

void compare(const std::string& name, const std::string& ordinary, const std::string& crafted, int repeats) {
    const double plain = best_load_seconds(ordinary, repeats);
    const double attacked = best_load_seconds(crafted, repeats);
    std::cout << name << "_ordinary_s " << plain << '\n'
              << name << "_crafted_s " << attacked << '\n'
              << name << "_ratio " << attacked / plain << " (goal: within 2)\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: korvane_bench_bucket_collision OUT_DIR [NODES] [CELLS] [REPEATS]\n";
        return 2;
    }
    const std::string dir = argv[1];
    const std::int64_t nodes = argc > 2 ? std::atoll(argv[2]) : 160000;
    const std::int64_t cells = argc > 3 ? std::atoll(argv[3]) : 25;
    const int repeats = argc > 4 ? std::atoi(argv[4]) : 3;

    // Node map: the reader reserves one entry per node.
    const std::int64_t node_buckets = standard_bucket_count<std::int64_t>(nodes);
    write_node_line(dir + "/nodes_ordinary.msh", nodes, [](std::int64_t k) { return k + 1; });
    write_node_line(dir + "/nodes_crafted.msh", nodes, [&](std::int64_t k) { return (k + 1) * node_buckets; });
    std::cout << "nodes " << nodes << "\nnode_buckets " << node_buckets << '\n';
    compare("nodes", dir + "/nodes_ordinary.msh", dir + "/nodes_crafted.msh", repeats);

    // Edge map: the reader reserves 7 edges per 6 tetrahedra.
    const std::int64_t tets = 6 * cells * cells * cells;
    const std::int64_t edge_buckets = standard_bucket_count<std::uint64_t>(static_cast<std::size_t>(tets * 7 / 6));
    write_box(dir + "/edges_ordinary.msh", cells, [](std::int64_t k) { return k + 1; });
    write_box(dir + "/edges_crafted.msh", cells, [&](std::int64_t k) { return (k + 1) * edge_buckets; });
    std::cout << "tets " << tets << "\nedge_buckets " << edge_buckets << '\n';
    compare("edges", dir + "/edges_ordinary.msh", dir + "/edges_crafted.msh", repeats);
}
