#include "core/edge_eigenproblem.hpp"

#include "korvane/whitney.hpp"

#include "core/generalized_eigen.hpp"
#include "core/sparse_direct.hpp"
#include "detail.hpp"

#include <Spectra/MatOp/SparseSymMatProd.h>
#include <Spectra/SymGEigsShiftSolver.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <utility>

namespace korvane::detail {
namespace {

using SparseMatrix = Eigen::SparseMatrix<double>;
using Triplets = std::vector<Eigen::Triplet<double>>;

// Lanczos: pairs sought near the shift, basis size, restarts, convergence.
constexpr Eigen::Index kPairs = 6;
constexpr Eigen::Index kBasis = 24;
constexpr Eigen::Index kMaxRestarts = 100;
constexpr double kLanczosTolerance = 1e-10;
// A Ritz pair counts when ||K v - lambda M v|| <= this * |lambda| ||M v||.
constexpr double kPairResidual = 1e-8;
// The shift used for targets up to the bound, and the relative nudge of a
// shift that is itself an eigenvalue.
constexpr double kLowShift = kMinEigenvalue * (1.0 + 1e-6);
constexpr double kShiftNudge = 1e-6;
// Relative residual of the shifted solves. Near an eigenvalue K - sigma M is
// ill-conditioned by design, and refinement cannot push the residual below
// about eps times its condition; Lanczos needs far less, and every pair is
// checked against the problem itself.
constexpr double kShiftedSolveTolerance = 1e-6;

// Node positions at which every mesh edge starts and ends in its global
// direction, from the tetrahedra that hold it; -1 for an edge of none.
struct EdgeEnds {
    std::vector<std::int32_t> tail;
    std::vector<std::int32_t> head;
};

// The tetrahedra's edges and nodes must have been checked.
EdgeEnds edge_ends(const Mesh& mesh) {
    EdgeEnds ends{std::vector<std::int32_t>(mesh.edges.size(), -1), std::vector<std::int32_t>(mesh.edges.size(), -1)};
    for (const Element& tet : mesh.tets) {
        for (int i = 0; i < 6; ++i) {
            const std::int32_t e = tet.edges[i];
            if (ends.tail[e] >= 0) continue;
            std::int32_t a = checked_node_position(mesh, tet.conn[kTetEdges[i][0]]);
            std::int32_t b = checked_node_position(mesh, tet.conn[kTetEdges[i][1]]);
            if (tet.edge_orient[i] < 0) std::swap(a, b);
            ends.tail[e] = a;
            ends.head[e] = b;
        }
    }
    return ends;
}

std::int32_t find_root(std::vector<std::int32_t>& parent, std::int32_t n) {
    while (parent[n] != n) n = parent[n] = parent[parent[n]];
    return n;
}

// Sets G to the gradients of the nodes none of whose edges is held; of every
// connected part of such nodes that no free edge ties to another node, the
// first node is left out (the part's constant potential has no gradient).
// G is filled in place, since Eigen 3.4 copies a sparse matrix on assignment.
void set_node_gradients(const Mesh& mesh, const std::unordered_set<std::int32_t>& held_edges,
                        const std::vector<std::int32_t>& free_number, std::int32_t free_count, SparseMatrix& G) {
    const EdgeEnds ends = edge_ends(mesh);
    const auto num_nodes = static_cast<std::int32_t>(mesh.nodes.size());
    std::vector<char> is_free(num_nodes, 0);
    for (std::size_t e = 0; e < ends.tail.size(); ++e) {
        if (ends.tail[e] >= 0) is_free[ends.tail[e]] = is_free[ends.head[e]] = 1;
    }
    for (const std::int32_t e : held_edges) {
        if (detail::is_edge_position(e, static_cast<std::int64_t>(ends.tail.size())) && ends.tail[e] >= 0) {
            is_free[ends.tail[e]] = is_free[ends.head[e]] = 0;
        }
    }
    std::vector<std::int32_t> parent(num_nodes);
    std::iota(parent.begin(), parent.end(), 0);
    std::vector<char> tied(num_nodes, 0);  // per root: a free edge leads out of the part
    for (std::size_t e = 0; e < ends.tail.size(); ++e) {
        const std::int32_t a = ends.tail[e];
        if (a < 0 || free_number[e] < 0) continue;
        const std::int32_t b = ends.head[e];
        if (is_free[a] && is_free[b]) {
            parent[find_root(parent, a)] = find_root(parent, b);
        }
    }
    for (std::size_t e = 0; e < ends.tail.size(); ++e) {
        const std::int32_t a = ends.tail[e];
        if (a < 0 || free_number[e] < 0 || is_free[a] == is_free[ends.head[e]]) continue;
        tied[find_root(parent, is_free[a] ? a : ends.head[e])] = 1;
    }
    std::vector<std::int32_t> column(num_nodes, -1);
    std::vector<char> dropped(num_nodes, 0);  // per root
    std::int32_t columns = 0;
    for (std::int32_t n = 0; n < num_nodes; ++n) {
        if (!is_free[n]) continue;
        const std::int32_t root = find_root(parent, n);
        if (!tied[root] && !dropped[root]) {
            dropped[root] = 1;
            continue;
        }
        column[n] = columns++;
    }
    Triplets entries;
    for (std::size_t e = 0; e < ends.tail.size(); ++e) {
        if (ends.tail[e] < 0 || free_number[e] < 0) continue;
        if (column[ends.head[e]] >= 0) entries.emplace_back(free_number[e], column[ends.head[e]], 1.0);
        if (column[ends.tail[e]] >= 0) entries.emplace_back(free_number[e], column[ends.tail[e]], -1.0);
    }
    G.resize(free_count, columns);
    G.setFromTriplets(entries.begin(), entries.end());
}

// Position of the eigenvalue nearest target among those above the bound,
// walking them in the given (ascending) order so that the lower one wins a
// tie; -1 when none lies above it.
Eigen::Index nearest_candidate(const Eigen::VectorXd& lambdas, double target) {
    Eigen::Index chosen = -1;
    double best = std::numeric_limits<double>::max();
    for (Eigen::Index i = 0; i < lambdas.size(); ++i) {
        if (!(lambdas[i] > kMinEigenvalue)) continue;
        const double distance = std::abs(lambdas[i] - target);
        if (distance < best) {
            best = distance;
            chosen = i;
        }
    }
    return chosen;
}

// The M-orthogonal projection away from the gradients:
// y - G (G^T M G)^-1 G^T M y.
class GradientProjection {
public:
    explicit GradientProjection(const EdgeEigenproblem& problem)
        : problem_(problem), gram_(problem.gradients.transpose() * problem.M * problem.gradients) {
        if (gram_.rows() > 0) gram_solver_ = std::make_unique<RealDirectSolver>(gram_);
    }

