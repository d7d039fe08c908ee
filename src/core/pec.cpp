// PEC node and edge sets from the triangles of a surface tag.
#include "korvane/pec.hpp"

#include "korvane/tags.hpp"

#include "detail.hpp"

#include <string>

namespace korvane {
namespace {

// Says on standard error that `builder` selected no `what` for the tag, and
// which surface tags the mesh has; composed first, written in one piece.
void warn_empty_selection(const Mesh& mesh, const char* builder, const char* what, std::int32_t pec_tag) {
    std::string text = std::string(builder) + "() found no " + what + " for PEC tag " +
                       std::to_string(pec_tag) + ".\n  Available surface tags: ";
    const PhysicalTagInfo tags = list_physical_tags(mesh);
    text += tags.surface_tags.empty() ? "(none)" : detail::comma_separated(tags.surface_tags);
    detail::warn(text);
}

}  // namespace

BC build_scalar_pec(const Mesh& mesh, std::int32_t pec_tag) {
    BC bc;
    for (const Element& tri : mesh.tris) {
        if (tri.phys != pec_tag) continue;
        for (int k = 0; k < 3; ++k) {
            const auto it = mesh.nodeIndex.find(tri.conn[k]);
            if (it != mesh.nodeIndex.end()) bc.dirichlet_nodes.insert(it->second);
        }
    }
    if (bc.dirichlet_nodes.empty()) warn_empty_selection(mesh, "build_scalar_pec", "nodes", pec_tag);
    return bc;
}

BC build_edge_pec(const Mesh& mesh, std::int32_t pec_tag) {
    BC bc;
    for (const Element& tri : mesh.tris) {
        if (tri.phys != pec_tag) continue;
        bc.dirichlet_edges.insert(tri.edges.begin(), tri.edges.begin() + 3);
    }
    if (bc.dirichlet_edges.empty()) warn_empty_selection(mesh, "build_edge_pec", "edges", pec_tag);
    return bc;
}

}  // namespace korvane
