#pragma once
// The first-order (Silver-Müller) absorbing boundary on the outer surface of
// the mesh, n × curl E = -j k n × (n × E). With the curl-curl term weighted
// by 1/mu_r it adds j k0 sqrt(eps_r / mu_r) B_t for every boundary triangle
// t, B_t(e, f) = ∫ (n × N_e)·(n × N_f) dS its face matrix.

#include "korvane/linalg.hpp"
#include "korvane/mesh.hpp"
#include "korvane/params.hpp"
#include "korvane/periodic.hpp"
#include "korvane/wave_port.hpp"

#include <vector>

namespace korvane::detail {

// Outer triangles that are no open boundary: the faces of these ports (the
// triangles whose three edges all lie in one port's edges) and, in a
// periodic cell, every triangle with an edge of a periodic pair.
struct AbsorbingBoundaryExclusions {
    const std::vector<WavePort>* ports = nullptr;
    const PeriodicBC* periodic = nullptr;
};

// Adds j k_t B_t to A for every triangle of mesh.tris that bounds exactly one
// tetrahedron and is not excluded, k_t = k0 sqrt(Re eps_r / Re mu_r) (rad/m)
// of that tetrahedron at params.omega, B_t over the edges that is_pec does
// not mark. A triangle listed twice counts once. A must store the couplings
// of every tetrahedron's edges, and the triangle edges must lie in the mesh.
void add_absorbing_boundary(const Mesh& mesh, const MaxwellParams& params, const std::vector<char>& is_pec,
                            const AbsorbingBoundaryExclusions& exclusions, SpMatC& A);

}  // namespace korvane::detail
