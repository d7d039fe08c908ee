/*
 * Adds a first-order absorbing term to the assembled system matrix A on open boundary triangles.
 * It first marks the triangles to leave out: periodic faces and port faces. It then skips repeated
 * faces, keeps only triangles bounding exactly one tetrahedron, and takes that tetrahedron's
 * region wavenumber. For each boundary triangle it adds j·k·B(i,j) to A, with B the Whitney face
 * matrix, over its non-PEC edge pairs. tets_by_edge must come from tetrahedra_by_edge on the same
 * mesh.
 */
#include "core/absorbing_boundary.hpp"

#include "korvane/constants.hpp"

#include "core/port_face.hpp"
#include "detail.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <unordered_map>

namespace korvane::detail {
namespace {

// Per triangle of mesh.tris: whether it is a port face or a periodic face.
std::vector<char> excluded_triangles(const Mesh& mesh, const AbsorbingBoundaryExclusions& exclusions) {
    std::vector<char> excluded(mesh.tris.size(), 0);
    const auto edge_count = static_cast<std::int64_t>(mesh.edges.size());
    if (exclusions.periodic) {
        std::vector<char> paired(mesh.edges.size(), 0);
        for (const PeriodicPair& pair : exclusions.periodic->pairs) {
            for (const std::int32_t e : {pair.master_edge, pair.slave_edge}) {
                // Edge ids outside the mesh are ignored rather than indexed.
                if (is_edge_position(e, edge_count)) paired[e] = 1;
            }
        }
        for (std::size_t t = 0; t < mesh.tris.size(); ++t) {
            const auto& edges = mesh.tris[t].edges;
            // A triangle counts as periodic only when all three of its edges are master or slave
            // edges of some pair.
            excluded[t] = paired[edges[0]] && paired[edges[1]] && paired[edges[2]];
        }
    }
    if (!exclusions.ports || exclusions.ports->empty()) return excluded;
    const Grouping by_edge = triangles_by_edge(mesh);
    // owner is overwritten port by port; each port's triangles are tested right after its own
    // edges are marked, so edges shared with a later port don't hide this one.
    std::vector<std::int32_t> owner(mesh.edges.size(), -1);  // the port being marked
    for (std::size_t p = 0; p < exclusions.ports->size(); ++p) {
        const auto& port_edges = (*exclusions.ports)[p].edges;
        const auto mark = static_cast<std::int32_t>(p);
        for (const std::int32_t e : port_edges) {
            if (is_edge_position(e, edge_count)) owner[e] = mark;
        }
        for (const std::int32_t e : port_edges) {
            if (!is_edge_position(e, edge_count)) continue;
            // Only triangles touching a port edge are candidates, so the test runs over port
            // neighbourhoods, not the whole mesh.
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

// The one tetrahedron that the triangle bounds, -1 when it bounds none or two.
std::int32_t bounded_tetrahedron(const Mesh& mesh, const Grouping& tets_by_edge, const Element& tri) {
    std::int32_t tet = -1;
    int count = 0;
    // Only tetrahedra on the triangle's first edge can hold the face; any that also hold the other
    // two edges share it.
    for (const std::int32_t* k = tets_by_edge.begin(tri.edges[0]); k != tets_by_edge.end(tri.edges[0]); ++k) {
        if (has_edge(mesh.tets[*k], tri.edges[1]) && has_edge(mesh.tets[*k], tri.edges[2])) {
            tet = *k;
            ++count;
        }
    }
    // An interior face is shared by two tetrahedra (count 2) and gets -1, so only outer faces
    // receive the absorbing term.
    return count == 1 ? tet : -1;
}

// Wavenumber k0 sqrt(Re eps_r / Re mu_r) of the medium of one region (rad/m).
double medium_wavenumber(const MaxwellParams& params, std::int32_t tag) {
    const double ratio = params.get_eps_r(tag, params.omega).real() / params.get_mu_r(tag, params.omega).real();
    // A negative, NaN or infinite ratio, such as from a zero Re mu_r, yields wavenumber 0, so the
    // term adds nothing for that region.
    const bool propagates = ratio > 0.0 && std::isfinite(ratio);
    return propagates ? params.omega / kSpeedOfLight * std::sqrt(ratio) : 0.0;
}

}  // namespace

Grouping tetrahedra_by_edge(const Mesh& mesh) {
    return group_by_key(mesh.edges.size(), [&](auto emit) {
        for (std::size_t t = 0; t < mesh.tets.size(); ++t) {
            for (const std::int32_t edge : mesh.tets[t].edges) emit(edge, static_cast<std::int32_t>(t));
        }
    });
}

void add_absorbing_boundary(const Mesh& mesh, const Grouping& tets_by_edge, const MaxwellParams& params,
                            const std::vector<char>& is_pec, const AbsorbingBoundaryExclusions& exclusions,
                            SpMatC& A) {
    const std::vector<char> excluded = excluded_triangles(mesh, exclusions);
    std::vector<std::int32_t> open;
    open.reserve(mesh.tris.size());
    for (std::size_t t = 0; t < mesh.tris.size(); ++t) {
        if (!excluded[t]) open.push_back(static_cast<std::int32_t>(t));
    }
    std::unordered_map<std::int32_t, double> wavenumbers;  // per region tag
    std::complex<double>* const values = A.valuePtr();
    for (const std::int32_t t : distinct_faces(mesh, std::move(open))) {
        const Element& tri = mesh.tris[t];
        const std::int32_t tet = bounded_tetrahedron(mesh, tets_by_edge, tri);
        if (tet < 0) continue;
        const std::int32_t tag = mesh.tets[tet].phys;
        auto k = wavenumbers.find(tag);
        // Cached per region tag, so the material functions are evaluated once per region.
        if (k == wavenumbers.end()) k = wavenumbers.emplace(tag, medium_wavenumber(params, tag)).first;
        const Eigen::Matrix3d B = whitney_face_matrix(triangle_vertices(mesh, tri));
        for (int i = 0; i < 3; ++i) {
            // PEC edges carry no unknown, so their rows and columns get no contribution.
            if (is_pec[tri.edges[i]]) continue;
            for (int j = 0; j < 3; ++j) {
                if (is_pec[tri.edges[j]]) continue;
                // The product of the two local orientations turns the local matrix entry into the
                // global edge basis.
                const double sign = tri.edge_orient[i] * tri.edge_orient[j];
                // Values are written in place through valuePtr, so A's sparsity pattern must
                // already contain every (edge i, edge j) pair of each boundary triangle.
                values[entry_position(A, tri.edges[i], tri.edges[j])] +=
                    std::complex<double>(0.0, k->second * sign * B(i, j));
            }
        }
    }
}

}  // namespace korvane::detail
