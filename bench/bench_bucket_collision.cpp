// Load time of Gmsh files whose IDs are crafted against hash tables, against
// ordinary files of the same size: node IDs that are all multiples of the
// bucket count of a standard node map; a box of tetrahedra whose node IDs
// are multiples of the bucket count of a standard edge map (every edge key
// then falls into one bucket as well), or of 2^17 (against power-of-two
// tables); and the box with every tetrahedron through node 1 (one node with
// every other as its neighbour). IDs are zero-padded, so each crafted file
// has exactly the size of its ordinary peer. Prints "name value" lines.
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
// (from 0) with ID id(k); with `hub`, each tetrahedron's first node is that
// of grid position 0.
template <class Id>
void write_box(const std::string& path, std::int64_t cells, const Id& id, bool hub = false) {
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
                    out << ++element << " 4 2 1 1 " << padded(hub ? id(0) : node(corner[0], corner[1], corner[2]));
                    for (const int axis : order) {
                        ++corner[axis];
                        out << ' ' << padded(node(corner[0], corner[1], corner[2]));
                    }
                    out << '\n';
                }
    out << "$EndElements\n";
}

// Seconds of one load; the mesh is freed outside the timing.
double load_seconds(const std::string& path) {
    Mesh mesh;
    return bench::seconds([&] { mesh = load_gmsh_v2(path); });
}

// The shortest of `repeats` loads of each file, the two read in turn.
void compare(const std::string& name, const std::string& ordinary, const std::string& crafted, int repeats) {
    double plain = 1e300, attacked = 1e300;
    for (int r = 0; r < repeats; ++r) {
        plain = std::min(plain, load_seconds(ordinary));
        attacked = std::min(attacked, load_seconds(crafted));
    }
    bench::print(name + "_ordinary_s", plain);
    bench::print(name + "_crafted_s", attacked);
    bench::print(name + "_ratio", attacked / plain);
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
    const int repeats = argc > 4 ? std::atoi(argv[4]) : 7;

    // Node map: the reader reserves one entry per node.
    const std::int64_t node_buckets = standard_bucket_count<std::int64_t>(nodes);
    write_node_line(dir + "/nodes_ordinary.msh", nodes, [](std::int64_t k) { return k + 1; });
    write_node_line(dir + "/nodes_crafted.msh", nodes, [&](std::int64_t k) { return (k + 1) * node_buckets; });
    bench::print("nodes", static_cast<double>(nodes));
    bench::print("node_buckets", static_cast<double>(node_buckets));
    compare("nodes", dir + "/nodes_ordinary.msh", dir + "/nodes_crafted.msh", repeats);

    // Edge map: the reader reserves one entry per edge; the box has
    // 3n(n+1)^2 edges along the axes, 3n^2(n+1) face and n^3 cube diagonals.
    const std::int64_t n = cells;
    const std::int64_t edges = 3 * n * (n + 1) * (n + 1) + 3 * n * n * (n + 1) + n * n * n;
    const std::int64_t edge_buckets = standard_bucket_count<std::uint64_t>(static_cast<std::size_t>(edges));
    const auto ordinary = [](std::int64_t k) { return k + 1; };
    write_box(dir + "/edges_ordinary.msh", cells, ordinary);
    write_box(dir + "/edges_crafted.msh", cells, [&](std::int64_t k) { return (k + 1) * edge_buckets; });
    bench::print("tets", static_cast<double>(6 * n * n * n));
    bench::print("edge_buckets", static_cast<double>(edge_buckets));
    compare("edges", dir + "/edges_ordinary.msh", dir + "/edges_crafted.msh", repeats);

    write_box(dir + "/powers_crafted.msh", cells, [](std::int64_t k) { return (k + 1) << 17; });
    compare("powers", dir + "/edges_ordinary.msh", dir + "/powers_crafted.msh", repeats);

    write_box(dir + "/hub_crafted.msh", cells, ordinary, true);
    compare("hub", dir + "/edges_ordinary.msh", dir + "/hub_crafted.msh", repeats);
}
