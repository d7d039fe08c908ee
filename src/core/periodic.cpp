// Periodic edge pairing and Floquet phases.
#include "korvane/periodic.hpp"

#include "core/absorbing_boundary.hpp"
#include "core/periodic_fold.hpp"
#include "detail.hpp"

#include <cmath>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace korvane {
namespace {

// Distinct edges of the triangles carrying one tag, in order of first
// appearance, each with the orientation that the last such triangle gives it
// (+1 when none gives a non-zero one).
struct SurfaceEdges {
    // edges and orient run in parallel, so orient[k] is the orientation of edges[k].
    std::vector<std::int32_t> edges;
    std::vector<std::int32_t> orient;
};

// The slot map gives each edge one position, so a triangle that shares an edge with an earlier
// triangle updates that edge's orientation instead of adding it again.
SurfaceEdges collect_surface_edges(const Mesh& mesh, std::int32_t tag) {
    SurfaceEdges surface;
    std::unordered_map<std::int32_t, std::size_t> slot;
    for (const Element& tri : mesh.tris) {
        if (tri.phys != tag) continue;
        for (int k = 0; k < 3; ++k) {
            const std::int32_t e = tri.edges[k];
            // Only the first entry naming the edge counts for its orientation.
            if ((k > 0 && tri.edges[0] == e) || (k > 1 && tri.edges[1] == e)) continue;
            const auto [it, fresh] = slot.emplace(e, surface.edges.size());
            if (fresh) {
                surface.edges.push_back(e);
                surface.orient.push_back(1);
            }
            // A zero orientation keeps the earlier value, so an edge that every triangle gives 0
            // keeps the default +1.
            if (tri.edge_orient[k] != 0) surface.orient[it->second] = tri.edge_orient[k];
        }
    }
    return surface;
}

// Looks up the node ID in nodeIndex, then the record at that position in nodes, both through
// checked_at.
const Eigen::Vector3d& node_position(const Mesh& mesh, std::int64_t id) {
    return detail::checked_at(mesh.nodes, detail::checked_at(mesh.nodeIndex, id)).xyz;
}

Eigen::Vector3d edge_midpoint(const Mesh& mesh, std::int32_t e) {
    const Edge& edge = detail::checked_at(mesh.edges, e);
    return 0.5 * (node_position(mesh, edge.n0) + node_position(mesh, edge.n1));
}

// Nearest 64-bit integer, halves away from zero; saturates outside the range
// so that a huge or non-finite coordinate still gives a key.
std::int64_t round_to_int64(double v) {
    // The limit lies just below the int64 maximum (about 9.22e18), so the cast and llround stay in
    // range. A NaN fails both comparisons and lands on the first branch, giving -9.2e18.
    constexpr double kLimit = 9.2e18;
    if (!(v > -kLimit)) return -static_cast<std::int64_t>(kLimit);
    if (!(v < kLimit)) return static_cast<std::int64_t>(kLimit);
    return std::llround(v);
}

// Spatial hash of a point on a grid of cell size 1/inv_cell; the products
// wrap around as 64-bit integers.
std::int64_t cell_key(const Eigen::Vector3d& p, double inv_cell) {
    // Each coordinate is scaled to a cell count before rounding. For example, with tolerance 1e-6
    // an x of 0.5 becomes cell 500000. Two points closer than the tolerance can still round into
    // neighbouring cells.
    const auto cell = [&](double c, std::uint64_t prime) {
        return static_cast<std::uint64_t>(round_to_int64(inv_cell * c)) * prime;
    };
    // Points whose keys collide share one table slot. The caller confirms every hit by distance.
    return static_cast<std::int64_t>(cell(p.x(), 73856093u) ^ cell(p.y(), 19349663u) ^ cell(p.z(), 83492791u));
}

}  // namespace

