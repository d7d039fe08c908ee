// Embedded element patterns. The system matrix with every port loaded does
// not depend on which port is driven: it is assembled and factorised once,
// and each port's right-hand side is solved from the factors. A solve that
// fails leaves that port's cuts empty.
#include "korvane/embedded_pattern.hpp"

#include "korvane/assembly.hpp"
#include "korvane/constants.hpp"

#include "analysis/edge_radiation.hpp"
#include "core/port_terms.hpp"
#include "core/sparse_direct.hpp"
#include "detail.hpp"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace korvane {
namespace {

// Mean of both end nodes of every edge of the port; zero without edges.
Eigen::Vector3d element_position(const Mesh& mesh, const WavePort& port) {
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    if (port.edges.empty()) return sum;
    for (const std::int32_t e : port.edges) {
        const Edge& edge = mesh.edges[static_cast<std::size_t>(e)];
        sum += detail::checked_node(mesh, edge.n0).xyz + detail::checked_node(mesh, edge.n1).xyz;
    }
    return sum / (2.0 * static_cast<double>(port.edges.size()));
}

// The record of a driven port before its cuts.
EmbeddedPattern pattern_record(const Mesh& mesh, const MaxwellParams& params, const std::vector<WavePort>& ports,
                               std::int32_t active_port) {
    EmbeddedPattern pattern;
    pattern.port_index = active_port;
    pattern.frequency = params.omega / (2.0 * kPi);
    if (active_port >= 0 && static_cast<std::size_t>(active_port) < ports.size()) {
        pattern.element_position = element_position(mesh, ports[static_cast<std::size_t>(active_port)]);
    }
    return pattern;
}

// Solutions of the assembled system for any number of right-hand sides,
// factorised on the first non-zero one. A zero right-hand side gives zero.
// Failures (singular system, failed factorisation, residual) give nothing,
// for that right-hand side or, when the factorisation failed, for all;
// running out of memory throws.
class PortSolutions {
public:
    explicit PortSolutions(const SpMatC& A) : A_(A) {}

    std::optional<VecC> solve(const VecC& b) {
        if (b.squaredNorm() == 0.0) return VecC(VecC::Zero(b.size()));
        if (failed_) return std::nullopt;
        try {
            if (!solver_) solver_.emplace(A_);
            return VecC(solver_->solve(b));
        } catch (const std::runtime_error&) {
            failed_ = !solver_;
            return std::nullopt;
        }
    }

private:
    const SpMatC& A_;
    std::optional<detail::ComplexDirectSolver> solver_;
    bool failed_ = false;
};

// Both cuts from the solved edge values; the edge geometry and the
// directions are made on first use and serve every port of the call.
class PatternCuts {
public:
    PatternCuts(const Mesh& mesh, const ArrayPatternConfig& config) : mesh_(mesh), config_(config) {}

    void fill(const VecC& x, EmbeddedPattern& pattern) {
        const std::size_t n = config_.theta_rad.size();
        if (n == 0) return;
        if (!radiators_) {
            radiators_ = detail::edge_radiators(mesh_, mesh_.edges.size());
            directions_ = detail::cut_directions(config_);
        }
        detail::radiated_sums(*radiators_, x, directions_, config_.k0, sums_);
        pattern.pattern_phi0.reserve(n);
        pattern.pattern_phi90.reserve(n);
        for (std::size_t k = 0; k < n; ++k) {
            pattern.pattern_phi0.push_back(detail::pattern_sample(config_.theta_rad[k], sums_[k]));
            pattern.pattern_phi90.push_back(detail::pattern_sample(config_.theta_rad[k], sums_[n + k]));
        }
        normalize_pattern(pattern.pattern_phi0);
        normalize_pattern(pattern.pattern_phi90);
    }

private:
    const Mesh& mesh_;
    const ArrayPatternConfig& config_;
    std::optional<detail::EdgeRadiators> radiators_;
    std::vector<Eigen::Vector3d> directions_;
    std::vector<std::complex<double>> sums_;
};

}  // namespace

std::vector<EmbeddedPattern> compute_embedded_patterns(const Mesh& mesh, const MaxwellParams& params, const BC& bc,
                                                       const std::vector<WavePort>& ports,
                                                       const ArrayPatternConfig& config) {
    std::vector<EmbeddedPattern> patterns;
    if (ports.empty()) return patterns;
    detail::check_ports(ports, static_cast<Eigen::Index>(mesh.edges.size()));
    patterns.reserve(ports.size());
    for (std::size_t i = 0; i < ports.size(); ++i) {
        patterns.push_back(pattern_record(mesh, params, ports, static_cast<std::int32_t>(i)));
    }
    const SpMatC A = assemble_maxwell(mesh, params, bc, ports, -1).A;
    PortSolutions solutions(A);
    PatternCuts cuts(mesh, config);
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const auto x = solutions.solve(detail::port_excitation(A.rows(), bc, ports[i]));
        if (x) cuts.fill(*x, patterns[i]);
    }
    return patterns;
}

EmbeddedPattern compute_single_embedded_pattern(const Mesh& mesh, const MaxwellParams& params, const BC& bc,
                                                const std::vector<WavePort>& ports, std::int32_t active_port,
                                                const ArrayPatternConfig& config) {
    detail::check_ports(ports, static_cast<Eigen::Index>(mesh.edges.size()));
    EmbeddedPattern pattern = pattern_record(mesh, params, ports, active_port);
    const MaxwellAssembly system = assemble_maxwell(mesh, params, bc, ports, active_port);
    PortSolutions solutions(system.A);
    const auto x = solutions.solve(system.b);
    if (x) PatternCuts(mesh, config).fill(*x, pattern);
    return pattern;
}

void normalize_pattern(std::vector<FFPoint2D>& pattern) {
    double peak = 0.0;
    for (const FFPoint2D& point : pattern) peak = std::max(peak, point.magnitude);
    if (!(peak > 1e-20)) return;
    for (FFPoint2D& point : pattern) point.magnitude /= peak;
}

}  // namespace korvane
