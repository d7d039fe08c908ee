// TE and TM eigenmodes of a triangulated waveguide cross-section: linear
// nodal elements for the scalar potential u (Hz for TE, Ez for TM), which
// solves -lap u = kc^2 u with natural (TE) or Dirichlet (TM) walls.
#include "korvane/constants.hpp"
#include "korvane/port_modes.hpp"

#include "detail.hpp"
#include "generalized_eigen.hpp"
#include "linear_triangle.hpp"

#include <Eigen/SparseCore>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace korvane {
namespace {

using Complex = std::complex<double>;

// Eigenvalues below either bound belong to the constant (TE) null space.
constexpr double kMinEigenvalue = 1e-12;
constexpr double kMinRelativeEigenvalue = 1e-8;

struct CrossSectionTriangle {
    std::array<std::int32_t, 3> nodes{};  // positions in mesh.nodes
    detail::LinearTriangle shape;
};

std::vector<CrossSectionTriangle> cross_section_triangles(const Mesh& mesh) {
    std::vector<CrossSectionTriangle> triangles;
    triangles.reserve(mesh.tris.size());
    for (const Element& tri : mesh.tris) {
        CrossSectionTriangle t;
        for (int k = 0; k < 3; ++k) t.nodes[k] = detail::checked_node_position(mesh, tri.conn[k]);
        const auto xy = [&](int k) -> Eigen::Vector2d { return mesh.nodes[t.nodes[k]].xyz.head<2>(); };
        t.shape = detail::linear_triangle(xy(0), xy(1), xy(2));
        triangles.push_back(t);
    }
    return triangles;
}

// Nodes that TM holds at zero: both ends of every boundary line (phys 1).
std::vector<char> held_nodes(const Mesh& mesh, ModePolarization pol) {
    std::vector<char> held(mesh.nodes.size(), 0);
    if (pol != ModePolarization::TM) return held;
    for (const LineElement& line : mesh.lines) {
        if (line.phys != 1) continue;
        held[detail::checked_node_position(mesh, line.n0)] = 1;
        held[detail::checked_node_position(mesh, line.n1)] = 1;
    }
    return held;
}

// Unknown number of every node in node order, -1 for held nodes and for
// nodes that no triangle uses (they take no part in the cross-section).
std::vector<std::int32_t> number_free_nodes(const std::vector<char>& held,
                                            const std::vector<CrossSectionTriangle>& triangles, std::int32_t& count) {
    std::vector<char> used(held.size(), 0);
    for (const CrossSectionTriangle& t : triangles)
        for (std::int32_t node : t.nodes) used[node] = 1;
    std::vector<std::int32_t> number(held.size(), -1);
    count = 0;
    for (std::size_t i = 0; i < number.size(); ++i)
        if (used[i] && !held[i]) number[i] = count++;
    return number;
}

enum class Matrix { Stiffness, Mass };

// Dense n x n stiffness (int grad u . grad v) or mass (int u v) matrix over
// the free nodes, built sparse from the element matrices.
Eigen::MatrixXd assemble(const std::vector<CrossSectionTriangle>& triangles, const std::vector<std::int32_t>& number,
                         std::int32_t n, Matrix which) {
    std::vector<Eigen::Triplet<double>> entries;
    entries.reserve(9 * triangles.size());
    for (const CrossSectionTriangle& t : triangles) {
        const double area = t.shape.area();
        for (int a = 0; a < 3; ++a) {
            const std::int32_t row = number[t.nodes[a]];
            if (row < 0) continue;
            for (int b = 0; b < 3; ++b) {
                const std::int32_t col = number[t.nodes[b]];
                if (col < 0) continue;
                entries.emplace_back(row, col,
                                     which == Matrix::Stiffness ? area * t.shape.grad.row(a).dot(t.shape.grad.row(b))
                                                                : area / 12.0 * (a == b ? 2.0 : 1.0));
            }
        }
    }
    Eigen::SparseMatrix<double> sparse(n, n);
    sparse.setFromTriplets(entries.begin(), entries.end());
    return Eigen::MatrixXd(sparse);
}

// Power P = 1/2 int E x conj(H) . z of the transverse fields derived from u.
Complex modal_power(const std::vector<CrossSectionTriangle>& triangles, const PortMode& mode) {
    const Complex j(0.0, 1.0);
    const double kc_sq = mode.kc * mode.kc;
    Complex power = 0.0;
    for (const CrossSectionTriangle& t : triangles) {
        const Eigen::Vector3cd u(mode.field[t.nodes[0]], mode.field[t.nodes[1]], mode.field[t.nodes[2]]);
        const Eigen::Vector2cd grad_u = t.shape.gradient_of(u);
        const Eigen::Vector2cd rotated(-grad_u.y(), grad_u.x());  // z x grad u
        Eigen::Vector2cd E, H;
        if (mode.pol == ModePolarization::TE) {
            E = (j * mode.omega * mode.mu / kc_sq) * rotated;
            H = (mode.beta / kc_sq) * grad_u;
        } else {
            E = -(mode.beta / kc_sq) * grad_u;
            H = (1.0 / (j * mode.omega * mode.mu)) * rotated;
        }
        power += (t.shape.area() / 2.0) * (E.x() * std::conj(H.y()) - E.y() * std::conj(H.x()));
    }
    return power;
}

// Scales the field to unit power (|P| when Re P is not positive, as for a
// lossless medium, where P is imaginary); false when it carries none.
bool normalise_power(const std::vector<CrossSectionTriangle>& triangles, PortMode& mode) {
    const Complex power = modal_power(triangles, mode);
    double p = power.real();
    if (p <= 0.0) p = std::abs(power);
    if (p <= 0.0) return false;
    mode.field *= 1.0 / std::sqrt(p);
    return true;
}

struct Medium {
    double omega = 0.0;
    Complex eps{}, mu{};  // absolute
    Complex k_sq{};       // (omega sqrt(eps mu))^2
};

Medium medium_of(double omega, Complex eps_r, Complex mu_r) {
    Medium medium{omega, eps_r * kVacuumPermittivity, mu_r * kVacuumPermeability};
    const Complex k = omega * std::sqrt(medium.eps * medium.mu);
    medium.k_sq = k * k;
    return medium;
}

// The mode of the eigenpair (lambda = kc^2, vector over the free nodes),
// with its field spread over every mesh node (0 where no unknown lives).
PortMode make_mode(ModePolarization pol, const Medium& medium, double lambda,
                   const Eigen::VectorXd& vector, const std::vector<std::int32_t>& number) {
    PortMode mode;
    mode.pol = pol;
    mode.kc = std::sqrt(lambda);
    mode.fc = mode.kc * kSpeedOfLight / (2.0 * kPi);
    mode.omega = medium.omega;
    mode.eps = medium.eps;
    mode.mu = medium.mu;
    // Principal root: an evanescent mode of a lossless medium gets beta = +j|beta|.
    mode.beta = std::sqrt(medium.k_sq - lambda);
    if (mode.beta != 0.0)
        mode.Z0 = pol == ModePolarization::TE ? medium.omega * medium.mu / mode.beta
                                              : mode.beta / (medium.omega * medium.eps);
    mode.field = VecC::Zero(static_cast<Eigen::Index>(number.size()));
    for (std::size_t node = 0; node < number.size(); ++node)
        if (number[node] >= 0) mode.field[node] = vector[number[node]];
    return mode;
}

}  // namespace

