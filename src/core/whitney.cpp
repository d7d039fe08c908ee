// First-order edge element matrices of a tetrahedron.
#include "korvane/whitney.hpp"

#include "core/edge_mass.hpp"

#include <cmath>
#include <stdexcept>

namespace korvane {
namespace {

using Eigen::Vector3d;

// The four barycentric gradients and the volume of one element, computed once.
struct ElementGeometry {
    std::array<Vector3d, 4> grad;
    double volume = 0.0;
};

ElementGeometry element_geometry(const TetVertices& p) {
    const Vector3d e1 = p[0] - p[3];
    const Vector3d e2 = p[1] - p[3];
    const Vector3d e3 = p[2] - p[3];
    const Vector3d c23 = e2.cross(e3);
    // Signed: the gradients come out right for either vertex orientation.
    const double det = e1.dot(c23);
    ElementGeometry g;
    g.grad[0] = c23 / det;
    g.grad[1] = e3.cross(e1) / det;
    g.grad[2] = e1.cross(e2) / det;
    g.grad[3] = -(g.grad[0] + g.grad[1] + g.grad[2]);
    g.volume = std::abs(det) / 6.0;
    return g;
}

WhitneyCurls edge_curls(const ElementGeometry& g) {
    WhitneyCurls curls;
    for (int i = 0; i < 6; ++i) {
        const auto [a, b] = kTetEdges[i];
        curls.row(i) = 2.0 * g.grad[a].cross(g.grad[b]).transpose();
    }
    return curls;
}

WhitneyMatrix curl_curl_matrix(const ElementGeometry& g) {
    const WhitneyCurls curls = edge_curls(g);
    // One product per pair, mirrored: exactly symmetric, so that assembled
    // systems are too and take the symmetric factorisation.
    WhitneyMatrix curl_curl;
    for (int i = 0; i < 6; ++i)
        for (int j = i; j < 6; ++j) curl_curl(i, j) = curl_curl(j, i) = g.volume * curls.row(i).dot(curls.row(j));
    return curl_curl;
}

WhitneyMatrix mass_matrix(const ElementGeometry& g) {
    // ∫ λk λl dV = V/10 for k = l, V/20 otherwise (exact for linear λ).
    return detail::edge_mass_matrix(g.grad, kTetEdges,
                                    [&](int k, int l) { return g.volume * (k == l ? 0.1 : 0.05); });
}

// λk = ∇λk · (x − p3) for k < 3, λ3 = 1 − λ0 − λ1 − λ2.
Eigen::Vector4d barycentric(const ElementGeometry& g, const TetVertices& verts, const Vector3d& x) {
    const Vector3d r = x - verts[3];
    const double l0 = g.grad[0].dot(r);
    const double l1 = g.grad[1].dot(r);
    const double l2 = g.grad[2].dot(r);
    return {l0, l1, l2, 1.0 - l0 - l1 - l2};
}

}  // namespace

Eigen::Vector4d compute_barycentric(const TetVertices& verts, const Eigen::Vector3d& x) {
    return barycentric(element_geometry(verts), verts, x);
}

Eigen::Vector3d compute_grad_lambda(const TetVertices& verts, int i) {
    if (i < 0 || i > 3) throw std::out_of_range("compute_grad_lambda: local vertex index must be 0 to 3");
    return element_geometry(verts).grad[i];
}

WhitneyBasis whitney_edge_basis(const TetVertices& verts, const Eigen::Vector3d& x) {
    const ElementGeometry g = element_geometry(verts);
    const Eigen::Vector4d lambda = barycentric(g, verts, x);
    WhitneyBasis basis;
    for (int i = 0; i < 6; ++i) {
        const auto [a, b] = kTetEdges[i];
        basis.row(i) = (lambda[a] * g.grad[b] - lambda[b] * g.grad[a]).transpose();
    }
    return basis;
}

WhitneyCurls whitney_edge_curls(const TetVertices& verts) { return edge_curls(element_geometry(verts)); }

WhitneyMatrix whitney_curl_curl_matrix(const TetVertices& verts) { return curl_curl_matrix(element_geometry(verts)); }

WhitneyMatrix whitney_mass_matrix(const TetVertices& verts) { return mass_matrix(element_geometry(verts)); }

WhitneyMatrices whitney_element_matrices(const TetVertices& verts) {
    const ElementGeometry g = element_geometry(verts);
    return {curl_curl_matrix(g), mass_matrix(g), g.volume};
}

}  // namespace korvane
