#pragma once
// The mass matrix of the first-order edge functions N = λa ∇λb − λb ∇λa of a
// triangle or a tetrahedron, exact for linear λ.

#include <Eigen/Core>

#include <array>
#include <cstddef>

namespace korvane::detail {

// M(i, j) = ∫ N_i · N_j for the local edges (a, b) of `edges`, from the
// barycentric gradients and integral(k, l) = ∫ λk λl over the element.
template <int Edges, std::size_t Vertices, class Integral>
Eigen::Matrix<double, Edges, Edges> edge_mass_matrix(const std::array<Eigen::Vector3d, Vertices>& grad,
                                                     const int (&edges)[Edges][2], const Integral& integral) {
    constexpr int n = static_cast<int>(Vertices);
    Eigen::Matrix<double, n, n> dots;
    for (int k = 0; k < n; ++k)
        for (int l = k; l < n; ++l) dots(k, l) = dots(l, k) = grad[k].dot(grad[l]);
    Eigen::Matrix<double, Edges, Edges> mass;
    for (int i = 0; i < Edges; ++i) {
        const auto [a, b] = edges[i];
        for (int j = i; j < Edges; ++j) {
            const auto [c, d] = edges[j];
            mass(i, j) = mass(j, i) = dots(b, d) * integral(a, c) - dots(b, c) * integral(a, d) -
                                      dots(a, d) * integral(b, c) + dots(a, c) * integral(b, d);
        }
    }
    return mass;
}

}  // namespace korvane::detail
