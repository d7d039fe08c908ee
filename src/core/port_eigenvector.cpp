// Dense 3-D edge eigenproblem K v = lambda M v of the Whitney curl-curl and
// mass matrices, and the port weights taken from one of its vectors.
#include "korvane/port_eigenvector.hpp"
#include "korvane/whitney.hpp"

#include "detail.hpp"
#include "generalized_eigen.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace korvane {
namespace {

// The gradient null space of curl curl sits far below this bound.
constexpr double kMinEigenvalue = 100.0;

}  // namespace

Eigen::VectorXd compute_te_eigenvector(const Mesh& mesh, const std::unordered_set<std::int32_t>& pec_edges,
                                       double target_kc_sq) {
    const auto edge_count = static_cast<std::int32_t>(mesh.edges.size());
    std::vector<std::int32_t> number(mesh.edges.size(), -1);
    std::int32_t free_count = 0;
    for (std::int32_t e = 0; e < edge_count; ++e)
        if (!pec_edges.count(e)) number[e] = free_count++;
    Eigen::VectorXd result = Eigen::VectorXd::Zero(edge_count);
    if (free_count == 0) return result;

    Eigen::MatrixXd K = Eigen::MatrixXd::Zero(free_count, free_count);
    Eigen::MatrixXd M = Eigen::MatrixXd::Zero(free_count, free_count);
    for (const Element& tet : mesh.tets) {
        const TetVertices verts = detail::tet_vertices(mesh, tet);
        const WhitneyMatrix Ke = whitney_curl_curl_matrix(verts);
        const WhitneyMatrix Me = whitney_mass_matrix(verts);
        for (int j = 0; j < 6; ++j) {
            const std::int32_t row = detail::checked_at(number, tet.edges[j]);
            if (row < 0) continue;
            for (int k = 0; k < 6; ++k) {
                const std::int32_t col = detail::checked_at(number, tet.edges[k]);
                if (col < 0) continue;
                const double orient = tet.edge_orient[j] * tet.edge_orient[k];
                K(row, col) += orient * Ke(j, k);
                M(row, col) += orient * Me(j, k);
            }
        }
    }
    Eigen::VectorXd lambdas;
    Eigen::MatrixXd vectors;
    if (!detail::solve_generalized_symmetric(std::move(K), std::move(M), lambdas, vectors)) return result;

    // Nearest to the target above the bound; the lower one wins a tie.
    Eigen::Index chosen = -1;
    double best = std::numeric_limits<double>::max();
    for (Eigen::Index i = 0; i < lambdas.size(); ++i) {
        if (!(lambdas[i] > kMinEigenvalue)) continue;
        const double distance = std::abs(lambdas[i] - target_kc_sq);
        if (distance < best) {
            best = distance;
            chosen = i;
        }
    }
    if (chosen < 0) return result;
    for (std::int32_t e = 0; e < edge_count; ++e)
        if (number[e] >= 0) result[e] = vectors(number[e], chosen);
    return result;
}

WavePort build_wave_port_from_eigenvector(const Mesh& mesh, const PortSurfaceMesh& surface,
                                          const Eigen::VectorXd& eigenvector, const PortMode& mode,
                                          const std::unordered_set<std::int32_t>& pec_edges) {
    if (static_cast<std::size_t>(eigenvector.size()) != mesh.edges.size())
        throw std::runtime_error("Eigenvector length does not match the number of mesh edges");
    WavePort port;
    port.surface_tag = surface.mesh.tris.empty() ? 0 : surface.mesh.tris.front().phys;
    port.mode = mode;
    port.edges.reserve(3 * surface.mesh.tris.size());
    for (std::size_t i = 0; i < surface.mesh.tris.size(); ++i) {
        const Element& tri = detail::checked_at(mesh.tris, detail::checked_at(surface.volume_tri_indices, i));
        for (int k = 0; k < 3; ++k) {
            detail::checked_at(mesh.edges, tri.edges[k]);
            port.edges.push_back(tri.edges[k]);
        }
    }
    std::sort(port.edges.begin(), port.edges.end());
    port.edges.erase(std::unique(port.edges.begin(), port.edges.end()), port.edges.end());

    port.weights = VecC::Zero(static_cast<Eigen::Index>(port.edges.size()));
    double energy = 0.0;
    for (std::size_t k = 0; k < port.edges.size(); ++k) {
        const std::int32_t e = port.edges[k];
        if (pec_edges.count(e)) continue;
        port.weights[k] = std::complex<double>(0.0, eigenvector[e]);
        energy += eigenvector[e] * eigenvector[e];
    }
    const double z0 = mode.Z0.real();
    if (energy > 1e-15 && z0 > 1e-15) port.weights *= std::sqrt(std::sqrt(z0) / energy);
    return port;
}

}  // namespace korvane
