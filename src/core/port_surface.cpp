// Cuts a port face out of a volume mesh as a flat 2-D mesh.
#include "korvane/wave_port.hpp"

#include "detail.hpp"

#include <algorithm>
#include <unordered_map>

namespace korvane {

// Keeps each triangle tagged surface_tag in mesh order and copies each of its nodes once, with the
// node ID and x, y kept and z set to 0. volume_tri_indices[i] is the position in mesh.tris of
// flat.tris[i].
PortSurfaceMesh extract_surface_mesh(const Mesh& mesh, std::int32_t surface_tag) {
    PortSurfaceMesh surface;
    Mesh& flat = surface.mesh;
    for (std::size_t t = 0; t < mesh.tris.size(); ++t) {
        const Element& tri = mesh.tris[t];
        if (tri.phys != surface_tag) continue;
        for (int k = 0; k < 3; ++k) {
            const std::int64_t id = tri.conn[k];
            // A node already copied for an earlier triangle is not added again.
            if (flat.nodeIndex.count(id)) continue;
            const Node& node = detail::checked_at(mesh.nodes, detail::checked_at(mesh.nodeIndex, id));
            flat.nodeIndex.emplace(id, static_cast<std::int32_t>(flat.nodes.size()));
            flat.nodes.push_back({id, Eigen::Vector3d(node.xyz.x(), node.xyz.y(), 0.0)});
        }
        Element port_tri;
        port_tri.id = tri.id;
        port_tri.type = ElemType::Tri3;
        port_tri.conn = {tri.conn[0], tri.conn[1], tri.conn[2], 0};
        port_tri.phys = tri.phys;
        flat.tris.push_back(port_tri);
        surface.volume_tri_indices.push_back(static_cast<std::int32_t>(t));
    }

    // Boundary: the sides that exactly one port triangle has, holes included.
    std::unordered_map<std::uint64_t, int> side_count;
    side_count.reserve(3 * flat.tris.size());
    // Ordering the two node IDs as min and max gives both directions of a side the same key.
    const auto side_key = [](const Element& tri, int k) {
        const std::int64_t a = tri.conn[k], b = tri.conn[(k + 1) % 3];
        return edge_key(std::min(a, b), std::max(a, b));
    };
    for (const Element& tri : flat.tris)
        for (int k = 0; k < 3; ++k) ++side_count[side_key(tri, k)];
    for (const Element& tri : flat.tris) {
        for (int k = 0; k < 3; ++k) {
            // A side counted twice lies between two triangles. Only count-1 sides become boundary
            // lines with phys 1, the tag that held_nodes holds at zero for TM.
            if (side_count.at(side_key(tri, k)) != 1) continue;
            const std::int64_t a = tri.conn[k], b = tri.conn[(k + 1) % 3];
            flat.lines.push_back({std::min(a, b), std::max(a, b), 1});
        }
    }
    return surface;
}

}  // namespace korvane
