/*
 * Builds the edge-element Maxwell system A x = b, and an identity scalar Helmholtz system. For
 * Maxwell, the inputs are checked and decoded into a BoundaryPlan before any entry is computed.
 * The sparsity pattern of every entry any later step writes is then built, so each addition finds
 * its slot through entry_position. Values are added in a fixed order: element curl-curl and mass
 * terms with PML stretch, port loading and excitation, the outer absorbing boundary, the port
 * absorbing-boundary diagonals, and last the PEC rows and columns, which overwrite what came
 * before.
 */
#include "korvane/assembly.hpp"

#include "absorbing_boundary.hpp"
#include "detail.hpp"
#include "korvane/constants.hpp"
#include "korvane/whitney.hpp"
#include "port_terms.hpp"
#include "region_checks.hpp"
#include "sparse_pattern.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace korvane {

namespace {

using Complex = std::complex<double>;

// Lower bound of a graded PML profile, relative to its maximum.
constexpr double kPmlFloor = 0.001;

void check_node_positions(const BC& bc, std::size_t node_count) {
    // Throws on the first node that is negative or not below node_count; a valid list is left
    // unchanged.
    for (const std::int32_t node : bc.dirichlet_nodes) {
        if (node < 0 || static_cast<std::size_t>(node) >= node_count) {
            throw std::out_of_range("Node position out of range: " + std::to_string(node));
        }
    }
}

// The port absorbing-boundary term j γ added to the diagonal of each port
// edge; none when the option is off, the port has Z0 = 0 or its mode does
// not propagate.
std::optional<Complex> port_abc_term(const MaxwellParams& params, const WavePort& port) {
    // Example with k0 = 10 and kc = 6: beta² = 64 and beta = 8, so Beta gives j8 and BetaNorm
    // gives j0.8.
    if (!params.use_port_abc || params.port_abc_type == PortABCType::None || port.mode.Z0 == Complex(0.0, 0.0)) {
        return std::nullopt;
    }
    const double k0 = params.omega / kSpeedOfLight;
    const double beta_squared = k0 * k0 - port.mode.kc * port.mode.kc;
    // The negated test also rejects NaN, and beta² ≤ 0 means the mode is at or below cutoff.
    if (!(beta_squared > 0.0)) return std::nullopt;
    const double beta = std::sqrt(beta_squared);
    const double z0 = port.mode.Z0.real();
    double gamma = 0.0;
    switch (params.port_abc_type) {
        case PortABCType::Beta: gamma = beta; break;
        case PortABCType::BetaNorm: gamma = beta / k0; break;
        case PortABCType::ImpedanceMatch: gamma = std::sqrt(z0 / kPortFreeSpaceImpedance) * beta; break;
        // ModalAdmittance does not use beta, but it is still reached only when beta² > 0.
        case PortABCType::ModalAdmittance: gamma = params.omega * kVacuumPermittivity / z0; break;
        default: break;
    }
    return Complex(0.0, gamma);
}

// What the steps after the element loop touch, decoded and range-checked
// before anything is computed.
struct BoundaryPlan {
    std::vector<char> is_pec;  // per edge
    // Per port: the edges outside the PEC set when the port is loaded, else empty.
    std::vector<std::vector<std::int32_t>> loaded_free_edges;
    std::vector<char> loaded;                     // per port
    std::vector<std::optional<Complex>> port_abc;  // per port
};

// Every position is range-checked before the indexing into is_pec below, so a bad position throws
// before anything is written. Port edges are checked only when the port is loaded or has a port
// absorbing-boundary term, since only then are they indexed. Triangle edges are checked only with
// use_abc.
BoundaryPlan plan_boundary_terms(const Mesh& mesh, const MaxwellParams& params, const BC& bc,
                                 const std::vector<WavePort>& ports) {
    const std::size_t edge_count = mesh.edges.size();
    check_node_positions(bc, mesh.nodes.size());
    for (const std::int32_t edge : bc.dirichlet_edges) detail::check_edge_position(edge, edge_count);
    BoundaryPlan plan;
    for (const WavePort& port : ports) {
        plan.loaded.push_back(detail::is_loaded(port));
        plan.port_abc.push_back(port_abc_term(params, port));
        if (plan.loaded.back() || plan.port_abc.back()) {
            for (const std::int32_t edge : port.edges) detail::check_edge_position(edge, edge_count);
        }
    }
    if (params.use_abc) {
        for (const Element& tri : mesh.tris) {
            for (int i = 0; i < 3; ++i) detail::check_edge_position(tri.edges[i], edge_count);
        }
    }
    plan.is_pec.assign(edge_count, 0);
    // A PEC edge listed twice is simply marked twice.
    for (const std::int32_t edge : bc.dirichlet_edges) plan.is_pec[edge] = 1;
    plan.loaded_free_edges.resize(ports.size());
    for (std::size_t p = 0; p < ports.size(); ++p) {
        if (!plan.loaded[p]) continue;
        for (const std::int32_t edge : ports[p].edges) {
            // Keeps the port's edge order, and any repeated edge stays repeated, so this list
            // matches the l and m loops in add_port_terms.
            if (!plan.is_pec[edge]) plan.loaded_free_edges[p].push_back(edge);
        }
    }
    return plan;
}

// Edges whose diagonal entry a boundary step writes: port absorbing boundary
// and PEC. The absorbing boundary writes within its tetrahedra's couplings.
std::vector<char> written_diagonal(const std::vector<WavePort>& ports, const BoundaryPlan& plan) {
    // Starts from the PEC set, because apply_pec writes a unit diagonal for every PEC edge.
    std::vector<char> written = plan.is_pec;
    for (std::size_t p = 0; p < ports.size(); ++p) {
        if (!plan.port_abc[p]) continue;
        for (const std::int32_t edge : ports[p].edges) written[edge] = 1;
    }
    return written;
}

// Every entry that the assembly writes: element couplings, port blocks and
// boundary diagonals.
SpMatC system_pattern(const Mesh& mesh, const detail::Grouping& edge_tets, const std::vector<WavePort>& ports,
                      const BoundaryPlan& plan) {
    const auto n = static_cast<std::int32_t>(mesh.edges.size());
    // For each edge, the loaded ports in which it is a free edge; column col then receives every
    // free edge of those ports, which is the dense port block.
    const detail::Grouping edge_ports = detail::group_by_key(n, [&](auto emit) {
        for (std::size_t p = 0; p < ports.size(); ++p) {
            for (const std::int32_t edge : plan.loaded_free_edges[p]) emit(edge, static_cast<std::int32_t>(p));
        }
    });
    const std::vector<char> diagonal = written_diagonal(ports, plan);
    return detail::matrix_with_pattern(n, [&](std::int32_t col, auto emit) {
        // Every edge of every tetrahedron holding col. This also covers the absorbing-boundary
        // couplings, because a boundary triangle's edges belong to its tetrahedron.
        for (const std::int32_t* t = edge_tets.begin(col); t != edge_tets.end(col); ++t) {
            for (const std::int32_t edge : mesh.tets[*t].edges) emit(edge);
        }
        for (const std::int32_t* p = edge_ports.begin(col); p != edge_ports.end(col); ++p) {
            for (const std::int32_t edge : plan.loaded_free_edges[*p]) emit(edge);
        }
        if (diagonal[col]) emit(col);
    });
}

// Per axis, R = exp(-2 sigma_max thickness / ((order+1)|omega|)). For example, sigma_max = 3,
// thickness = 2, order = 2 and omega = 1 give exp(-4) ≈ 0.018. Any zero frequency, loss or
// thickness reports R = 1.
std::vector<PMLRegionReport> pml_reports(const MaxwellParams& params) {
    std::vector<PMLRegionReport> reports;
    for (const auto& [tag, spec] : params.pml_region_specs) {
        PMLRegionReport report;
        report.tag = tag;
        report.sigma_max = spec.sigma_max;
        report.thickness = spec.thickness;
        for (int a = 0; a < 3; ++a) {
            const bool lossless = params.omega == 0.0 || spec.sigma_max[a] <= 0.0 || spec.thickness[a] <= 0.0;
            report.reflection[a] = lossless ? 1.0
                                            : std::exp(-2.0 * spec.sigma_max[a] * spec.thickness[a] /
                                                       ((spec.order + 1.0) * std::abs(params.omega)));
        }
        reports.push_back(report);
    }
    return reports;
}

struct Box {
    // The box starts inverted, so the first node sets both corners; a region with no tetrahedra
    // keeps the inverted box.
    Eigen::Vector3d lo = Eigen::Vector3d::Constant(std::numeric_limits<double>::infinity());
    Eigen::Vector3d hi = Eigen::Vector3d::Constant(-std::numeric_limits<double>::infinity());
};

// Bounding box of the nodes of each graded-PML region's tetrahedra.
std::unordered_map<std::int32_t, Box> graded_region_boxes(const Mesh& mesh, const MaxwellParams& params) {
    std::unordered_map<std::int32_t, Box> boxes;
    if (params.pml_region_specs.empty()) return boxes;
    // Default-inserts a box for every graded tag, so boxes.at in region_of finds one even for a
    // tag with no tetrahedra.
    for (const auto& entry : params.pml_region_specs) boxes[entry.first];
    for (const Element& tet : mesh.tets) {
        const auto box = boxes.find(tet.phys);
        if (box == boxes.end()) continue;
        for (const std::int64_t id : tet.conn) {
            const Eigen::Vector3d& x = detail::checked_node(mesh, id).xyz;
            box->second.lo = box->second.lo.cwiseMin(x);
            box->second.hi = box->second.hi.cwiseMax(x);
        }
    }
    return boxes;
}

// Dimensionless graded loss at a centroid: the mean of the three axis
// profiles sigma_max (1 - d / thickness)^order / omega, d being the distance
// to the nearer face of the region's box.
double graded_sigma(const PMLRegionSpec& spec, const Box& box, const Eigen::Vector3d& centroid, bool floor,
                    double omega) {
    double sum = 0.0;
    for (int a = 0; a < 3; ++a) {
        const double sigma_max = spec.sigma_max[a];
        const double thickness = spec.thickness[a];
        // A lossless axis adds nothing, but the sum is still divided by all three axes.
        if (sigma_max <= 0.0 || thickness <= 0.0) continue;
        const double d = std::min(centroid[a] - box.lo[a], box.hi[a] - centroid[a]);
        // Example: thickness 1, d = 0.25, order 2, sigma_max 4, omega 2 gives base 0.75 and s =
        // 2.25. That axis adds 1.125, and the result is 0.375 if the others are lossless.
        double base = d < thickness ? 1.0 - d / thickness : 0.0;
        if (floor && base > 0.0) base = std::max(base, kPmlFloor);
        double s = sigma_max * std::pow(base, spec.order);
        // With the floor, every lossy axis contributes at least kPmlFloor·sigma_max/omega, even
        // where d ≥ thickness makes base 0.
        if (floor) s = std::max(s, kPmlFloor * sigma_max);
        sum += s / omega;
    }
    return sum / 3.0;
}

// Material and PML values shared by all tetrahedra of one tag.
struct Region {
    std::int32_t tag = 0;
    Complex eps;
    Complex mu;
    double uniform_sigma = 0.0;  // dimensionless
    const PMLRegionSpec* graded = nullptr;
    const Box* box = nullptr;
};

Region region_of(std::int32_t tag, const MaxwellParams& params, const std::unordered_map<std::int32_t, Box>& boxes) {
    Region region;
    region.tag = tag;
    region.eps = params.get_eps_r(tag, params.omega);
    region.mu = params.get_mu_r(tag, params.omega);
    // At zero frequency no PML is applied, since both loss forms divide by omega.
    if (params.omega == 0.0) return region;
    // A graded spec takes precedence over a uniform listing of the same tag.
    if (const auto spec = params.pml_region_specs.find(tag); spec != params.pml_region_specs.end()) {
        region.graded = &spec->second;
        region.box = &boxes.at(tag);
    } else if (params.pml_regions.count(tag) != 0) {
        region.uniform_sigma = params.pml_sigma / params.omega;
    }
    return region;
}

// Zero or non-finite volume, or a volume so small that the gradients
// overflow: one such element would make every entry of A non-finite.
bool is_degenerate(const WhitneyMatrices& element) {
    // The negated comparison also treats a NaN volume as degenerate.
    return !(element.volume > 0.0) || !std::isfinite(element.volume) || !element.curl_curl.allFinite() ||
           !element.mass.allFinite();
}

// Adds every tetrahedron's K' / mu - k0² eps M' into the stored pattern, in
// element order, so each entry is the triplet sum bit for bit.
void add_element_matrices(const Mesh& mesh, const MaxwellParams& params,
                          const std::unordered_map<std::int32_t, Box>& boxes, SpMatC& A) {
    const double k0 = params.omega / kSpeedOfLight;
    const double k0_squared = k0 * k0;
    Complex* const values = A.valuePtr();
    std::optional<Region> region;
    for (const Element& tet : mesh.tets) {
        // The region is rebuilt only when the tag differs from the previous tetrahedron's, so a
        // run of one tag shares one lookup.
        if (!region || region->tag != tet.phys) region = region_of(tet.phys, params, boxes);
        const TetVertices verts = detail::tet_vertices(mesh, tet);
        const double sigma =
            region->graded ? graded_sigma(*region->graded, *region->box, (verts[0] + verts[1] + verts[2] + verts[3]) / 4.0,
                                          params.pml_sigma_floor, params.omega)
                           : region->uniform_sigma;
        // Under e^{+jωt} the stretch 1 - jσ absorbs: K' = K / (1 - jσ), M' = M (1 - jσ).
        const Complex stretch(1.0, -sigma);
        const Complex curl_weight = 1.0 / (stretch * region->mu);
        const Complex mass_weight = k0_squared * region->eps * stretch;
        const WhitneyMatrices element = whitney_element_matrices(verts);
        if (is_degenerate(element)) throw std::runtime_error("Degenerate tetrahedron: " + std::to_string(tet.id));
        for (int i = 0; i < 6; ++i) {
            for (int j = 0; j < 6; ++j) {
                // The product of the two ±1 orientations turns local edge directions into the
                // global ones.
                const double sign = tet.edge_orient[i] * tet.edge_orient[j];
                // Both edges belong to tet, so system_pattern stored this entry through the
                // column's tetrahedra.
                values[detail::entry_position(A, tet.edges[i], tet.edges[j])] +=
                    (element.curl_curl(i, j) * curl_weight - element.mass(i, j) * mass_weight) * sign;
            }
        }
    }
}

void add_port_terms(const std::vector<WavePort>& ports, std::int32_t active_port_idx, const BoundaryPlan& plan,
                    SpMatC& A, VecC& b) {
    Complex* const values = A.valuePtr();
    for (std::size_t p = 0; p < ports.size(); ++p) {
        if (!plan.loaded[p]) continue;
        const WavePort& port = ports[p];
        const Complex z0 = port.mode.Z0;
        for (std::size_t l = 0; l < port.edges.size(); ++l) {
            if (plan.is_pec[port.edges[l]]) continue;
            for (std::size_t m = 0; m < port.edges.size(); ++m) {
                if (plan.is_pec[port.edges[m]]) continue;
                // The block weights[l]·conj(weights[m])/Z0 is added only between edges that are
                // not PEC, the same pairs that loaded_free_edges put in the pattern.
                values[detail::entry_position(A, port.edges[l], port.edges[m])] +=
                    port.weights[l] * std::conj(port.weights[m]) / z0;
            }
        }
        // Only the port whose position equals active_port_idx adds a source; any index matching no
        // port leaves b zero.
        if (static_cast<std::int32_t>(p) != active_port_idx) continue;
        detail::add_port_excitation(port, [&](std::int32_t edge) { return !plan.is_pec[edge]; }, b);
    }
}

void add_diagonal(SpMatC& A, std::int32_t edge, Complex value) {
    A.valuePtr()[detail::entry_position(A, edge, edge)] += value;
}

void add_port_absorbing_boundary(const std::vector<WavePort>& ports, const BoundaryPlan& plan, SpMatC& A) {
    for (std::size_t p = 0; p < ports.size(); ++p) {
        if (!plan.port_abc[p]) continue;
        for (const std::int32_t edge : ports[p].edges) {
            // An edge repeated in port.edges receives the term once per listing.
            if (!plan.is_pec[edge]) add_diagonal(A, edge, *plan.port_abc[p]);
        }
    }
}

// PEC edges: zero rows and columns (entries stay stored), unit diagonal, no source.
void apply_pec(const BC& bc, const BoundaryPlan& plan, SpMatC& A, VecC& b) {
    if (bc.dirichlet_edges.empty()) return;
    // Entries are zeroed in place, so the stored pattern does not change. Clearing both the row
    // and the column of a PEC edge decouples it from the rest.
    for (Eigen::Index col = 0; col < A.outerSize(); ++col) {
        for (SpMatC::InnerIterator it(A, col); it; ++it) {
            if (plan.is_pec[col] || plan.is_pec[it.row()]) it.valueRef() = 0.0;
        }
    }
    for (const std::int32_t edge : bc.dirichlet_edges) {
        // Each PEC diagonal is stored because written_diagonal starts from is_pec.
        A.valuePtr()[detail::entry_position(A, edge, edge)] = 1.0;
        b[edge] = 0.0;
    }
}

}  // namespace

