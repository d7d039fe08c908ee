#pragma once
// Radiation of the solved edge values taken as short current elements along
// the mesh edges (e^{+jωt}): F(r̂) = Σ_i x_i ‖r̂ × t̂_i‖ exp(+j k0 r̂·m_i),
// with t̂_i the unit tangent (zero for an edge of zero length) and m_i the
// midpoint of edge i.

#include "vector_isa.hpp"

#include "korvane/embedded_pattern.hpp"
#include "korvane/linalg.hpp"
#include "korvane/mesh.hpp"

#include <Eigen/Core>

#include <complex>
#include <cstddef>
#include <vector>

namespace korvane::detail {

// Midpoints and unit tangents of the first edges of a mesh, as structure of
// arrays, with the node look-ups done once.
struct EdgeRadiators {
    std::vector<double> mx, my, mz;
    std::vector<double> tx, ty, tz;
};

// The radiators of the first `count` mesh edges (at most all of them); node
// IDs resolved with checked_node.
EdgeRadiators edge_radiators(const Mesh& mesh, std::size_t count);

// F(r̂) for every direction, over the edges i below both the radiator count
// and x's length, in `sums` (resized). Uses the kernel variant `isa`, which
// the CPU must execute; variants differ only by rounding.
void radiated_sums(VectorIsa isa, const EdgeRadiators& radiators, const VecC& x,
                   const std::vector<Eigen::Vector3d>& directions, double k0, std::vector<std::complex<double>>& sums);

// radiated_sums with the widest variant.
inline void radiated_sums(const EdgeRadiators& radiators, const VecC& x,
                          const std::vector<Eigen::Vector3d>& directions, double k0,
                          std::vector<std::complex<double>>& sums) {
    radiated_sums(widest_vector_isa(), radiators, x, directions, k0, sums);
}

// The unit directions of both cuts of `config`: the E-plane cut's, then the
// H-plane cut's, each in theta order.
std::vector<Eigen::Vector3d> cut_directions(const ArrayPatternConfig& config);

// The sample at `theta` of a sum: its modulus and phase.
FFPoint2D pattern_sample(double theta, std::complex<double> sum);

}  // namespace korvane::detail

namespace korvane {

// F(r̂(θ, φ)) of the edge values x on the mesh, as one pattern sample.
// Throws std::out_of_range for a node ID that the mesh lacks.
FFPoint2D compute_pattern_point(const VecC& x, const Mesh& mesh, double theta, double phi, double k0);

}  // namespace korvane
