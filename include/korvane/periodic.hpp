#pragma once
// Periodic boundary conditions: master/slave edge pairs of a unit cell and
// the Floquet phase carried between them.

#include "korvane/assembly.hpp"
#include "korvane/mesh.hpp"
#include "korvane/params.hpp"
#include "korvane/pec.hpp"
#include "korvane/wave_port.hpp"

#include <Eigen/Core>

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane {

// A master-surface edge and its image on the slave surface. The slave
// value is phase_shift * master_orient * slave_orient times the master value;
// that product of orientations is the relative direction of the two edges.
struct PeriodicPair {
    std::int32_t master_edge = 0;
    std::int32_t slave_edge = 0;
    // +1 or -1
    std::int32_t master_orient = 0;
    // +1 or -1
    std::int32_t slave_orient = 0;
    // period vector of the pairing, m
    Eigen::Vector3d translation = Eigen::Vector3d::Zero();
};

// Edge pairs of a unit cell, in the order the master edges were processed.
struct PeriodicBC {
    std::vector<PeriodicPair> pairs;
    // translation from the master to the slave surface, m
    Eigen::Vector3d period_vector = Eigen::Vector3d::Zero();
    // Floquet factor: slave field = phase_shift * master field
    std::complex<double> phase_shift{0.0, 0.0};
};

// Pairs every edge of the triangles tagged master_tag with the slave-tagged
// edge whose midpoint lies within `tolerance` (m, strict) of its midpoint
// moved by period_vector (m). The phase starts at 1.
// Throws std::runtime_error when a surface has no edges, a master edge has
// no match, or a slave edge matches two master edges.
PeriodicBC build_periodic_pairs(const Mesh& mesh, std::int32_t master_tag, std::int32_t slave_tag,
                                const Eigen::Vector3d& period_vector, double tolerance);

// True when pbc has pairs, every edge position lies in the mesh, every
// orientation is +1 or -1 and no master or slave edge occurs twice.
bool validate_periodic_bc(const Mesh& mesh, const PeriodicBC& pbc);

// Sets pbc.phase_shift = exp(j (kx dx + ky dy)) for k_transverse = (kx, ky)
// in rad/m and the period (dx, dy, dz) in m.
void set_floquet_phase(PeriodicBC& pbc, const Eigen::Vector2d& k_transverse);

// Floquet factor exp(j psi) of a plane wave arriving from (theta, phi) in
// radians with wavenumber k0 in rad/m, over the period (dx, dy, dz) in m:
// psi = k0 sin(theta) (cos(phi) dx + sin(phi) dy) - k0 cos(theta) dz.
std::complex<double> floquet_phase_from_angle(const Eigen::Vector3d& period_vector, double theta, double phi,
                                              double k0);

// Number of distinct edges of the triangles tagged surface_tag.
std::size_t count_surface_edges(const Mesh& mesh, std::int32_t surface_tag);

// assemble_maxwell with every slave unknown of pbc folded into its master:
// for c = phase_shift * master_orient * slave_orient and the constraint
// x_slave = c x_master, the free rows and columns hold T^H A T and T^H b
// (pairs with a PEC edge are not folded), each free slave an identity row
// and column with b = 0. Exact zeros are not stored. The absorbing boundary
// (params.use_abc) leaves out the periodic faces: the triangles whose three
// edges all belong to pairs. Unchanged without pairs. Throws like assemble_maxwell, and std::out_of_range for a
// pair edge outside the mesh.
MaxwellAssembly assemble_maxwell_periodic(const Mesh& mesh, const MaxwellParams& params, const BC& bc,
                                          const PeriodicBC& pbc, const std::vector<WavePort>& ports,
                                          std::int32_t active_port_idx);

}  // namespace korvane