MaxwellAssembly detail::assemble_maxwell(const Mesh& mesh, const MaxwellParams& params, const BC& bc,
                                         const std::vector<WavePort>& ports, std::int32_t active_port_idx,
                                         const AbsorbingBoundaryExclusions& exclusions) {
    detail::check_angular_frequency(params.omega);
    detail::check_non_negative_angular_frequency(params.omega);
    const std::vector<std::int32_t> tags = detail::distinct_tags(mesh.tets);
    detail::check_region_values(params, tags);
    // Every range check runs before the pattern or any value is built.
    const BoundaryPlan plan = plan_boundary_terms(mesh, params, bc, ports);
    MaxwellAssembly system;
    system.pml_reports = pml_reports(params);
    const auto boxes = graded_region_boxes(mesh, params);
    detail::Grouping tets_by_edge = detail::tetrahedra_by_edge(mesh);
    // The pattern must exist before any of the add steps, since they only add into stored entries.
    system.A = system_pattern(mesh, tets_by_edge, ports, plan);
    if (!params.use_abc) tets_by_edge = {};  // kept for the absorbing boundary only
    system.b = VecC::Zero(static_cast<Eigen::Index>(mesh.edges.size()));
    add_element_matrices(mesh, params, boxes, system.A);
    add_port_terms(ports, active_port_idx, plan, system.A, system.b);
    // The absorbing boundary is added after the element terms and before PEC, so PEC rows and
    // columns end up cleared of it too.
    if (params.use_abc) detail::add_absorbing_boundary(mesh, tets_by_edge, params, plan.is_pec, exclusions, system.A);
    add_port_absorbing_boundary(ports, plan, system.A);
    // PEC runs last so that it overwrites every earlier contribution on PEC rows and columns.
    apply_pec(bc, plan, system.A, system.b);
    detail::warn_about_unused_region_keys(params, tags);
    return system;
}