    void apply(Eigen::Ref<Eigen::VectorXd> y) const {
        if (!gram_solver_) return;
        const Eigen::MatrixXd coefficients = problem_.gradients.transpose() * (problem_.M * y);
        y -= problem_.gradients * gram_solver_->solve(coefficients);
    }

private:
    const EdgeEigenproblem& problem_;
    SparseMatrix gram_;
    std::unique_ptr<RealDirectSolver> gram_solver_;
};

// y = P (K - sigma M)^-1 x for Spectra's shift-invert mode, P the gradient
// projection: the gradients, eigenvectors of eigenvalue 0, map to 0 and can
// never be the pairs nearest the shift.
class ProjectedShiftInvert {
public:
    using Scalar = double;

    ProjectedShiftInvert(const EdgeEigenproblem& problem, const GradientProjection& projection)
        : problem_(problem), projection_(projection) {}

    Eigen::Index rows() const { return problem_.K.rows(); }
    Eigen::Index cols() const { return problem_.K.cols(); }

    void set_shift(double sigma) {
        solver_.reset();
        shifted_ = problem_.K - sigma * problem_.M;
        DirectSolveOptions options;
        options.tolerance = kShiftedSolveTolerance;
        solver_ = std::make_unique<RealDirectSolver>(shifted_, options);
    }

