#include "core/eigenmode_system.hpp"

#include "korvane/assembly.hpp"
#include "korvane/constants.hpp"

#include "core/periodic_fold.hpp"
#include "core/port_face.hpp"

#include <cmath>
#include <utility>

namespace korvane::detail {
namespace {

using Complex = std::complex<double>;

constexpr double kEmptyPortPower = 1e-30;

// Place of an edge in the port being loaded: its free position, or one of these.
constexpr std::int32_t kOffPort = -1;
constexpr std::int32_t kPecOnPort = -2;

double first_mode_beta_squared(const MaxwellParams& params, const std::vector<WavePort>& ports) {
    const double k0 = params.omega / kSpeedOfLight;
    return k0 * k0 - ports[0].mode.kc * ports[0].mode.kc;
}

// The port's weights on its free edges (a later weight for the same edge
// wins); slot[e] becomes the free position of each free edge e of the port
// and kPecOnPort for its PEC edges.
PortVector free_weights(const BC& bc, const WavePort& port, std::vector<std::int32_t>& slot) {
    PortVector w;
    for (std::size_t k = 0; k < port.edges.size(); ++k) {
        const std::int32_t e = port.edges[k];
        if (is_dirichlet(bc.dirichlet_edges, e)) {
            slot[e] = kPecOnPort;
        } else if (slot[e] == kOffPort) {
            slot[e] = static_cast<std::int32_t>(w.edges.size());
            w.edges.push_back(e);
            w.values.push_back(port.weights[k]);
        } else {
            w.values[slot[e]] = port.weights[k];
        }
    }
    return w;
}

// Adds j gamma B_p to A and returns B_p w_p and w_p^T B_p w_p. slot must be
// kOffPort everywhere on entry and is so again on return.
EigenmodePort load_port(const Mesh& mesh, const Grouping& tris_by_edge, const BC& bc, const WavePort& port,
                        Complex j_gamma, std::vector<std::int32_t>& slot, SpMatC& A) {
    PortVector w = free_weights(bc, port, slot);
    std::vector<Complex> Bw(w.edges.size(), 0.0);
    const auto on_port = [&](std::int32_t e) { return slot[e] != kOffPort; };
    for (const std::int32_t t : face_triangles(mesh, tris_by_edge, port.edges, on_port)) {
        const Element& tri = mesh.tris[t];
        const Eigen::Matrix3d face = whitney_face_matrix(triangle_vertices(mesh, tri));
        for (int i = 0; i < 3; ++i) {
            const std::int32_t row = slot[tri.edges[i]];
            if (row < 0) continue;
            for (int j = 0; j < 3; ++j) {
                const std::int32_t col = slot[tri.edges[j]];
                if (col < 0) continue;
                const double value = tri.edge_orient[i] * tri.edge_orient[j] * face(i, j);
                A.coeffRef(tri.edges[i], tri.edges[j]) += j_gamma * value;
                Bw[row] += value * w.values[col];
            }
        }
    }
    EigenmodePort loaded;
    for (std::size_t k = 0; k < Bw.size(); ++k) loaded.power += w.values[k] * Bw[k];  // no conjugate
    loaded.face_weights = {std::move(w.edges), std::move(Bw)};
    for (const std::int32_t e : port.edges) slot[e] = kOffPort;
    return loaded;
}

bool is_empty(const EigenmodePort& port) { return std::abs(port.power) <= kEmptyPortPower; }

// v^T x: the transposed projection.
Complex transposed_dot(const PortVector& v, const Eigen::Ref<const VecC>& x) {
    Complex sum = 0.0;
    for (std::size_t k = 0; k < v.edges.size(); ++k) sum += v.values[k] * x[v.edges[k]];
    return sum;
}

}  // namespace

bool eigenmode_propagates(const MaxwellParams& params, const std::vector<WavePort>& ports) {
    return !(first_mode_beta_squared(params, ports) <= 0.0);
}

EigenmodeSystem build_eigenmode_system(const Mesh& mesh, const MaxwellParams& params, const BC& bc,
                                       const std::vector<WavePort>& ports) {
    EigenmodeSystem system;
    const double gamma = 2.0 * std::sqrt(first_mode_beta_squared(params, ports)) * params.port_abc_scale;
    system.j_gamma = Complex(0.0, gamma);
    system.A = assemble_maxwell(mesh, params, bc, {}, -1).A;
    const Grouping tris_by_edge = triangles_by_edge(mesh);
    std::vector<std::int32_t> slot(mesh.edges.size(), kOffPort);
    system.ports.reserve(ports.size());
    for (const WavePort& port : ports) {
        system.ports.push_back(load_port(mesh, tris_by_edge, bc, port, system.j_gamma, slot, system.A));
    }
    system.A.makeCompressed();
    return system;
}

VecC eigenmode_excitation(const EigenmodeSystem& system, std::size_t i) {
    const PortVector& Bw = system.ports[i].face_weights;
    const Complex scale = 2.0 * system.j_gamma;
    VecC dense = VecC::Zero(system.A.rows());
    for (std::size_t k = 0; k < Bw.edges.size(); ++k) dense[Bw.edges[k]] = scale * Bw.values[k];
    return dense;
}

Complex eigenmode_s_entry(const EigenmodeSystem& system, std::size_t l, std::size_t i,
                          const Eigen::Ref<const VecC>& x) {
    const EigenmodePort& receiving = system.ports[l];
    const EigenmodePort& exciting = system.ports[i];
    const double incident = l == i ? 1.0 : 0.0;
    if (is_empty(receiving)) return -incident;
    const Complex s = transposed_dot(receiving.face_weights, x) / receiving.power - incident;
    if (l == i || is_empty(exciting)) return s;
    return s * std::sqrt(receiving.power / exciting.power);
}

}  // namespace korvane::detail