MaxwellAssembly assemble_maxwell(const Mesh& mesh, const MaxwellParams& params, const BC& bc,
                                 const std::vector<WavePort>& ports, std::int32_t active_port_idx) {
    // The public form skips the absorbing boundary on the faces of the given ports and has no
    // periodic faces.
    return detail::assemble_maxwell(mesh, params, bc, ports, active_port_idx, {&ports, nullptr});
}

ScalarAssembly assemble_scalar_helmholtz(const Mesh& mesh, const ScalarHelmholtzParams&, const BC& bc) {
    // Checking first keeps the column index in range for the InnerIterator below.
    check_node_positions(bc, mesh.nodes.size());
    const auto n = static_cast<Eigen::Index>(mesh.nodes.size());
    ScalarAssembly system;
    system.A.resize(n, n);
    // Each column stores only its diagonal, so a Dirichlet node keeps 1 there and b stays zero.
    system.A.setIdentity();
    system.b = VecC::Zero(n);
    // A PEC node keeps only its diagonal in its column and a zero source.
    for (const std::int32_t node : bc.dirichlet_nodes) {
        for (SpMatC::InnerIterator it(system.A, node); it; ++it) {
            it.valueRef() = it.row() == node ? Complex(1.0, 0.0) : Complex(0.0, 0.0);
        }
        system.b[node] = 0.0;
    }
    return system;
}

}  // namespace korvane
