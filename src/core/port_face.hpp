#pragma once
// The boundary matrix of a wave port's face, B(e, f) = ∫ (n × N_e)·(n × N_f) dS
// over the face's triangles, N_e the edge functions of the volume mesh. On a
// boundary triangle the tangential trace of a tetrahedron's edge function is
// the triangle's own edge function, so B is the edge mass matrix of the face.

#include "korvane/mesh.hpp"

#include "core/sparse_pattern.hpp"

#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace korvane::detail {

// The three vertices p0, p1, p2 of a triangle in conn order (metres).
using TriangleVertices = std::array<Eigen::Vector3d, 3>;

// ∫ N_i · N_j dS over one triangle (dimensionless) for its local edges
// (0,1), (1,2), (2,0), N_k = λa ∇λb − λb ∇λa running from a to b; symmetric,
// positive definite, the same for the triangle scaled. A triangle of zero
// area gives non-finite entries.
Eigen::Matrix3d whitney_face_matrix(const TriangleVertices& p);

// Vertex positions of a triangle in conn order, each node ID resolved with
// checked_node.
TriangleVertices triangle_vertices(const Mesh& mesh, const Element& tri);

// The positions in mesh.tris of the triangles that have each edge. Throws
// std::out_of_range for a triangle edge outside mesh.edges.
Grouping triangles_by_edge(const Mesh& mesh);

// The positions `tris` in mesh.tris, ascending, each face once: a triangle
// that the mesh lists more than once (the same three edges, say in two
// physical groups) is kept at its first position.
std::vector<std::int32_t> distinct_faces(const Mesh& mesh, std::vector<std::int32_t> tris);

// The face of a port: the positions in mesh.tris, ascending, of the triangles
// whose three edges on_port(edge) accepts, found among the triangles of the
// port's edges (by_edge from triangles_by_edge), each face once.
template <class OnPort>
std::vector<std::int32_t> face_triangles(const Mesh& mesh, const Grouping& by_edge,
                                         const std::vector<std::int32_t>& port_edges, const OnPort& on_port) {
    // Each face triangle is met through its first edge.
    std::vector<std::int32_t> candidates;
    for (const std::int32_t e : port_edges) {
        for (const std::int32_t* t = by_edge.begin(e); t != by_edge.end(e); ++t) {
            const Element& tri = mesh.tris[*t];
            if (tri.edges[0] == e && on_port(tri.edges[1]) && on_port(tri.edges[2])) candidates.push_back(*t);
        }
    }
    return distinct_faces(mesh, std::move(candidates));
}

}  // namespace korvane::detail
