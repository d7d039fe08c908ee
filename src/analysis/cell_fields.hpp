#pragma once
// The electric field of an edge-element solution at the centroid of every
// tetrahedron, for the field files.

#include "korvane/linalg.hpp"
#include "korvane/mesh.hpp"
#include "korvane/whitney.hpp"

#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <vector>

namespace korvane {

// Per tetrahedron, in Mesh::tets order.
struct CellFields {
    // positions in Mesh::nodes of the four nodes, conn order
    std::vector<std::array<std::int32_t, 4>> node_positions;
    // E at the centroid, V/m
    std::vector<Eigen::Vector3cd> field;
};

// The Whitney field Σ solution[edges[i]] · edge_orient[i] · (λa ∇λb − λb ∇λa)
// of the tetrahedron `tet` with vertices `verts` at the point p. Throws
// std::out_of_range for an edge position outside the solution.
Eigen::Vector3cd interpolate_edge_field(const TetVertices& verts, const Element& tet, const VecC& solution,
                                        const Eigen::Vector3d& p);

// The node positions and centroid fields of every tetrahedron. Throws
// std::runtime_error "Solution vector shorter than the number of mesh edges"
// and std::out_of_range "unordered_map::at: key not found" for a node ID
// that the mesh lacks.
CellFields centroid_fields(const Mesh& mesh, const VecC& solution);

}  // namespace korvane
