// Wave-port weights: line integrals of a nodal mode's transverse E along the
// volume-mesh edges of the port face.
#include "korvane/wave_port.hpp"
#include "korvane/constants.hpp"

#include "detail.hpp"
#include "linear_triangle.hpp"

#include <Eigen/Geometry>

#include <algorithm>
#include <array>
#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace korvane {
namespace {

using Complex = std::complex<double>;

// A port triangle with every look-up done: its surface node positions and
// the volume edges of its volume triangle with their x-y extent.
struct ResolvedTriangle {
    std::array<std::int32_t, 3> surface_nodes{};
    std::array<std::int32_t, 3> edges{};
    Eigen::Matrix<double, 2, 3> edge_vectors = Eigen::Matrix<double, 2, 3>::Zero();
};

// Transverse E of the mode over one triangle, from the gradient of u.
Eigen::Vector2cd transverse_e(const PortMode& mode, const Eigen::Vector2cd& grad_u) {
    const double kc_sq = mode.kc * mode.kc;
    if (mode.pol == ModePolarization::TE)
        return (Complex(0.0, 1.0) * mode.omega * mode.mu / kc_sq) * Eigen::Vector2cd(grad_u.y(), -grad_u.x());
    return -(mode.beta / kc_sq) * grad_u;
}

// Every port triangle resolved in the order of the checks, with the
// projected and true areas of the face.
struct ResolvedSurface {
    std::vector<ResolvedTriangle> triangles;
    double winding = 0.0;         // twice the signed area projected on x-y
    double projected_area = 0.0;  // twice the summed |projected area|
    double true_area = 0.0;       // twice the summed area
    Eigen::AlignedBox3d extent;   // of the volume nodes of the face
};

ResolvedSurface resolve_surface(const Mesh& volume_mesh, const PortSurfaceMesh& surface, const PortMode& mode) {
    const Mesh& flat = surface.mesh;
    const auto xyz = [&](std::int64_t id) -> const Eigen::Vector3d& {
        return detail::checked_node(volume_mesh, id).xyz;
    };
    ResolvedSurface resolved;
    resolved.triangles.reserve(flat.tris.size());
    for (std::size_t i = 0; i < flat.tris.size(); ++i) {
        const Element& volume_tri =
            detail::checked_at(volume_mesh.tris, detail::checked_at(surface.volume_tri_indices, i));
        ResolvedTriangle t;
        for (int k = 0; k < 3; ++k) t.surface_nodes[k] = detail::checked_node_position(flat, flat.tris[i].conn[k]);
        if (mode.kc == 0.0) throw std::runtime_error("Port mode has zero cutoff wavenumber");
        const Eigen::Vector3d& p0 = xyz(volume_tri.conn[0]);
        const Eigen::Vector3d& p1 = xyz(volume_tri.conn[1]);
        const Eigen::Vector3d& p2 = xyz(volume_tri.conn[2]);
        const Eigen::Vector3d side1 = p1 - p0;
        const Eigen::Vector3d side2 = p2 - p0;
        const double projected = side1.x() * side2.y() - side1.y() * side2.x();
        resolved.winding += projected;
        resolved.projected_area += std::abs(projected);
        resolved.true_area += side1.cross(side2).norm();
        resolved.extent.extend(p0).extend(p1).extend(p2);
        for (int k = 0; k < 3; ++k) {
            t.edges[k] = volume_tri.edges[k];
            const Edge& edge = detail::checked_at(volume_mesh.edges, t.edges[k]);
            t.edge_vectors.col(k) = (xyz(edge.n1) - xyz(edge.n0)).head<2>();
        }
        resolved.triangles.push_back(t);
    }
    return resolved;
}

// The line integral of E along one side of a port triangle; a triangle of
// zero area (no gradient) gives none, but its edges still belong to the port.
struct EdgeIntegral {
    std::int32_t edge = 0;
    Complex value;
    bool counted = false;
};

// One EdgeIntegral for every side of every port triangle, sorted by edge;
// the sort is stable so that sums keep the triangle order.
std::vector<EdgeIntegral> edge_integrals(const Mesh& flat, const std::vector<ResolvedTriangle>& triangles,
                                         const PortMode& mode) {
    std::vector<EdgeIntegral> integrals;
    integrals.reserve(3 * triangles.size());
    for (const ResolvedTriangle& t : triangles) {
        const auto xy = [&](int k) -> Eigen::Vector2d { return flat.nodes[t.surface_nodes[k]].xyz.head<2>(); };
        const detail::LinearTriangle shape = detail::linear_triangle(xy(0), xy(1), xy(2));
        if (shape.twice_signed_area == 0.0) {
            for (int k = 0; k < 3; ++k) integrals.push_back({t.edges[k], Complex(0.0), false});
            continue;
        }
        const Eigen::Vector3cd u(mode.field[t.surface_nodes[0]], mode.field[t.surface_nodes[1]],
                                 mode.field[t.surface_nodes[2]]);
        const Eigen::Vector2cd E = transverse_e(mode, shape.gradient_of(u));
        for (int k = 0; k < 3; ++k)
            integrals.push_back({t.edges[k], E.x() * t.edge_vectors(0, k) + E.y() * t.edge_vectors(1, k), true});
    }
    std::stable_sort(integrals.begin(), integrals.end(),
                     [](const EdgeIntegral& x, const EdgeIntegral& y) { return x.edge < y.edge; });
    return integrals;
}

// Fills port.edges (distinct, ascending) and port.weights with sign times
// the mean counted integral of each edge: an edge two triangles share gets
// the mean of both, an edge with none counted gets 0.
void mean_per_edge(const std::vector<EdgeIntegral>& integrals, double sign, WavePort& port) {
    std::size_t distinct = 0;
    for (std::size_t k = 0; k < integrals.size(); ++k)
        distinct += k == 0 || integrals[k].edge != integrals[k - 1].edge;
    port.edges.reserve(distinct);
    port.weights.resize(static_cast<Eigen::Index>(distinct));
    for (std::size_t first = 0; first < integrals.size();) {
        std::size_t last = first;
        Complex sum = 0.0;
        std::size_t count = 0;
        for (; last < integrals.size() && integrals[last].edge == integrals[first].edge; ++last) {
            if (!integrals[last].counted) continue;
            sum += integrals[last].value;
            ++count;
        }
        port.weights[static_cast<Eigen::Index>(port.edges.size())] =
            count == 0 ? Complex(0.0) : sign * sum / static_cast<double>(count);
        port.edges.push_back(integrals[first].edge);
        first = last;
    }
}

// A face whose width is not the mode's (most often a mesh in millimetres)
// gets a field of the wrong period.
void warn_if_width_differs(double span, double a) {
    if (!(std::abs(span - a) > 0.01 * std::abs(a))) return;
    std::ostringstream text;
    text << std::setprecision(6) << "port face spans " << span << " m along x, the mode's a is " << a << " m";
    detail::warn(text.str());
}

// Modes and weights see only x and y: a face that is not a plane of
// constant z (a mesh rotated, say) gets the mode of its shadow on x-y.
void warn_if_not_constant_z(const Eigen::AlignedBox3d& extent) {
    if (extent.isEmpty()) return;
    const Eigen::Vector3d span = extent.sizes();
    if (!(span.z() > 1e-6 * std::max(span.x(), span.y()))) return;
    std::ostringstream text;
    text << std::setprecision(6) << "port face is not a plane of constant z: it spans " << span.z() << " m along z";
    detail::warn(text.str());
}

}  // namespace

