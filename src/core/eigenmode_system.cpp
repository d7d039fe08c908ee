#include "core/eigenmode_system.hpp"

#include "korvane/constants.hpp"

#include "core/absorbing_boundary.hpp"
#include "core/periodic_fold.hpp"
#include "core/port_face.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace korvane::detail {
namespace {

using Complex = std::complex<double>;

constexpr double kEmptyPortPower = 1e-30;

// Place of an edge in the port being read: its free position, or one of these.
constexpr std::int32_t kOffPort = -1;
constexpr std::int32_t kPecOnPort = -2;

// Relative permittivity and permeability (real parts) of the medium a mode
// was computed in; a mode without material values is a vacuum mode.
struct ModeMedium {
    double eps_r = 1.0;
    double mu_r = 1.0;
};

ModeMedium mode_medium(const PortMode& mode) {
    if (mode.eps == 0.0 && mode.mu == 0.0) return {};
    return {mode.eps.real() / kVacuumPermittivity, mode.mu.real() / kVacuumPermeability};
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

// B_p over the free edges, B_p w_p and w_p^T B_p w_p of one port. slot must
// be kOffPort everywhere on entry and is so again on return.
EigenmodePort read_face(const Mesh& mesh, const Grouping& tris_by_edge, const BC& bc, const WavePort& port,
                        std::vector<std::int32_t>& slot) {
    EigenmodePort face;
    PortVector w = free_weights(bc, port, slot);
    std::vector<Complex> Bw(w.edges.size(), 0.0);
    const auto on_port = [&](std::int32_t e) { return slot[e] != kOffPort; };
    face.face_triangles = face_triangles(mesh, tris_by_edge, port.edges, on_port);
    for (const std::int32_t t : face.face_triangles) {
        const Element& tri = mesh.tris[t];
        const Eigen::Matrix3d B = whitney_face_matrix(triangle_vertices(mesh, tri));
        for (int i = 0; i < 3; ++i) {
            const std::int32_t row = slot[tri.edges[i]];
            if (row < 0) continue;
            for (int j = 0; j < 3; ++j) {
                const std::int32_t col = slot[tri.edges[j]];
                if (col < 0) continue;
                const double value = tri.edge_orient[i] * tri.edge_orient[j] * B(i, j);
                face.face_matrix.emplace_back(tri.edges[i], tri.edges[j], value);
                Bw[row] += value * w.values[col];
            }
        }
    }
    for (std::size_t k = 0; k < Bw.size(); ++k) face.face_power += w.values[k] * Bw[k];  // no conjugate
    face.face_weights = {std::move(w.edges), std::move(Bw)};
    for (const std::int32_t e : port.edges) slot[e] = kOffPort;
    return face;
}

// beta_p / mu_r,p (1/m): the matched first-order load of the port; a mode
// that does not propagate loads nothing.
double matched_load(const EigenmodePort& port) {
    return std::sqrt(std::max(port.beta_squared, 0.0)) / port.mu_r;
}

// v^T x: the transposed projection.
Complex transposed_dot(const PortVector& v, const Eigen::Ref<const VecC>& x) {
    Complex sum = 0.0;
    for (std::size_t k = 0; k < v.edges.size(); ++k) sum += v.values[k] * x[v.edges[k]];
    return sum;
}

}  // namespace

std::vector<EigenmodePort> eigenmode_ports(const Mesh& mesh, const MaxwellParams& params, const BC& bc,
                                           const std::vector<WavePort>& ports) {
    const double k0 = params.omega / kSpeedOfLight;
    const Grouping tris_by_edge = triangles_by_edge(mesh);
    std::vector<std::int32_t> slot(mesh.edges.size(), kOffPort);
    std::vector<EigenmodePort> system_ports;
    system_ports.reserve(ports.size());
    for (const WavePort& port : ports) {
        EigenmodePort face = read_face(mesh, tris_by_edge, bc, port, slot);
        const ModeMedium medium = mode_medium(port.mode);
        face.beta_squared = k0 * k0 * medium.eps_r * medium.mu_r - port.mode.kc * port.mode.kc;
        face.mu_r = medium.mu_r;
        system_ports.push_back(std::move(face));
    }
    return system_ports;
}

bool is_empty(const EigenmodePort& port) { return std::abs(port.face_power) <= kEmptyPortPower; }

bool propagates(const EigenmodePort& port) { return !(port.beta_squared <= 0.0); }

EigenmodeSystem build_eigenmode_system(const Mesh& mesh, const MaxwellParams& params, const BC& bc,
                                       const std::vector<WavePort>& ports, std::vector<EigenmodePort> system_ports) {
    // A scale of zero leaves the ports open, a negative one time-reverses the wave.
    if (!(std::isfinite(params.port_abc_scale) && params.port_abc_scale > 0.0)) {
        throw std::invalid_argument("port_abc_scale must be positive and finite");
    }
    EigenmodeSystem system;
    system.load_scale = 2.0 * params.port_abc_scale;
    system.A = assemble_maxwell(mesh, params, bc, {}, -1, {&ports, nullptr}).A;
    for (const EigenmodePort& port : system_ports) {
        const Complex j_gamma(0.0, system.load_scale * matched_load(port));
        // A face triangle of a tetrahedron adds no entry; any other inserts its own.
        for (const Eigen::Triplet<double>& entry : port.face_matrix) {
            system.A.coeffRef(entry.row(), entry.col()) += j_gamma * entry.value();
        }
    }
    system.A.makeCompressed();
    system.ports = std::move(system_ports);
    return system;
}

VecC eigenmode_excitation(const EigenmodeSystem& system, std::size_t i) {
    const EigenmodePort& port = system.ports[i];
    const PortVector& Bw = port.face_weights;
    const Complex scale(0.0, 2.0 * system.load_scale * matched_load(port));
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
    const Complex s = transposed_dot(receiving.face_weights, x) / receiving.face_power - incident;
    if (l == i || is_empty(exciting)) return s;
    return s * std::sqrt((matched_load(receiving) * receiving.face_power) /
                         (matched_load(exciting) * exciting.face_power));
}

}  // namespace korvane::detail
