#pragma once
// Port surfaces cut out of a volume mesh, and wave ports: a mode with one
// excitation weight per volume-mesh edge of the port face. Port faces lie in
// planes of constant z; only x and y are used.

#include "korvane/linalg.hpp"
#include "korvane/mesh.hpp"
#include "korvane/port_modes.hpp"

#include <cstdint>
#include <vector>

namespace korvane {

// A port face as a flat 2-D mesh. mesh holds the face's triangles (volume
// node IDs, volume order, id and phys of the volume triangle, no edge
// numbering), its nodes in order of first appearance with z = 0, and one
// line record {smaller ID, larger ID, phys 1} per boundary edge; its tets,
// edges and edgeIndex stay empty. Entry i of volume_tri_indices is the
// position in the volume mesh's tris of port triangle i.
struct PortSurfaceMesh {
    Mesh mesh;
    std::vector<std::int32_t> volume_tri_indices;
};

// The tag of a port on surface: phys of its first triangle, 0 when it has none.
std::int32_t port_surface_tag(const PortSurfaceMesh& surface);

// A finished port. Invariants: weights has one entry per entry of edges, and
// edges holds positions in the volume mesh's edges, ascending without repeats.
struct WavePort {
    // phys of the first port triangle, 0 for an empty surface.
    std::int32_t surface_tag = 0;
    PortMode mode;
    std::vector<std::int32_t> edges;
    // Line integral (V) of the mode's transverse E along each edge, in the
    // edge's global direction.
    VecC weights;
};

// The triangles of mesh tagged surface_tag as a flat port surface; empty
// when no triangle carries the tag. Throws std::out_of_range for a node ID
// that the mesh lacks.
PortSurfaceMesh extract_surface_mesh(const Mesh& mesh, std::int32_t surface_tag);

// The wave port of mode (field on the nodes of surface.mesh) on the volume
// mesh that surface was cut from. Weights are mean edge line integrals of
// the mode's E in volts, signed so that the face's winding does not matter;
// a port triangle of zero area adds nothing to them (an edge that only such
// triangles have keeps weight 0). Modes and weights see x and y only: a
// face whose extent along z exceeds 1e-6 of its larger extent along x or y
// gets a warning on standard error.
// Throws std::runtime_error when the field size differs from the surface's
// node count, when the face has no area in the x-y plane, or when mode.kc is
// 0; std::out_of_range for positions or node IDs the meshes lack.
WavePort build_wave_port(const Mesh& volume_mesh, const PortSurfaceMesh& surface, const PortMode& mode);

// Replaces mode.field by the TE10 pattern cos(pi (x - xmin) / a) of the
// guide, scaled to unit power with mode's kc, omega, mu and beta. The broad
// side must run along x; a face whose extent along x differs from a by more
// than 1% gets a warning on standard error. An empty surface empties the
// field. Throws std::invalid_argument, leaving mode unchanged, when
// b omega Re(mu) Re(beta) is not finite and positive (a mode at or below
// cut-off carries no power).
void populate_te10_field(const PortSurfaceMesh& surface, const RectWaveguidePort& port, PortMode& mode);

}  // namespace korvane
