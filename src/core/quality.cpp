// Volumes, aspect ratios and the quality report of tetrahedra.
#include "korvane/quality.hpp"

#include "detail.hpp"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvane {
namespace {

// Absolute threshold (m³) below which a tetrahedron counts as degenerate.
constexpr double kDegenerateVolume = 1e-15;

// Returns the longest of the six edge lengths over the shortest, which is 1 for a regular
// tetrahedron. A shortest edge under machine epsilon, an absolute length, gives infinity.
double aspect_ratio(const std::array<Eigen::Vector3d, 4>& p) {
    const double lengths[6] = {(p[1] - p[0]).norm(), (p[2] - p[0]).norm(), (p[3] - p[0]).norm(),
                               (p[2] - p[1]).norm(), (p[3] - p[1]).norm(), (p[3] - p[2]).norm()};
    const auto [shortest, longest] = std::minmax_element(std::begin(lengths), std::end(lengths));
    if (*shortest < std::numeric_limits<double>::epsilon()) return std::numeric_limits<double>::infinity();
    return *longest / *shortest;
}

double volume(const std::array<Eigen::Vector3d, 4>& p) { return tet_volume(p[0], p[1], p[2], p[3]); }

}  // namespace

// Signed volume: the unit corner tetrahedron (origin, e1, e2, e3) gives 1/6, and swapping any two
// vertices flips the sign.
double tet_volume(const Eigen::Vector3d& p0, const Eigen::Vector3d& p1, const Eigen::Vector3d& p2,
                  const Eigen::Vector3d& p3) {
    return (p1 - p0).dot((p2 - p0).cross(p3 - p0)) / 6.0;
}

double tet_volume(const Mesh& mesh, const Element& element) { return volume(detail::tet_vertices(mesh, element)); }

double tet_aspect_ratio(const Mesh& mesh, const Element& element) {
    return aspect_ratio(detail::tet_vertices(mesh, element));
}

// min_volume starts at the largest double and keeps it when there are no tetrahedra. It stores
// signed volumes, so an inverted element makes it negative.
MeshQualityReport validate_mesh(const Mesh& mesh) {
    MeshQualityReport report;
    report.min_volume = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < mesh.tets.size(); ++i) {
        const auto p = detail::tet_vertices(mesh, mesh.tets[i]);
        const double v = volume(p);
        const double r = aspect_ratio(p);
        report.max_aspect_ratio = std::max(report.max_aspect_ratio, r);
        report.min_volume = std::min(report.min_volume, v);
        // A volume that is not a number (non-finite coordinates) counts as degenerate.
        if (!(std::abs(v) >= kDegenerateVolume)) {
            ++report.num_degenerate_tets;
            report.bad_tet_indices.push_back(static_cast<std::int32_t>(i));
        } else if (v < 0.0) {
            ++report.num_inverted_tets;
            report.bad_tet_indices.push_back(static_cast<std::int32_t>(i));
        }
    }
    return report;
}

}  // namespace korvane