PeriodicBC build_periodic_pairs(const Mesh& mesh, std::int32_t master_tag, std::int32_t slave_tag,
                                const Eigen::Vector3d& period_vector, double tolerance) {
    // Both surfaces must have at least one edge, or the pairing throws.
    const SurfaceEdges master = collect_surface_edges(mesh, master_tag);
    const SurfaceEdges slave = collect_surface_edges(mesh, slave_tag);
    if (master.edges.empty()) {
        throw std::runtime_error("No edges found on master surface with tag " + std::to_string(master_tag));
    }
    if (slave.edges.empty()) {
        throw std::runtime_error("No edges found on slave surface with tag " + std::to_string(slave_tag));
    }

    PeriodicBC pbc;
    pbc.period_vector = period_vector;
    // The phase starts at 1, so the pairs carry no Floquet shift until set_floquet_phase or the
    // caller sets one.
    pbc.phase_shift = {1.0, 0.0};
    pbc.pairs.reserve(master.edges.size());

    // The tolerance serves both as the match radius and as the grid cell size.
    const double inv_cell = 1.0 / tolerance;
    std::vector<Eigen::Vector3d> slave_mid;
    slave_mid.reserve(slave.edges.size());
    std::unordered_map<std::int64_t, std::size_t> table;
    table.reserve(slave.edges.size());
    for (std::size_t k = 0; k < slave.edges.size(); ++k) {
        slave_mid.push_back(edge_midpoint(mesh, slave.edges[k]));
        // A later slave edge with the same key overwrites the earlier one, so the table keeps only
        // the last index per key.
        table[cell_key(slave_mid.back(), inv_cell)] = k;
    }

    const auto within = [&](const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
        return (a - b).norm() < tolerance;
    };
    std::vector<char> used(slave.edges.size(), 0);
    for (std::size_t km = 0; km < master.edges.size(); ++km) {
        const std::int32_t m = master.edges[km];
        // The master midpoint moved by the period vector should land on its slave's midpoint.
        const Eigen::Vector3d target = edge_midpoint(mesh, m) + period_vector;

        std::size_t found = slave.edges.size();
        const auto hit = table.find(cell_key(target, inv_cell));
        if (hit != table.end() && within(slave_mid[hit->second], target)) {
            found = hit->second;
        } else {
            for (std::size_t k = 0; k < slave.edges.size(); ++k) {
                if (within(slave_mid[k], target)) {
                    found = k;
                    break;
                }
            }
        }
        if (found == slave.edges.size()) {
            throw std::runtime_error("Could not find matching slave edge for master edge " + std::to_string(m));
        }
        const std::int32_t s = slave.edges[found];
        // No slave may serve two masters. Together with one pair per master edge, this makes the
        // pairing one-to-one.
        if (used[found]) {
            throw std::runtime_error("Slave edge " + std::to_string(s) + " matched to multiple master edges");
        }
        used[found] = 1;

        // The edges run from their smaller to their larger node ID; they point
        // the same way when the master's first node maps onto the slave's.
        const Eigen::Vector3d moved_n0 = node_position(mesh, mesh.edges[m].n0) + period_vector;
        const bool same_direction = within(moved_n0, node_position(mesh, mesh.edges[s].n0));
        const std::int32_t master_orient = master.orient[km];
        // An edge that runs the opposite way across the period gets the negated orientation.
        const std::int32_t slave_orient = same_direction ? master_orient : -master_orient;
        pbc.pairs.push_back({m, s, master_orient, slave_orient, period_vector});
    }
    return pbc;
}

bool validate_periodic_bc(const Mesh& mesh, const PeriodicBC& pbc) {
    // An empty pair list counts as invalid.
    if (pbc.pairs.empty()) return false;
    const auto num_edges = static_cast<std::int32_t>(mesh.edges.size());
    const auto in_mesh = [&](std::int32_t e) { return detail::is_edge_position(e, num_edges); };
    const auto unit = [](std::int32_t o) { return o == 1 || o == -1; };
    std::unordered_set<std::int32_t> masters;
    std::unordered_set<std::int32_t> slaves;
    masters.reserve(pbc.pairs.size());
    slaves.reserve(pbc.pairs.size());
    for (const PeriodicPair& pair : pbc.pairs) {
        if (!in_mesh(pair.master_edge) || !in_mesh(pair.slave_edge)) return false;
        if (!unit(pair.master_orient) || !unit(pair.slave_orient)) return false;
        // The check rejects a master or a slave edge that appears in more than one pair. It does
        // not compare masters against slaves.
        if (!masters.insert(pair.master_edge).second || !slaves.insert(pair.slave_edge).second) return false;
    }
    return true;
}

void set_floquet_phase(PeriodicBC& pbc, const Eigen::Vector2d& k_transverse) {
    // Only the x and y of the period vector count. For example, k = (π, 0) and period (1, 0, 0)
    // give psi = π and a phase of -1.
    const double psi = k_transverse.x() * pbc.period_vector.x() + k_transverse.y() * pbc.period_vector.y();
    pbc.phase_shift = {std::cos(psi), std::sin(psi)};
}

std::complex<double> floquet_phase_from_angle(const Eigen::Vector3d& period_vector, double theta, double phi,
                                              double k0) {
    // Normal incidence (theta = 0) leaves psi = -k0 times the period's z, because the transverse
    // terms vanish.
    const double psi = k0 * std::sin(theta) * std::cos(phi) * period_vector.x() +
                       k0 * std::sin(theta) * std::sin(phi) * period_vector.y() -
                       k0 * std::cos(theta) * period_vector.z();
    return {std::cos(psi), std::sin(psi)};
}

std::size_t count_surface_edges(const Mesh& mesh, std::int32_t surface_tag) {
    // Counts the distinct edges of the tagged triangles, each edge once.
    return collect_surface_edges(mesh, surface_tag).edges.size();
}

MaxwellAssembly assemble_maxwell_periodic(const Mesh& mesh, const MaxwellParams& params, const BC& bc,
                                          const PeriodicBC& pbc, const std::vector<WavePort>& ports,
                                          std::int32_t active_port_idx) {
    // The faces of the pairs are no outer boundary.
    MaxwellAssembly system = detail::assemble_maxwell(mesh, params, bc, ports, active_port_idx, {&ports, &pbc});
    // The fold runs after assembly and changes both A and b. Pairs that touch a Dirichlet edge are
    // skipped.
    detail::fold_periodic_pairs(system.A, system.b, pbc, bc.dirichlet_edges);
    return system;
}

}  // namespace korvane
