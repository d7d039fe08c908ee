#pragma once
// Geometric quality of the tetrahedra of a mesh.

#include "korvane/mesh.hpp"

#include <Eigen/Core>

#include <cstdint>
#include <vector>

namespace korvane {

// Quality of all tetrahedra of a mesh. A tetrahedron is degenerate when
// |volume| < 1e-15 m³ (or its volume is not a number) and inverted when its
// volume is negative and it is not degenerate; no tetrahedron is both.
struct MeshQualityReport {
    std::int32_t num_degenerate_tets = 0;
    std::int32_t num_inverted_tets = 0;
    // Smallest signed volume (m³); the largest finite double without tetrahedra.
    double min_volume = 0.0;
    // Largest ratio of longest to shortest edge; 0 without tetrahedra.
    double max_aspect_ratio = 0.0;
    // Positions in Mesh::tets of the degenerate and inverted tetrahedra, ascending.
    std::vector<std::int32_t> bad_tet_indices;

    // True when no tetrahedron is degenerate or inverted.
    bool is_valid() const { return num_degenerate_tets == 0 && num_inverted_tets == 0; }
};

// Signed volume (m³) ((p1 − p0) · ((p2 − p0) × (p3 − p0))) / 6; the unit
// tetrahedron listed in axis order has +1/6.
double tet_volume(const Eigen::Vector3d& p0, const Eigen::Vector3d& p1, const Eigen::Vector3d& p2,
                  const Eigen::Vector3d& p3);

// Signed volume (m³) of a tetrahedron of the mesh. Throws std::out_of_range
// when a node ID is missing from nodeIndex.
double tet_volume(const Mesh& mesh, const Element& element);

// Longest over shortest of the six edge lengths; +infinity when the shortest
// is below the double machine epsilon. Throws like tet_volume.
double tet_aspect_ratio(const Mesh& mesh, const Element& element);

// Quality report over all tetrahedra. Throws like tet_volume.
MeshQualityReport validate_mesh(const Mesh& mesh);

}  // namespace korvane
