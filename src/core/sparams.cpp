// S-parameter extraction: plain, periodic and eigenmode port excitation.
//
// The system matrix does not depend on which port is excited, so each
// extraction assembles and factorises it once and solves every port's
// right-hand side from the factors.
#include "korvane/sparams.hpp"

#include "korvane/assembly.hpp"

#include "core/absorbing_boundary.hpp"
#include "core/eigenmode_system.hpp"
#include "core/periodic_fold.hpp"
#include "core/port_terms.hpp"
#include "core/port_warnings.hpp"
#include "core/sparse_direct.hpp"
#include "detail.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace korvane {
namespace {

using Complex = std::complex<double>;
using Solution = Eigen::Ref<const VecC>;

// Right-hand sides solved together: few enough to keep their solutions'
// memory small beside the factors, enough to read out-of-core factors
// rarely.
constexpr Eigen::Index kPortBlock = 8;

bool is_dirichlet(const BC& bc, std::int32_t e) { return detail::is_dirichlet(bc.dirichlet_edges, e); }

// A port without a non-zero weight on a free edge reflects totally.
void warn_about_empty_ports(const std::vector<WavePort>& ports, const BC& bc) {
    for (std::size_t p = 0; p < ports.size(); ++p) {
        bool empty = true;
        for (std::size_t k = 0; k < ports[p].edges.size() && empty; ++k) {
            empty = is_dirichlet(bc, ports[p].edges[k]) || ports[p].weights[k] == 0.0;
        }
        if (empty) detail::warn_empty_port(p);
    }
}

// Warns about every empty port and every other port whose mode does not
// propagate; true when the S-matrix exists, none of the latter.
bool eigenmode_ports_usable(const std::vector<detail::EigenmodePort>& ports) {
    bool usable = true;
    for (std::size_t p = 0; p < ports.size(); ++p) {
        if (detail::is_empty(ports[p])) {
            detail::warn_empty_port(p);
        } else if (!detail::propagates(ports[p])) {
            detail::warn_below_cutoff(p);
            usable = false;
        }
    }
    return usable;
}

// Warns once about every pair of ports whose faces share triangles, with
// their number. Two faces that only touch along a line share no triangle.
void warn_about_shared_faces(const std::vector<detail::EigenmodePort>& ports) {
    std::vector<std::pair<std::int32_t, std::size_t>> owners;  // (triangle, port)
    for (std::size_t p = 0; p < ports.size(); ++p) {
        for (const std::int32_t t : ports[p].face_triangles) owners.emplace_back(t, p);
    }
    std::sort(owners.begin(), owners.end());
    std::map<std::pair<std::size_t, std::size_t>, std::size_t> shared;
    for (std::size_t first = 0, last = 0; first < owners.size(); first = last) {
        while (last < owners.size() && owners[last].first == owners[first].first) ++last;
        for (std::size_t a = first; a < last; ++a) {
            for (std::size_t b = a + 1; b < last; ++b) ++shared[{owners[a].second, owners[b].second}];
        }
    }
    for (const auto& [pair, triangles] : shared) detail::warn_shared_face(pair.first, pair.second, triangles);
}

// w^H x over the port's free edges.
Complex project(const WavePort& port, const BC& bc, const Solution& x) {
    Complex sum = 0.0;
    for (std::size_t k = 0; k < port.edges.size(); ++k) {
        const std::int32_t e = port.edges[k];
        if (!is_dirichlet(bc, e)) sum += std::conj(port.weights[k]) * x[e];
    }
    return sum;
}

// Column i of S from the solution for port i excited: the response at every
// port divided by the exciting port's sqrt(Z0), minus the incident wave.
void fill_column(MatC& S, Eigen::Index i, const std::vector<WavePort>& ports, const BC& bc, const Solution& x) {
    const Complex d = std::sqrt(ports[i].mode.Z0);
    for (Eigen::Index j = 0; j < S.rows(); ++j) {
        const Complex v = project(ports[j], bc, x);
        S(j, i) = j == i ? (v - d) / d : v / d;
    }
}

// Solves the factorised system for the right-hand side rhs_of(i) of every
// port i < count, a block of ports at a time, and passes each solution to
// use(i, x).
template <class RhsOf, class Use>
void solve_ports(const detail::ComplexDirectSolver& solver, Eigen::Index rows, Eigen::Index count,
                 const RhsOf& rhs_of, const Use& use) {
    for (Eigen::Index first = 0; first < count; first += kPortBlock) {
        const Eigen::Index block = std::min(kPortBlock, count - first);
        MatC B(rows, block);
        for (Eigen::Index k = 0; k < block; ++k) B.col(k) = rhs_of(first + k);
        const MatC X = solver.solve(B);
        for (Eigen::Index k = 0; k < block; ++k) use(first + k, X.col(k));
    }
}

}  // namespace

MatC calculate_sparams(const Mesh& mesh, const MaxwellParams& params, const BC& bc,
                       const std::vector<WavePort>& ports) {
    detail::check_angular_frequency(params.omega);
    detail::check_non_negative_angular_frequency(params.omega);
    const auto n = static_cast<Eigen::Index>(ports.size());
    const auto num_edges = static_cast<Eigen::Index>(mesh.edges.size());
    detail::check_ports(ports, num_edges);
    MatC S(n, n);
    if (n == 0) return S;
    const SpMatC A = assemble_maxwell(mesh, params, bc, ports, -1).A;
    warn_about_empty_ports(ports, bc);
    const detail::ComplexDirectSolver solver(A);
    solve_ports(
        solver, num_edges, n, [&](Eigen::Index i) { return detail::port_excitation(num_edges, bc, ports[i]); },
        [&](Eigen::Index i, const Solution& x) { fill_column(S, i, ports, bc, x); });
    return S;
}

