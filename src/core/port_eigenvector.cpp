// The 3-D edge eigenvector nearest a target, and the port weights taken
// from one.
#include "korvane/port_eigenvector.hpp"

#include "core/edge_eigenproblem.hpp"
#include "detail.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace korvane {
namespace {

// Up to this many free edges a failed sparse search falls back to the dense
// solve (two dense matrices of 0.2 GB each at the limit).
constexpr std::int32_t kDenseFallbackLimit = 5000;

}  // namespace

// Assembles the edge eigenproblem with the PEC edges taken out and looks for the eigenvector whose
// eigenvalue lies nearest target_kc_sq. It returns that vector spread over every mesh edge. PEC
// edges stay zero, and the whole result stays zero when no search succeeds.
Eigen::VectorXd compute_te_eigenvector(const Mesh& mesh, const std::unordered_set<std::int32_t>& pec_edges,
                                       double target_kc_sq) {
    const detail::EdgeEigenproblem problem = detail::assemble_edge_eigenproblem(mesh, pec_edges);
    const auto free_count = static_cast<std::int32_t>(problem.K.rows());
    Eigen::VectorXd result = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(mesh.edges.size()));
    // With no free edges there is nothing to solve, and the zero vector is returned.
    if (free_count == 0) return result;
    std::optional<Eigen::VectorXd> vector = detail::sparse_nearest_eigenvector(problem, target_kc_sq);
    // The dense solve runs only when the sparse search returned nothing and there are at most
    // kDenseFallbackLimit free edges.
    if (!vector && free_count <= kDenseFallbackLimit) vector = detail::dense_nearest_eigenvector(problem, target_kc_sq);
    if (!vector) return result;
    for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
        // free_number maps a mesh edge to its position in the reduced vector and is negative for
        // edges taken out.
        if (problem.free_number[e] >= 0) result[static_cast<Eigen::Index>(e)] = (*vector)[problem.free_number[e]];
    }
    return result;
}

WavePort build_wave_port_from_eigenvector(const Mesh& mesh, const PortSurfaceMesh& surface,
                                          const Eigen::VectorXd& eigenvector, const PortMode& mode,
                                          const std::unordered_set<std::int32_t>& pec_edges) {
    if (static_cast<std::size_t>(eigenvector.size()) != mesh.edges.size())
        throw std::runtime_error("Eigenvector length does not match the number of mesh edges");
    WavePort port;
    port.surface_tag = port_surface_tag(surface);
    port.mode = mode;
    port.edges.reserve(3 * surface.mesh.tris.size());
    for (std::size_t i = 0; i < surface.mesh.tris.size(); ++i) {
        const Element& tri = detail::checked_at(mesh.tris, detail::checked_at(surface.volume_tri_indices, i));
        for (int k = 0; k < 3; ++k) {
            detail::checked_at(mesh.edges, tri.edges[k]);
            port.edges.push_back(tri.edges[k]);
        }
    }
    // Two face triangles that share a side both push its edge, so two triangles sharing one side
    // push 6 entries and 5 remain. Sorting and removing duplicates leaves each edge once, in
    // ascending order, with one weight slot each.
    std::sort(port.edges.begin(), port.edges.end());
    port.edges.erase(std::unique(port.edges.begin(), port.edges.end()), port.edges.end());

    port.weights = VecC::Zero(static_cast<Eigen::Index>(port.edges.size()));
    double energy = 0.0;
    for (std::size_t k = 0; k < port.edges.size(); ++k) {
        const std::int32_t e = port.edges[k];
        // PEC edges keep a zero weight and add nothing to the energy.
        if (pec_edges.count(e)) continue;
        port.weights[k] = std::complex<double>(0.0, eigenvector[e]);
        energy += eigenvector[e] * eigenvector[e];
    }
    const double z0 = mode.Z0.real();
    // Scaling by s = sqrt(sqrt(z0) / energy) makes the summed squared weights equal sqrt(z0). For
    // example, energy 4 and z0 16 give s = 1. Below either threshold the weights stay unscaled.
    if (energy > 1e-15 && z0 > 1e-15) port.weights *= std::sqrt(std::sqrt(z0) / energy);
    return port;
}

}  // namespace korvane