    void perform_op(const double* x_in, double* y_out) const {
        Eigen::Map<Eigen::VectorXd> y(y_out, rows());
        y = solver_->solve(Eigen::Map<const Eigen::VectorXd>(x_in, rows()));
        projection_.apply(y);
    }

private:
    const EdgeEigenproblem& problem_;
    const GradientProjection& projection_;
    SparseMatrix shifted_;
    std::unique_ptr<RealDirectSolver> solver_;
};

using MassProduct = Spectra::SparseSymMatProd<double>;
using ShiftInvertLanczos = Spectra::SymGEigsShiftSolver<ProjectedShiftInvert, MassProduct, Spectra::GEigsMode::ShiftInvert>;

// The Ritz pairs near sigma that solve the problem to kPairResidual, in
// ascending order; none when the shifted matrix cannot be factorised.
std::optional<std::pair<Eigen::VectorXd, Eigen::MatrixXd>> pairs_near(const EdgeEigenproblem& problem,
                                                                      const GradientProjection& projection,
                                                                      double sigma) {
    ProjectedShiftInvert op(problem, projection);
    MassProduct mass(problem.M);
    Eigen::VectorXd start(problem.K.rows());
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (Eigen::Index i = 0; i < start.size(); ++i) start[i] = uniform(random);
    projection.apply(start);

    Eigen::VectorXd lambdas;
    Eigen::MatrixXd vectors;
    try {
        ShiftInvertLanczos lanczos(op, mass, kPairs, kBasis, sigma);
        lanczos.init(start.data());
        lanczos.compute(Spectra::SortRule::LargestMagn, kMaxRestarts, kLanczosTolerance, Spectra::SortRule::SmallestAlge);
        lambdas = lanczos.eigenvalues();
        vectors = lanczos.eigenvectors();
    } catch (const std::runtime_error&) {
        return std::nullopt;  // singular or failed shift
    }
    std::vector<Eigen::Index> kept;
    for (Eigen::Index i = 0; i < lambdas.size(); ++i) {
        const Eigen::VectorXd Mv = problem.M * vectors.col(i);
        const double residual = (problem.K * vectors.col(i) - lambdas[i] * Mv).norm();
        if (residual <= kPairResidual * std::abs(lambdas[i]) * Mv.norm()) kept.push_back(i);
    }
    std::pair<Eigen::VectorXd, Eigen::MatrixXd> pairs{Eigen::VectorXd(kept.size()),
                                                      Eigen::MatrixXd(vectors.rows(), kept.size())};
    for (std::size_t k = 0; k < kept.size(); ++k) {
        pairs.first[k] = lambdas[kept[k]];
        pairs.second.col(k) = vectors.col(kept[k]);
    }
    return pairs;
}

}  // namespace

EdgeEigenproblem assemble_edge_eigenproblem(const Mesh& mesh, const std::unordered_set<std::int32_t>& held_edges) {
    EdgeEigenproblem problem;
    problem.free_number.assign(mesh.edges.size(), -1);
    std::int32_t free_count = 0;
    for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
        if (!held_edges.count(static_cast<std::int32_t>(e))) problem.free_number[e] = free_count++;
    }
    Triplets curl_curl, mass;
    curl_curl.reserve(36 * mesh.tets.size());
    mass.reserve(36 * mesh.tets.size());
    for (const Element& tet : mesh.tets) {
        const WhitneyMatrices element = whitney_element_matrices(tet_vertices(mesh, tet));
        std::array<std::int32_t, 6> number;
        for (int j = 0; j < 6; ++j) number[j] = checked_at(problem.free_number, tet.edges[j]);
        for (int j = 0; j < 6; ++j) {
            const std::int32_t row = number[j];
            if (row < 0) continue;
            for (int k = 0; k < 6; ++k) {
                const std::int32_t col = number[k];
                if (col < 0) continue;
                const double orient = tet.edge_orient[j] * tet.edge_orient[k];
                curl_curl.emplace_back(row, col, orient * element.curl_curl(j, k));
                mass.emplace_back(row, col, orient * element.mass(j, k));
            }
        }
    }
    problem.K.resize(free_count, free_count);
    problem.K.setFromTriplets(curl_curl.begin(), curl_curl.end());
    Triplets().swap(curl_curl);
    problem.M.resize(free_count, free_count);
    problem.M.setFromTriplets(mass.begin(), mass.end());
    Triplets().swap(mass);
    set_node_gradients(mesh, held_edges, problem.free_number, free_count, problem.gradients);  // edges checked above
    return problem;
}

std::optional<Eigen::VectorXd> dense_nearest_eigenvector(const EdgeEigenproblem& problem, double target) {
    GeneralizedEigenpairs pairs;
    if (!solve_generalized_symmetric(Eigen::MatrixXd(problem.K), Eigen::MatrixXd(problem.M), pairs)) {
        return std::nullopt;
    }
    const Eigen::Index chosen = nearest_candidate(pairs.standard.eigenvalues(), target);
    if (chosen < 0) return std::nullopt;
    return generalized_eigenvector(pairs, chosen);
}

std::optional<Eigen::VectorXd> sparse_nearest_eigenvector(const EdgeEigenproblem& problem, double target) {
    if (problem.K.rows() <= kBasis) return std::nullopt;
    std::optional<std::pair<Eigen::VectorXd, Eigen::MatrixXd>> pairs;
    try {
        const GradientProjection projection(problem);
        if (target > kMinEigenvalue) {
            pairs = pairs_near(problem, projection, target);
            if (!pairs) pairs = pairs_near(problem, projection, target * (1.0 + kShiftNudge));
        } else {
            pairs = pairs_near(problem, projection, kLowShift);
        }
    } catch (const std::runtime_error&) {
        return std::nullopt;  // the gradients' Gram matrix could not be factorised
    }
    if (!pairs) return std::nullopt;
    const Eigen::Index chosen = nearest_candidate(pairs->first, target);
    if (chosen < 0) return std::nullopt;
    Eigen::VectorXd v = pairs->second.col(chosen);
    v /= std::sqrt(v.dot(problem.M * v));
    return v;
}

}  // namespace korvane::detail
