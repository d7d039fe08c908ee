#pragma once
// Linear (P1) basis functions on a triangle in the x-y plane.

#include <Eigen/Core>

#include <cmath>

namespace korvane::detail {

// Constant basis gradients of a triangle: row k is grad of the function that
// is 1 at vertex k. twice_signed_area is positive for counter-clockwise
// vertices.
struct LinearTriangle {
    double twice_signed_area = 0.0;
    Eigen::Matrix<double, 3, 2> grad = Eigen::Matrix<double, 3, 2>::Zero();

    double area() const { return std::abs(twice_signed_area) / 2.0; }
    // Gradient of the interpolant with vertex values u.
    template <class Values>
    Eigen::Matrix<typename Values::Scalar, 2, 1> gradient_of(const Values& u) const {
        return grad.transpose().template cast<typename Values::Scalar>() * u;
    }
};

inline LinearTriangle linear_triangle(const Eigen::Vector2d& p0, const Eigen::Vector2d& p1,
                                      const Eigen::Vector2d& p2) {
    const Eigen::Vector2d p[3] = {p0, p1, p2};
    LinearTriangle t;
    t.twice_signed_area = (p1.x() * p2.y() - p1.y() * p2.x()) + (p2.x() * p0.y() - p2.y() * p0.x()) +
                          (p0.x() * p1.y() - p0.y() * p1.x());
    for (int k = 0; k < 3; ++k) {
        const Eigen::Vector2d& next = p[(k + 1) % 3];
        const Eigen::Vector2d& after = p[(k + 2) % 3];
        t.grad(k, 0) = (next.y() - after.y()) / t.twice_signed_area;
        t.grad(k, 1) = (after.x() - next.x()) / t.twice_signed_area;
    }
    return t;
}

}  // namespace korvane::detail
