#pragma once
// First-order edge (Whitney) element on a straight-sided tetrahedron.
// Local edge i joins local vertices (a, b) = kTetEdges[i]; its basis function
// N_i = λa ∇λb − λb ∇λa runs from vertex a to vertex b. Every function is
// pure and allocation-free; a degenerate element gives non-finite results.

#include "korvane/mesh.hpp"

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <array>

namespace korvane {

// The four vertices p0..p3 in local vertex order (the order of Element::conn), metres.
using TetVertices = std::array<Eigen::Vector3d, 4>;

// Row i is curl N_i of local edge i.
using WhitneyCurls = Eigen::Matrix<double, 6, 3>;

// Row i is N_i of local edge i at one point.
using WhitneyBasis = Eigen::Matrix<double, 6, 3>;

// A 6 × 6 element matrix over the local edges.
using WhitneyMatrix = Eigen::Matrix<double, 6, 6>;

// Both element matrices of one tetrahedron, with its volume.
struct WhitneyMatrices {
    WhitneyMatrix curl_curl = WhitneyMatrix::Zero();  // 1/m
    WhitneyMatrix mass = WhitneyMatrix::Zero();       // m
    double volume = 0.0;                              // m^3; 0 or non-finite for a degenerate element
};

// Barycentric coordinates (λ0, λ1, λ2, λ3) of the point x (metres);
// a point outside the element gets values outside [0, 1].
Eigen::Vector4d compute_barycentric(const TetVertices& verts, const Eigen::Vector3d& x);

// Gradient ∇λi (1/m) of the barycentric coordinate of local vertex i.
// Throws std::out_of_range unless 0 <= i <= 3.
Eigen::Vector3d compute_grad_lambda(const TetVertices& verts, int i);

// The six edge basis functions N_i (1/m) at the point x (metres), from one
// computation of the element's geometry.
WhitneyBasis whitney_edge_basis(const TetVertices& verts, const Eigen::Vector3d& x);

// Constant curls of the six edge basis functions, curl N_i = 2 ∇λa × ∇λb (1/m²).
WhitneyCurls whitney_edge_curls(const TetVertices& verts);

// Curl-curl matrix K(i, j) = ∫ curl N_i · curl N_j dV (1/m); symmetric,
// positive semi-definite with the edge values of gradients as null space.
WhitneyMatrix whitney_curl_curl_matrix(const TetVertices& verts);

// Mass matrix M(i, j) = ∫ N_i · N_j dV (m), exact; symmetric positive
// definite for a non-degenerate element.
WhitneyMatrix whitney_mass_matrix(const TetVertices& verts);

// The curl-curl and mass matrices together, bit for bit those of the two
// functions above, and the volume, from one computation of the element's
// geometry.
WhitneyMatrices whitney_element_matrices(const TetVertices& verts);

}  // namespace korvane
