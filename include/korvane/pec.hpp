#pragma once
// Perfect-electric-conductor (Dirichlet) sets from a surface tag.

#include "korvane/mesh.hpp"

#include <cstdint>
#include <unordered_set>

namespace korvane {

// Dirichlet sets, without order. The scalar assembly reads the nodes, the
// Maxwell assembly the edges.
struct BC {
    // Positions in Mesh::nodes (not node IDs).
    std::unordered_set<std::int32_t> dirichlet_nodes;
    // Positions in Mesh::edges.
    std::unordered_set<std::int32_t> dirichlet_edges;
};

// Node positions of the triangles tagged pec_tag (node IDs missing from the
// mesh are skipped). An empty selection is not an error: a two-line warning
// naming the available surface tags goes to standard error.
BC build_scalar_pec(const Mesh& mesh, std::int32_t pec_tag);

// Global edge positions of the triangles tagged pec_tag; warns like
// build_scalar_pec when there are none.
BC build_edge_pec(const Mesh& mesh, std::int32_t pec_tag);

}  // namespace korvane
