#pragma once
// Internal helpers shared by the library's sources.

#include "korvane/constants.hpp"
#include "korvane/mesh.hpp"

#include <Eigen/Core>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ios>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace korvane::detail {

// Map look-up that fails with the library's fixed message.
template <class Map, class Key>
const typename Map::mapped_type& checked_at(const Map& map, const Key& key) {
    const auto it = map.find(key);
    if (it == map.end()) throw std::out_of_range("unordered_map::at: key not found");
    return it->second;
}

// Sequence access that fails with the library's fixed message.
template <class T, class Index>
const T& checked_at(const std::vector<T>& items, Index index) {
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) throw std::out_of_range("vector");
    return items[static_cast<std::size_t>(index)];
}

// Position in mesh.nodes of the node with ID `id`: an unknown ID fails as
// checked_at(map, key), a position outside nodes as checked_at(vector, i).
inline std::int32_t checked_node_position(const Mesh& mesh, std::int64_t id) {
    const std::int32_t position = checked_at(mesh.nodeIndex, id);
    checked_at(mesh.nodes, position);
    return position;
}

// The node with ID `id`, looked up as checked_node_position does.
inline const Node& checked_node(const Mesh& mesh, std::int64_t id) {
    return mesh.nodes[checked_node_position(mesh, id)];
}

// An edge position must name a row of the edge system.
inline void check_edge_position(std::int32_t edge, std::int64_t edge_count) {
    if (edge < 0 || edge >= edge_count) throw std::out_of_range("Edge position out of range: " + std::to_string(edge));
}

// Radians to degrees, the one conversion of every result in degrees.
inline double degrees(double radians) { return radians * 180.0 / kPi; }

// Opens `path` for truncating text output with the number format of the
// result files: precision 12 in general notation.
inline std::ofstream open_for_writing(const std::string& path) {
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out) throw std::runtime_error("Cannot open file for writing: " + path);
    out.precision(12);
    return out;
}

// Closes a file opened by open_for_writing. A failed write (a full disk)
// removes the partial file, never a device or pipe, and throws the open error.
inline void close_written(std::ofstream& out, const std::string& path) {
    out.close();
    if (out.fail()) {
        std::error_code ignored;
        if (std::filesystem::is_regular_file(path, ignored)) std::filesystem::remove(path, ignored);
        throw std::runtime_error("Cannot open file for writing: " + path);
    }
}

// Vertex positions of a tetrahedron in conn order, each node ID resolved
// with checked_node.
inline std::array<Eigen::Vector3d, 4> tet_vertices(const Mesh& mesh, const Element& tet) {
    std::array<Eigen::Vector3d, 4> p;
    for (int k = 0; k < 4; ++k) p[k] = checked_node(mesh, tet.conn[k]).xyz;
    return p;
}

}  // namespace korvane::detail
