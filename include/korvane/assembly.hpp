#pragma once
// Assembled finite-element systems and the functions that build them.

#include "korvane/linalg.hpp"
#include "korvane/mesh.hpp"
#include "korvane/params.hpp"
#include "korvane/pec.hpp"
#include "korvane/wave_port.hpp"

#include <Eigen/Core>

#include <cstdint>
#include <vector>

namespace korvane {

// Graded PML of one region as assembled, with the reflection it promises.
struct PMLRegionReport {
    std::int32_t tag = 0;
    Eigen::Vector3d sigma_max = Eigen::Vector3d::Zero();  // rad/s, copied from the PMLRegionSpec
    Eigen::Vector3d thickness = Eigen::Vector3d::Zero();  // m, copied from the PMLRegionSpec
    // Estimated normal-incidence reflection per axis x, y, z.
    Eigen::Vector3d reflection = Eigen::Vector3d::Zero();
};

// Edge-element system A x = b: one unknown per position in Mesh::edges.
struct MaxwellAssembly {
    SpMatC A;
    VecC b;
    // One per graded-PML region, in the iteration order of pml_region_specs.
    std::vector<PMLRegionReport> pml_reports;
};

// Parameters of the scalar Helmholtz problem; the scalar assembly reads neither.
struct ScalarHelmholtzParams {
    double k0 = 0.0;     // wavenumber (rad/m)
    double eps_r = 1.0;  // relative permittivity
};

// Scalar (nodal) system A x = b: one unknown per position in Mesh::nodes.
struct ScalarAssembly {
    SpMatC A;
    VecC b;
};

// The edge-element system of curl(mu_r^-1 curl E) - k0^2 eps_r E = 0 at
// params.omega (rad/s), with PML loss, the ports loaded (usable ports only:
// one weight per edge and Z0 != 0), port active_port_idx excited (none when
// no port has that position), the optional absorbing boundaries, and the
// PEC edges of bc held at zero. With params.use_abc every triangle that
// bounds exactly one tetrahedron and is no face of a port (its three edges
// among the port's edges) gets the first-order absorbing boundary
// j k0 sqrt(eps_r / mu_r) ∫ (n × N_e)·(n × N_f) dS of that tetrahedron's
// medium (real parts), on its non-PEC edges. Throws, before assembling,
// std::invalid_argument for a non-finite or negative params.omega and for a
// value that a tetrahedron uses which is not physical: pml_sigma of a
// uniform PML region (omega != 0) not finite and non-negative, eps_r not
// finite, mu_r not finite and non-zero (the message names the region when
// the value is its own); std::out_of_range for an edge or node position of
// bc, of a port or (with use_abc) of a triangle outside the mesh, and for a
// node ID that the mesh lacks; std::runtime_error for a tetrahedron of zero
// or non-finite volume. Warns on standard error about every key of the
// region, model and PML maps that no tetrahedron carries.
MaxwellAssembly assemble_maxwell(const Mesh& mesh, const MaxwellParams& params, const BC& bc,
                                 const std::vector<WavePort>& ports, std::int32_t active_port_idx);

// The nodal system of the mesh: the identity with a zero right-hand side,
// the PEC nodes of bc held at zero. Throws std::out_of_range when a node
// position of bc lies outside the mesh.
ScalarAssembly assemble_scalar_helmholtz(const Mesh& mesh, const ScalarHelmholtzParams& params, const BC& bc);

}  // namespace korvane
