#pragma once
// Scattering matrices of wave ports from the assembled edge-element system.
//
// Each function factorises its system once with a sparse direct solver and
// solves every port from the factors; every solution meets the relative
// residual 1e-10 or the call throws std::runtime_error: "System matrix is
// singular", "Linear solve failed: MUMPS error " + code (a failed
// factorisation) or "Linear solve failed: residual " + value. Running out of
// memory throws std::bad_alloc.

#include "korvane/linalg.hpp"
#include "korvane/mesh.hpp"
#include "korvane/params.hpp"
#include "korvane/pec.hpp"
#include "korvane/periodic.hpp"
#include "korvane/wave_port.hpp"

#include <vector>

namespace korvane {

// N x N S-matrix (dimensionless) at params.omega: column i comes from
// exciting port i through the port terms of the assembly, entry (j, i) is
// the projection w_j^H x divided by sqrt(Z0_i), minus 1 on the diagonal.
// Edges in bc.dirichlet_edges take no part; a port without a non-zero weight
// on a free edge gets a warning. Throws std::invalid_argument for a
// non-finite or negative params.omega and as assemble_maxwell does,
// std::out_of_range when a port's edges lie outside the mesh or its weights
// do not match its edges.
MatC calculate_sparams(const Mesh& mesh, const MaxwellParams& params, const BC& bc,
                       const std::vector<WavePort>& ports);

// Rescales each port's weights (all of them, by one real factor) so that
// |w^H A^-1 w| = Re Z0 for the system A without port terms, and writes one
// report line per port (and one scale line when it rescales) to standard
// error. Ports whose weights do not match their edges, or with Z0 = 0, are
// left as they are. Throws std::out_of_range for edges outside the mesh,
// std::invalid_argument for a non-finite or negative params.omega and as
// assemble_maxwell does.
void normalize_port_weights(const Mesh& mesh, const MaxwellParams& params, const BC& bc,
                            std::vector<WavePort>& ports);

// calculate_sparams on a unit cell: the system is folded with pbc and every
// slave value is set to phase_shift * master_orient * slave_orient times its
// master value before the projection. Throws std::out_of_range also for
// pairs with edges outside the mesh.
MatC calculate_sparams_periodic(const Mesh& mesh, const MaxwellParams& params, const BC& bc,
                                const PeriodicBC& pbc, const std::vector<WavePort>& ports);

// N x N S-matrix of the first-order port boundary condition, each port
// terminated with its own mode: port p loads the system without port terms
// with j gamma_p B_p, B_p(e, f) = ∫ (n x N_e)·(n x N_f) dS over its face's
// triangles (those of mesh.tris whose three edges are port edges),
// gamma_p = 2 (beta_p / mu_r,p) params.port_abc_scale (rad/m), beta_p =
// sqrt(k0^2 Re eps_r,p Re mu_r,p - kc_p^2) from the mode's kc, eps and mu (a
// mode with eps = mu = 0 counts as vacuum), so that the default 0.5 is the
// matched load. With w the weights on the free edges, A x = 2 j gamma_i B_i w_i
// and S(l, i) = (w_l^T B_l x) / (w_l^T B_l w_l) - delta_li, times
// sqrt(P_l / P_i) with P_p = (beta_p / mu_r,p) w_p^T B_p w_p, proportional to
// the power the weights carry. A port with |w^T B w| <= 1e-30 is empty: it
// projects to 0 and gets a warning. All zero, with a warning, when a port
// that is not empty is at or below its cut-off. Edges in bc.dirichlet_edges
// take no part; the absorbing boundary (params.use_abc) leaves the port
// faces alone. Ports whose faces share triangles (one port listed twice)
// each load them; every such pair gets a warning. Throws like
// calculate_sparams, and std::invalid_argument "port_abc_scale must be
// positive and finite" once the ports propagate.
MatC calculate_sparams_eigenmode(const Mesh& mesh, const MaxwellParams& params, const BC& bc,
                                 const std::vector<WavePort>& ports);

}  // namespace korvane