void normalize_port_weights(const Mesh& mesh, const MaxwellParams& params, const BC& bc,
                            std::vector<WavePort>& ports) {
    detail::check_angular_frequency(params.omega);
    detail::check_non_negative_angular_frequency(params.omega);
    if (ports.empty()) return;
    const SpMatC A = detail::assemble_maxwell(mesh, params, bc, {}, -1, {&ports, nullptr}).A;  // without port terms
    std::optional<detail::ComplexDirectSolver> solver;  // factorised for the first usable port
    for (WavePort& port : ports) {
        if (!detail::is_loaded(port)) continue;
        detail::check_port_edges(port, A.rows());

        MatC r = MatC::Zero(A.rows(), 1);
        for (std::size_t k = 0; k < port.edges.size(); ++k) {
            if (!is_dirichlet(bc, port.edges[k])) r(port.edges[k], 0) = port.weights[k];
        }
        if (!solver) solver.emplace(A);
        const VecC x = solver->solve(r);

        std::size_t free_edges = 0;
        Complex w_ainv_w = 0.0;
        double diagonal_estimate = 0.0;
        for (std::size_t k = 0; k < port.edges.size(); ++k) {
            const std::int32_t e = port.edges[k];
            if (is_dirichlet(bc, e)) continue;
            ++free_edges;
            w_ainv_w += std::conj(port.weights[k]) * x[e];
            const double a_ee = std::abs(A.coeff(e, e));
            if (a_ee > 1e-15) diagonal_estimate += std::norm(port.weights[k]) / a_ee;
        }
        const double exact = std::abs(w_ainv_w);
        const double target = port.mode.Z0.real();
        std::cerr << "  Port normalization: free_edges=" << free_edges << ", wAinvw_exact=" << exact
                  << ", wAinvw_diag=" << diagonal_estimate << ", target=Z0/2=" << target
                  << ", ratio=" << exact / target << "\n"
                  << std::flush;
        if (target > 1e-15 && exact > 1e-15) {
            const double alpha = std::sqrt(target / exact);
            std::cerr << "  Applying scale factor alpha=" << alpha << "\n" << std::flush;
            port.weights *= alpha;
        }
    }
}

MatC calculate_sparams_periodic(const Mesh& mesh, const MaxwellParams& params, const BC& bc,
                                const PeriodicBC& pbc, const std::vector<WavePort>& ports) {
    detail::check_angular_frequency(params.omega);
    detail::check_non_negative_angular_frequency(params.omega);
    const auto n = static_cast<Eigen::Index>(ports.size());
    const auto num_edges = static_cast<Eigen::Index>(mesh.edges.size());
    detail::check_ports(ports, num_edges);
    MatC S(n, n);
    if (n == 0) return S;
    const SpMatC A = assemble_maxwell_periodic(mesh, params, bc, pbc, ports, -1).A;
    warn_about_empty_ports(ports, bc);

    // Slave values from their masters; a later pair for the same slave wins.
    struct Slave {
        std::int32_t slave;
        std::int32_t master;
        Complex factor;
    };
    std::vector<Slave> slaves;
    std::unordered_map<std::int32_t, std::size_t> slot;
    for (const PeriodicPair& pair : pbc.pairs) {
        const Complex c = detail::fold_factor(pbc, pair);
        const auto [it, fresh] = slot.emplace(pair.slave_edge, slaves.size());
        if (fresh) {
            slaves.push_back({pair.slave_edge, pair.master_edge, c});
        } else {
            slaves[it->second] = {pair.slave_edge, pair.master_edge, c};
        }
    }

    const detail::ComplexDirectSolver solver(A);
    const auto folded_excitation = [&](Eigen::Index i) {
        VecC b = detail::port_excitation(num_edges, bc, ports[i]);
        detail::fold_periodic_rhs(b, pbc, bc.dirichlet_edges);
        return b;
    };
    solve_ports(solver, num_edges, n, folded_excitation, [&](Eigen::Index i, const Solution& solution) {
        VecC x = solution;
        for (const Slave& s : slaves) x[s.slave] = s.factor * x[s.master];
        fill_column(S, i, ports, bc, x);
    });
    return S;
}

MatC calculate_sparams_eigenmode(const Mesh& mesh, const MaxwellParams& params, const BC& bc,
                                 const std::vector<WavePort>& ports) {
    detail::check_angular_frequency(params.omega);
    detail::check_non_negative_angular_frequency(params.omega);
    const auto n = static_cast<Eigen::Index>(ports.size());
    if (n == 0) return MatC(0, 0);
    detail::check_ports(ports, static_cast<Eigen::Index>(mesh.edges.size()));
    std::vector<detail::EigenmodePort> system_ports = detail::eigenmode_ports(mesh, params, bc, ports);
    const bool usable = eigenmode_ports_usable(system_ports);
    warn_about_shared_faces(system_ports);
    if (!usable) return MatC::Zero(n, n);
    const detail::EigenmodeSystem system =
        detail::build_eigenmode_system(mesh, params, bc, ports, std::move(system_ports));
    const detail::ComplexDirectSolver solver(system.A);
    MatC S(n, n);
    solve_ports(
        solver, system.A.rows(), n, [&](Eigen::Index i) { return detail::eigenmode_excitation(system, i); },
        [&](Eigen::Index i, const Solution& x) {
            for (Eigen::Index l = 0; l < n; ++l) {
                S(l, i) = detail::eigenmode_s_entry(system, static_cast<std::size_t>(l),
                                                    static_cast<std::size_t>(i), x);
            }
        });
    return S;
}

}  // namespace korvane
