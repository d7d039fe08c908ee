#include "core/absorbing_boundary.hpp"

#include "korvane/constants.hpp"

#include "core/port_face.hpp"
#include "core/sparse_pattern.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <optional>

namespace korvane::detail {
namespace {

using EdgeTriple = std::array<std::int32_t, 3>;

bool in_range(std::int32_t edge, std::size_t edge_count) {
    return edge >= 0 && static_cast<std::size_t>(edge) < edge_count;
}

// Per triangle of mesh.tris: whether it is a port face or touches a periodic pair.
std::vector<char> excluded_triangles(const Mesh& mesh, const AbsorbingBoundaryExclusions& exclusions) {
    std::vector<char> excluded(mesh.tris.size(), 0);
    const std::size_t edge_count = mesh.edges.size();
    if (exclusions.periodic) {
        std::vector<char> paired(edge_count, 0);
        for (const PeriodicPair& pair : exclusions.periodic->pairs) {
            for (const std::int32_t e : {pair.master_edge, pair.slave_edge}) {
                if (in_range(e, edge_count)) paired[e] = 1;
            }
        }
        for (std::size_t t = 0; t < mesh.tris.size(); ++t) {
            const auto& edges = mesh.tris[t].edges;
            excluded[t] = paired[edges[0]] || paired[edges[1]] || paired[edges[2]];
        }
    }
    if (!exclusions.ports || exclusions.ports->empty()) return excluded;
    const Grouping by_edge = triangles_by_edge(mesh);
    std::vector<std::int32_t> owner(edge_count, -1);  // the port being marked
    for (std::size_t p = 0; p < exclusions.ports->size(); ++p) {
        const auto& port_edges = (*exclusions.ports)[p].edges;
        const auto mark = static_cast<std::int32_t>(p);
        for (const std::int32_t e : port_edges) {
            if (in_range(e, edge_count)) owner[e] = mark;
        }
        for (const std::int32_t e : port_edges) {
            if (!in_range(e, edge_count)) continue;
            for (const std::int32_t* t = by_edge.begin(e); t != by_edge.end(e); ++t) {
                const auto& edges = mesh.tris[*t].edges;
                if (owner[edges[0]] == mark && owner[edges[1]] == mark && owner[edges[2]] == mark) excluded[*t] = 1;
            }
        }
    }
    return excluded;
}

bool has_edge(const Element& tet, std::int32_t edge) {
    return std::find(tet.edges.begin(), tet.edges.end(), edge) != tet.edges.end();
}

// A boundary triangle and the one tetrahedron it bounds.
struct BoundaryFace {
    EdgeTriple key;  // its edges, ascending
    std::int32_t tri = 0;
    std::int32_t tet = 0;
};

// The triangles that bound exactly one tetrahedron and are not excluded, each
// face once (at its first position in mesh.tris).
std::vector<BoundaryFace> boundary_faces(const Mesh& mesh, const std::vector<char>& excluded) {
    const Grouping tets_by_edge = group_by_key(mesh.edges.size(), [&](auto emit) {
        for (std::size_t t = 0; t < mesh.tets.size(); ++t) {
            for (const std::int32_t edge : mesh.tets[t].edges) emit(edge, static_cast<std::int32_t>(t));
        }
    });
    std::vector<BoundaryFace> faces;
    for (std::size_t t = 0; t < mesh.tris.size(); ++t) {
        if (excluded[t]) continue;
        const auto& edges = mesh.tris[t].edges;
        int bounded = 0;
        std::int32_t tet = -1;
        for (const std::int32_t* k = tets_by_edge.begin(edges[0]); k != tets_by_edge.end(edges[0]); ++k) {
            if (has_edge(mesh.tets[*k], edges[1]) && has_edge(mesh.tets[*k], edges[2])) {
                ++bounded;
                tet = *k;
            }
        }
        if (bounded != 1) continue;
        EdgeTriple key{edges[0], edges[1], edges[2]};
        std::sort(key.begin(), key.end());
        faces.push_back({key, static_cast<std::int32_t>(t), tet});
    }
    std::stable_sort(faces.begin(), faces.end(),
                     [](const BoundaryFace& x, const BoundaryFace& y) { return x.key < y.key; });
    faces.erase(std::unique(faces.begin(), faces.end(),
                            [](const BoundaryFace& x, const BoundaryFace& y) { return x.key == y.key; }),
                faces.end());
    return faces;
}

// Wavenumber k0 sqrt(Re eps_r / Re mu_r) of the medium of one region (rad/m).
double medium_wavenumber(const MaxwellParams& params, std::int32_t tag) {
    const double k0 = params.omega / kSpeedOfLight;
    return k0 * std::sqrt(params.get_eps_r(tag, params.omega).real() / params.get_mu_r(tag, params.omega).real());
}

}  // namespace

void add_absorbing_boundary(const Mesh& mesh, const MaxwellParams& params, const std::vector<char>& is_pec,
                            const AbsorbingBoundaryExclusions& exclusions, SpMatC& A) {
    const std::vector<BoundaryFace> faces = boundary_faces(mesh, excluded_triangles(mesh, exclusions));
    std::complex<double>* const values = A.valuePtr();
    std::optional<std::int32_t> tag;
    double k = 0.0;
    for (const BoundaryFace& face : faces) {
        const std::int32_t phys = mesh.tets[face.tet].phys;
        if (tag != phys) {
            tag = phys;
            k = medium_wavenumber(params, phys);
        }
        const Element& tri = mesh.tris[face.tri];
        const Eigen::Matrix3d B = whitney_face_matrix(triangle_vertices(mesh, tri));
        for (int i = 0; i < 3; ++i) {
            if (is_pec[tri.edges[i]]) continue;
            for (int j = 0; j < 3; ++j) {
                if (is_pec[tri.edges[j]]) continue;
                const double sign = tri.edge_orient[i] * tri.edge_orient[j];
                values[entry_position(A, tri.edges[i], tri.edges[j])] += std::complex<double>(0.0, k * sign * B(i, j));
            }
        }
    }
}

}  // namespace korvane::detail
