// Listing and testing the physical tags of a mesh.
#include "korvane/tags.hpp"

#include "detail.hpp"

#include <algorithm>

namespace korvane {
namespace {

// Linear scan that stops at the first element whose phys equals tag; an empty element list gives
// false.
bool any_tagged(const std::vector<Element>& elements, std::int32_t tag) {
    return std::any_of(elements.begin(), elements.end(), [tag](const Element& e) { return e.phys == tag; });
}

}  // namespace

PhysicalTagInfo list_physical_tags(const Mesh& mesh) {
    PhysicalTagInfo info;
    // Tetrahedra supply the volume tags and triangles the surface tags, each list already distinct
    // and ascending from distinct_tags.
    const std::vector<std::int32_t> volume = detail::distinct_tags(mesh.tets);
    const std::vector<std::int32_t> surface = detail::distinct_tags(mesh.tris);
    info.volume_tags.insert(volume.begin(), volume.end());
    info.surface_tags.insert(surface.begin(), surface.end());
    return info;
}

// Unlike list_physical_tags, this scans the triangles directly rather than building the tag list.
bool has_surface_tag(const Mesh& mesh, std::int32_t tag) { return any_tagged(mesh.tris, tag); }

bool has_volume_tag(const Mesh& mesh, std::int32_t tag) { return any_tagged(mesh.tets, tag); }

}  // namespace korvane
