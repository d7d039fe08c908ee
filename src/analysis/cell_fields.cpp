/*
 * Evaluates an edge-element solution at the centroid of each tetrahedron. centroid_fields resolves
 * each tet's four node IDs to node positions, reads their coordinates and passes the centroid to
 * interpolate_edge_field. interpolate_edge_field sums the six Whitney basis rows, each weighted by
 * its signed solution coefficient. The solution length is checked once against the mesh edge
 * count, and each edge position is checked again inside the sum.
 */
#include "cell_fields.hpp"

#include "detail.hpp"

#include <stdexcept>

namespace korvane {
namespace {

// Arithmetic mean of the four vertices; for example, the origin and the three unit axis points
// give (0.25, 0.25, 0.25).
Eigen::Vector3d tet_centroid(const TetVertices& verts) { return (verts[0] + verts[1] + verts[2] + verts[3]) * 0.25; }

}  // namespace

Eigen::Vector3cd interpolate_edge_field(const TetVertices& verts, const Element& tet, const VecC& solution,
                                        const Eigen::Vector3d& p) {
    const WhitneyBasis basis = whitney_edge_basis(verts, p);
    Eigen::Vector3cd field = Eigen::Vector3cd::Zero();
    for (int i = 0; i < 6; ++i) {
        detail::check_edge_position(tet.edges[i], solution.size());
        // edge_orient scales each coefficient to the tet's local edge direction before it weights
        // basis row i. The real basis row is cast to complex to match the solution.
        field += (solution[tet.edges[i]] * static_cast<double>(tet.edge_orient[i])) *
                 basis.row(i).transpose().cast<std::complex<double>>();
    }
    return field;
}

CellFields centroid_fields(const Mesh& mesh, const VecC& solution) {
    // This check covers the whole mesh at once; each tet's own edge positions are still checked
    // one by one in interpolate_edge_field.
    if (solution.size() < static_cast<Eigen::Index>(mesh.edges.size())) {
        throw std::runtime_error("Solution vector shorter than the number of mesh edges");
    }
    CellFields cells;
    cells.node_positions.resize(mesh.tets.size());
    cells.field.resize(mesh.tets.size());
    for (std::size_t t = 0; t < mesh.tets.size(); ++t) {
        const Element& tet = mesh.tets[t];
        TetVertices verts;
        for (int k = 0; k < 4; ++k) {
            cells.node_positions[t][k] = detail::checked_node_position(mesh, tet.conn[k]);
            verts[k] = mesh.nodes[cells.node_positions[t][k]].xyz;
        }
        cells.field[t] = interpolate_edge_field(verts, tet, solution, tet_centroid(verts));
    }
    return cells;
}

}  // namespace korvane
