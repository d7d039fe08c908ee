#pragma once
// The far-field transformation with a chosen variant of its kernel.

#include "vector_isa.hpp"

#include "korvane/far_field.hpp"

#include <Eigen/Core>

#include <vector>

namespace korvane::detail {

// stratton_chu_3d with the kernel variant `isa`, which the CPU must execute;
// the variants differ only by rounding.
FFPattern3D stratton_chu_3d(VectorIsa isa, const std::vector<Eigen::Vector3d>& r,
                            const std::vector<Eigen::Vector3d>& n, const std::vector<Eigen::Vector3cd>& E,
                            const std::vector<Eigen::Vector3cd>& H, const std::vector<double>& area,
                            const std::vector<double>& theta_rad, const std::vector<double>& phi_rad, double k0);

}  // namespace korvane::detail
