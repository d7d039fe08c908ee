#pragma once
// Port excitation from an eigenvector of the 3-D edge-element problem.

#include "korvane/mesh.hpp"
#include "korvane/port_modes.hpp"
#include "korvane/wave_port.hpp"

#include <Eigen/Core>

#include <cstdint>
#include <unordered_set>

namespace korvane {

// Eigenvector, one entry per mesh edge, of curl curl E = lambda E over all
// tetrahedra with the edges in pec_edges held at zero, whose eigenvalue
// (rad^2/m^2 for coordinates in metres) lies nearest target_kc_sq among
// those above 100; M-normalised, sign arbitrary. Found by sparse
// shift-invert Lanczos among the few eigenvalues nearest the target; when
// that finds none above 100 (a target far above the spectrum), by the dense
// solve of the whole problem up to 5,000 free edges. All zero when there is
// no such eigenvalue, no free edge, the dense solve fails or, beyond 5,000
// free edges, the sparse search finds none; empty for a mesh without edges.
// Throws std::out_of_range for a tetrahedron node ID the mesh lacks,
// std::bad_alloc when memory runs out.
Eigen::VectorXd compute_te_eigenvector(const Mesh& mesh, const std::unordered_set<std::int32_t>& pec_edges,
                                       double target_kc_sq);

// Wave port on surface with weights j * eigenvector at its edges (0 at
// pec_edges), scaled so that the sum of |weight|^2 is sqrt(Re mode.Z0) when
// both that and the vector's port energy are positive. Throws
// std::runtime_error when the eigenvector does not have one entry per mesh
// edge, std::out_of_range for triangle or edge positions the meshes lack.
WavePort build_wave_port_from_eigenvector(const Mesh& mesh, const PortSurfaceMesh& surface,
                                          const Eigen::VectorXd& eigenvector, const PortMode& mode,
                                          const std::unordered_set<std::int32_t>& pec_edges);

}  // namespace korvane