WavePort build_wave_port(const Mesh& volume_mesh, const PortSurfaceMesh& surface, const PortMode& mode) {
    if (static_cast<std::size_t>(mode.field.size()) != surface.mesh.nodes.size())
        throw std::runtime_error("Port mode field size does not match surface mesh nodes");
    const ResolvedSurface resolved = resolve_surface(volume_mesh, surface, mode);
    // A face seen edge-on from z (constant x or y) has no transverse mode.
    if (!resolved.triangles.empty() && resolved.projected_area <= 1e-9 * resolved.true_area)
        throw std::runtime_error("Port surface has zero area in the x-y plane");
    warn_if_not_constant_z(resolved.extent);

    WavePort port;
    port.surface_tag = port_surface_tag(surface);
    port.mode = mode;
    // A face wound clockwise seen from +z gets its weights negated.
    const double sign = resolved.winding >= 0.0 ? 1.0 : -1.0;
    mean_per_edge(edge_integrals(surface.mesh, resolved.triangles, mode), sign, port);
    return port;
}

void populate_te10_field(const PortSurfaceMesh& surface, const RectWaveguidePort& port, PortMode& mode) {
    const std::vector<Node>& nodes = surface.mesh.nodes;
    if (nodes.empty()) {
        mode.field.resize(0);
        return;
    }
    // The unit-power scale below divides by the power density of the mode.
    const double carried = port.b * mode.omega * mode.mu.real() * mode.beta.real();
    if (!(std::isfinite(carried) && carried > 0.0))
        throw std::invalid_argument("Mode is at or below cut-off: it carries no power");
    double xmin = std::numeric_limits<double>::max();
    double xmax = std::numeric_limits<double>::lowest();
    for (const Node& node : nodes) {
        xmin = std::min(xmin, node.xyz.x());
        xmax = std::max(xmax, node.xyz.x());
    }
    warn_if_width_differs(xmax - xmin, port.a);
    mode.field.resize(static_cast<Eigen::Index>(nodes.size()));
    for (std::size_t i = 0; i < nodes.size(); ++i) mode.field[i] = std::cos(kPi * (nodes[i].xyz.x() - xmin) / port.a);
    // Unit power in the sense of the modal power integral.
    const double kc = mode.kc;
    mode.field *= std::sqrt(4.0 * port.a * kc * kc * kc * kc / (carried * (kPi * kPi)));
}

}  // namespace korvane
