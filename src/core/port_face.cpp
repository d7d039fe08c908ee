/*
 * Provides the pieces of a port face's boundary matrix: the 3x3 edge mass matrix of one triangle
 * from its vertex positions, and the vertex lookup. It also builds an index from each edge to the
 * triangles that have it, and reduces a list of triangles to one triangle per geometric face.
 * face_triangles in the header finds candidates through triangles_by_edge and hands them to
 * distinct_faces.
 */
#include "core/port_face.hpp"

#include "core/edge_mass.hpp"
#include "detail.hpp"

#include <Eigen/Geometry>

#include <algorithm>
#include <utility>

namespace korvane::detail {

Eigen::Matrix3d whitney_face_matrix(const TriangleVertices& p) {
    const Eigen::Vector3d cross = (p[1] - p[0]).cross(p[2] - p[0]);
    const double twice_area = cross.norm();
    const Eigen::Vector3d normal = cross / twice_area;
    // ∇λi lies in the plane, across the side opposite vertex i, pointing at it.
    std::array<Eigen::Vector3d, 3> grad;
    // For i = 0 the side runs from p1 to p2, and n × (p2 − p1) / (2A) has length |p2 − p1| / (2A),
    // which is one over the height from p0.
    for (int i = 0; i < 3; ++i) grad[i] = normal.cross(p[(i + 2) % 3] - p[(i + 1) % 3]) / twice_area;
    // ∫ λk λl dS = A (1 + δkl) / 12.
    return edge_mass_matrix(grad, kTriEdges,
                            [&](int k, int l) { return twice_area * (k == l ? 2.0 : 1.0) / 24.0; });
}

TriangleVertices triangle_vertices(const Mesh& mesh, const Element& tri) {
    TriangleVertices p;
    for (int k = 0; k < 3; ++k) p[k] = checked_node(mesh, tri.conn[k]).xyz;
    return p;
}

// Every triangle edge is checked before grouping, so an edge outside mesh.edges throws
// std::out_of_range before group_by_key sees it.
Grouping triangles_by_edge(const Mesh& mesh) {
    const auto edge_count = static_cast<std::int64_t>(mesh.edges.size());
    for (const Element& tri : mesh.tris) {
        for (int i = 0; i < 3; ++i) check_edge_position(tri.edges[i], edge_count);
    }
    return group_by_key(mesh.edges.size(), [&](auto emit) {
        for (std::size_t t = 0; t < mesh.tris.size(); ++t) {
            for (int i = 0; i < 3; ++i) emit(mesh.tris[t].edges[i], static_cast<std::int32_t>(t));
        }
    });
}

// tris is taken by value and reused as the output buffer after its contents are copied into keyed.
std::vector<std::int32_t> distinct_faces(const Mesh& mesh, std::vector<std::int32_t> tris) {
    // Sorted by their edges, the listings of one face fall together.
    using Keyed = std::pair<std::array<std::int32_t, 3>, std::int32_t>;
    std::vector<Keyed> keyed;
    keyed.reserve(tris.size());
    for (const std::int32_t t : tris) {
        const auto& edges = mesh.tris[t].edges;
        std::array<std::int32_t, 3> key{edges[0], edges[1], edges[2]};
        // The key is sorted, so one face listed with its edges in another order still gets the
        // same key.
        std::sort(key.begin(), key.end());
        keyed.emplace_back(key, t);
    }
    // Pairs sort by key and then by position, so in each run of equal keys the smallest position
    // comes first and is the one kept. For example, (k, 7) and (k, 3) keep 3.
    std::sort(keyed.begin(), keyed.end());
    tris.clear();
    for (std::size_t k = 0; k < keyed.size(); ++k) {
        if (k == 0 || keyed[k].first != keyed[k - 1].first) tris.push_back(keyed[k].second);
    }
    // Order by key is not order by position, so the kept positions are sorted again to return them
    // ascending.
    std::sort(tris.begin(), tris.end());
    return tris;
}

}  // namespace korvane::detail
