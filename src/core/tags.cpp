// Listing and testing the physical tags of a mesh.
#include "korvane/tags.hpp"

#include <algorithm>

namespace korvane {
namespace {

bool any_tagged(const std::vector<Element>& elements, std::int32_t tag) {
    return std::any_of(elements.begin(), elements.end(), [tag](const Element& e) { return e.phys == tag; });
}

}  // namespace

PhysicalTagInfo list_physical_tags(const Mesh& mesh) {
    PhysicalTagInfo info;
    for (const Element& tet : mesh.tets) info.volume_tags.insert(tet.phys);
    for (const Element& tri : mesh.tris) info.surface_tags.insert(tri.phys);
    return info;
}

bool has_surface_tag(const Mesh& mesh, std::int32_t tag) { return any_tagged(mesh.tris, tag); }

bool has_volume_tag(const Mesh& mesh, std::int32_t tag) { return any_tagged(mesh.tets, tag); }

}  // namespace korvane
