#pragma once
// Physical tags of a mesh.

#include "korvane/mesh.hpp"

#include <cstdint>
#include <set>

namespace korvane {

// Distinct physical tags, ascending; untagged elements contribute 0.
struct PhysicalTagInfo {
    // Tags of the tetrahedra (volume regions).
    std::set<std::int32_t> volume_tags;
    // Tags of the triangles (surfaces).
    std::set<std::int32_t> surface_tags;
};

// The tags that the tetrahedra and the triangles of the mesh carry.
PhysicalTagInfo list_physical_tags(const Mesh& mesh);

// True when at least one triangle carries the tag.
bool has_surface_tag(const Mesh& mesh, std::int32_t tag);

// True when at least one tetrahedron carries the tag.
bool has_volume_tag(const Mesh& mesh, std::int32_t tag);

}  // namespace korvane
