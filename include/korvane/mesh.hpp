#pragma once

#include <Eigen/Core>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace korvane {

// Gmsh element type codes.
enum class ElemType : std::int32_t { Tri3 = 2, Tet4 = 4 };

// One mesh vertex.
struct Node {
    std::int64_t id = 0;
    Eigen::Vector3d xyz = Eigen::Vector3d::Zero();
};

// A triangle or tetrahedron. Connectivity holds node IDs, never positions.
// Local edges: tetrahedron (0,1) (0,2) (0,3) (1,2) (1,3) (2,3); triangle
// (0,1) (1,2) (2,0). edge_orient[i] is +1 when the local edge runs from the
// smaller to the larger node ID, -1 otherwise; unused entries stay 0.
struct Element {
    std::int64_t id = 0;
    ElemType type{};
    std::array<std::int64_t, 4> conn{};
    std::int32_t phys = 0;
    std::array<std::int32_t, 6> edges{};
    std::array<std::int32_t, 6> edge_orient{};
};

// Local vertex pairs (a, b) of the local edges, each running from a to b.
inline constexpr int kTetEdges[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
inline constexpr int kTriEdges[3][2] = {{0, 1}, {1, 2}, {2, 0}};

// A global edge directed from the smaller node ID n0 to the larger n1.
struct Edge {
    std::int64_t n0 = 0;
    std::int64_t n1 = 0;
};

// A two-node line record; takes no part in the edge numbering.
struct LineElement {
    std::int64_t n0 = 0;
    std::int64_t n1 = 0;
    std::int32_t phys = 0;
};

// Hash of node IDs and edge keys: the splitmix64 finaliser mixes every bit
// into every other, so IDs in arithmetic progression (multiples of the
// bucket count among them) still spread over all buckets.
struct MixingHash {
    std::size_t operator()(std::uint64_t key) const noexcept {
        key = (key ^ (key >> 30)) * 0xbf58476d1ce4e5b9ULL;
        key = (key ^ (key >> 27)) * 0x94d049bb133111ebULL;
        return static_cast<std::size_t>(key ^ (key >> 31));
    }
};

// A tetrahedral mesh with its global edge numbering. Edges are numbered in
// order of first appearance: tetrahedron edges first, then edges that only
// triangles have. Node IDs lie in 0..2^32-1, so the edge key is unique.
struct Mesh {
    std::vector<Node> nodes;
    std::vector<Element> tets;
    std::vector<Element> tris;
    std::vector<LineElement> lines;
    std::vector<Edge> edges;
    // edge_key(n0, n1) -> position in edges
    std::unordered_map<std::uint64_t, std::int32_t, MixingHash> edgeIndex;
    // node ID -> position in nodes
    std::unordered_map<std::int64_t, std::int32_t, MixingHash> nodeIndex;
};

// Key of the edge between node IDs lo < hi: (lo << 32) XOR hi.
inline std::uint64_t edge_key(std::int64_t lo, std::int64_t hi) {
    return (static_cast<std::uint64_t>(lo) << 32) ^ static_cast<std::uint64_t>(hi);
}

// Reads a Gmsh v2 ASCII mesh file and numbers its edges. A file without a
// $MeshFormat section is read as format 2.
// Throws std::invalid_argument when the path holds a NUL byte, and
// std::runtime_error when the file cannot be opened, when its $MeshFormat is
// not 2.x ASCII, when a section is malformed or truncated (a number not
// ended by a blank or the line end, a non-finite coordinate, a missing end
// marker; the message ends with " (line N)", the line that failed, or
// " (unexpected end of file)"), or when an element names a node ID outside
// 0..2^32-1. Elements other than 3-node triangles, 4-node tetrahedra and
// lines are skipped; a warning on standard error counts those that are not
// points or lines of higher order (a second-order mesh, say).
Mesh load_gmsh_v2(const std::string& path);

}  // namespace korvane
