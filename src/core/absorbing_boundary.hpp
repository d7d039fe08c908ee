#pragma once
// The first-order (Silver-Müller) absorbing boundary on the outer surface of
// the mesh, n × curl E = -j k n × (n × E). With the curl-curl term weighted
// by 1/mu_r it adds j k0 sqrt(eps_r / mu_r) B_t for every boundary triangle
// t, B_t(e, f) = ∫ (n × N_e)·(n × N_f) dS its face matrix.

#include "korvane/assembly.hpp"
#include "korvane/linalg.hpp"
#include "korvane/mesh.hpp"
#include "korvane/params.hpp"
#include "korvane/periodic.hpp"
#include "korvane/wave_port.hpp"

#include "core/sparse_pattern.hpp"

#include <cstdint>
#include <vector>

namespace korvane::detail {

// Outer triangles that are no open boundary: the faces of these ports (the
// triangles whose three edges all lie in one port's edges) and, in a
// periodic cell, the triangles of its periodic faces (all three edges in
// pairs).
struct AbsorbingBoundaryExclusions {
    const std::vector<WavePort>* ports = nullptr;
    const PeriodicBC* periodic = nullptr;
};

// The positions in mesh.tets of the tetrahedra that have each edge.
Grouping tetrahedra_by_edge(const Mesh& mesh);

// Adds j k_t B_t to A for every triangle of mesh.tris that bounds exactly one
// tetrahedron and is not excluded, k_t = k0 sqrt(Re eps_r / Re mu_r) (rad/m)
// of that tetrahedron at params.omega (0 where the ratio is not positive and
// finite: no wave to absorb), B_t over the edges that is_pec does not mark.
// A triangle listed twice counts once. A must store the couplings of every
// tetrahedron's edges, and the triangle edges must lie in the mesh.
void add_absorbing_boundary(const Mesh& mesh, const Grouping& tets_by_edge, const MaxwellParams& params,
                            const std::vector<char>& is_pec, const AbsorbingBoundaryExclusions& exclusions,
                            SpMatC& A);

// assemble_maxwell(mesh, params, bc, ports, active_port_idx), whose
// absorbing boundary (with params.use_abc) skips the faces in `exclusions`
// instead of the faces of `ports`: for the extractions that load their ports
// themselves, and for the periodic cell.
MaxwellAssembly assemble_maxwell(const Mesh& mesh, const MaxwellParams& params, const BC& bc,
                                 const std::vector<WavePort>& ports, std::int32_t active_port_idx,
                                 const AbsorbingBoundaryExclusions& exclusions);

}  // namespace korvane::detail
