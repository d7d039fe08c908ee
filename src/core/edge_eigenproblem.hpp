#pragma once
// The 3-D edge eigenproblem K v = lambda M v of the Whitney curl-curl and
// mass matrices over the free (not held) edges, and the eigenvector nearest
// a target among the eigenvalues above a bound, found densely or by sparse
// shift-invert Lanczos.

#include "korvane/mesh.hpp"

#include <Eigen/Core>
#include <Eigen/SparseCore>

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

namespace korvane::detail {

// The gradient null space of curl curl sits far below this bound
// (rad^2/m^2); eigenvalues up to it are never chosen.
constexpr double kMinEigenvalue = 100.0;

struct EdgeEigenproblem {
    // Free number of every mesh edge in edge order, -1 for a held edge.
    std::vector<std::int32_t> free_number;
    // Free x free, both triangles stored (1/m and m).
    Eigen::SparseMatrix<double> K;
    Eigen::SparseMatrix<double> M;
    // Free edges x free nodes: the edge values (+1 at the edge's head, -1 at
    // its tail) of the gradient of each node none of whose edges is held,
    // one node left out of every connected part without a held edge, so
    // that the columns are independent and span the null space of K.
    Eigen::SparseMatrix<double> gradients;
};

// Throws std::out_of_range for a tetrahedron node ID the mesh lacks.
EdgeEigenproblem assemble_edge_eigenproblem(const Mesh& mesh, const std::unordered_set<std::int32_t>& held_edges);

// The M-normalised eigenvector (free numbering) whose eigenvalue lies nearest
// target among those above kMinEigenvalue, the lower one on a tie, from the
// dense solve of the whole problem; none when the dense solver fails or no
// eigenvalue lies above the bound. Time n^3 and memory n^2 for n free edges.
std::optional<Eigen::VectorXd> dense_nearest_eigenvector(const EdgeEigenproblem& problem, double target);

// The same choice among the few eigenpairs nearest the shift (target, or
// just above kMinEigenvalue when target is not above it) found by
// shift-invert Lanczos, with every iterate kept M-orthogonal to the
// gradients. Only pairs that satisfy K v = lambda M v to a small residual
// count; none when no such pair lies above the bound (a target far above
// the spectrum, for one).
std::optional<Eigen::VectorXd> sparse_nearest_eigenvector(const EdgeEigenproblem& problem, double target);

}  // namespace korvane::detail
