#include "core/eigenmode_system.hpp"

#include "korvane/assembly.hpp"
#include "korvane/constants.hpp"

#include "core/periodic_fold.hpp"

#include <cmath>
#include <unordered_map>

namespace korvane::detail {
namespace {

using Complex = std::complex<double>;

double first_mode_beta_squared(const MaxwellParams& params, const std::vector<WavePort>& ports) {
    const double k0 = params.omega / kSpeedOfLight;
    return k0 * k0 - ports[0].mode.kc * ports[0].mode.kc;
}

// The port vector of the extraction: the weights on the free edges (a later
// weight for the same edge wins), scaled to unit Euclidean norm.
PortVector unit_port_vector(const BC& bc, const WavePort& port) {
    PortVector v;
    std::unordered_map<std::int32_t, std::size_t> slot;
    slot.reserve(port.edges.size());
    for (std::size_t k = 0; k < port.edges.size(); ++k) {
        const std::int32_t e = port.edges[k];
        if (is_dirichlet(bc.dirichlet_edges, e)) continue;
        const auto [it, fresh] = slot.emplace(e, v.edges.size());
        if (fresh) {
            v.edges.push_back(e);
            v.values.push_back(port.weights[k]);
        } else {
            v.values[it->second] = port.weights[k];
        }
    }
    Eigen::Map<VecC> values(v.values.data(), static_cast<Eigen::Index>(v.values.size()));
    const double norm = values.norm();
    if (norm > 1e-15) values /= norm;
    return v;
}

}  // namespace

bool eigenmode_propagates(const MaxwellParams& params, const std::vector<WavePort>& ports) {
    return !(first_mode_beta_squared(params, ports) <= 0.0);
}

EigenmodeSystem build_eigenmode_system(const Mesh& mesh, const MaxwellParams& params, const BC& bc,
                                       const std::vector<WavePort>& ports) {
    EigenmodeSystem system;
    system.j_gamma = Complex(0.0, std::sqrt(first_mode_beta_squared(params, ports)) * params.port_abc_scale);
    system.port_vectors.reserve(ports.size());
    for (const WavePort& port : ports) system.port_vectors.push_back(unit_port_vector(bc, port));

    system.A = assemble_maxwell(mesh, params, bc, {}, -1).A;
    for (const WavePort& port : ports) {
        for (const std::int32_t e : port.edges) {
            if (!is_dirichlet(bc.dirichlet_edges, e)) system.A.coeffRef(e, e) += system.j_gamma;
        }
    }
    system.A.makeCompressed();
    return system;
}

VecC eigenmode_excitation(const EigenmodeSystem& system, std::size_t i) {
    const PortVector& v = system.port_vectors[i];
    const Complex scale = 2.0 * system.j_gamma;
    VecC dense = VecC::Zero(system.A.rows());
    for (std::size_t k = 0; k < v.edges.size(); ++k) dense[v.edges[k]] = scale * v.values[k];
    return dense;
}

Complex dot(const PortVector& v, const Eigen::Ref<const VecC>& x) {
    Complex sum = 0.0;
    for (std::size_t k = 0; k < v.edges.size(); ++k) sum += std::conj(v.values[k]) * x[v.edges[k]];
    return sum;
}

}  // namespace korvane::detail