std::vector<PortMode> solve_port_eigens(const Mesh& mesh, std::int32_t num_modes, double omega, Complex eps_r,
                                        Complex mu_r, ModePolarization pol) {
    detail::check_angular_frequency(omega);
    if (mesh.tris.empty()) throw std::runtime_error("Port eigensolver requires a 2D mesh.");
    if (omega == 0.0) throw std::runtime_error("Port eigensolver requires non-zero frequency.");

    const std::vector<char> held = held_nodes(mesh, pol);
    const std::vector<CrossSectionTriangle> triangles = cross_section_triangles(mesh);
    std::int32_t n = 0;
    const std::vector<std::int32_t> number = number_free_nodes(held, triangles, n);

    std::vector<PortMode> modes;
    if (n > 0) {
        detail::GeneralizedEigenpairs pairs;
        if (!detail::solve_generalized_symmetric(assemble(triangles, number, n, Matrix::Stiffness),
                                                 assemble(triangles, number, n, Matrix::Mass), pairs))
            throw std::runtime_error("Eigenvalue computation failed.");
        const Eigen::VectorXd& lambdas = pairs.standard.eigenvalues();

        double largest = 0.0;
        for (double lambda : lambdas)
            if (std::isfinite(lambda)) largest = std::max(largest, lambda);
        const Medium medium = medium_of(omega, eps_r, mu_r);
        for (Eigen::Index i = 0; i < lambdas.size(); ++i) {
            const double lambda = lambdas[i];
            if (!std::isfinite(lambda) || lambda < kMinEigenvalue || lambda < kMinRelativeEigenvalue * largest)
                continue;
            PortMode mode = make_mode(pol, medium, lambda, detail::generalized_eigenvector(pairs, i), number);
            if (!normalise_power(triangles, mode)) continue;
            modes.push_back(std::move(mode));
            if (static_cast<std::int64_t>(modes.size()) >= num_modes) break;
        }
    }
    std::stable_sort(modes.begin(), modes.end(),
                     [](const PortMode& x, const PortMode& y) { return x.fc < y.fc; });
    if (num_modes < 0) throw std::length_error("vector");
    if (modes.size() > static_cast<std::size_t>(num_modes)) modes.resize(static_cast<std::size_t>(num_modes));
    return modes;
}

}  // namespace korvane
