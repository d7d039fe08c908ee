/*
 * Prepares and evaluates the far-field sum of edge current elements. edge_radiators turns the mesh
 * edges into midpoint and unit-tangent arrays once. radiated_sums splits the complex edge values
 * into real and imaginary arrays and passes them, with packed direction triples, to a vectorised
 * kernel chosen by instruction set. cut_directions builds the directions of two planar cuts,
 * pattern_sample turns a sum back into a pattern sample, and compute_pattern_point chains these
 * steps for a single direction.
 */
#include "edge_radiation.hpp"

#include "simd/edge_sum.hpp"

#include "detail.hpp"

#include <algorithm>
#include <cmath>

namespace korvane::detail {
namespace {

// The edge values as structure of arrays.
struct SplitValues {
    std::vector<double> re, im;
};

// Copies the first count values; callers pass a count no larger than x.size().
SplitValues split(const VecC& x, std::size_t count) {
    SplitValues values;
    values.re.resize(count);
    values.im.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        values.re[i] = x[static_cast<Eigen::Index>(i)].real();
        values.im[i] = x[static_cast<Eigen::Index>(i)].imag();
    }
    return values;
}

}  // namespace

EdgeRadiators edge_radiators(const Mesh& mesh, std::size_t count) {
    // Whatever count is requested, reading never goes past the mesh's edge list.
    count = std::min(count, mesh.edges.size());
    EdgeRadiators radiators;
    for (std::vector<double>* component :
         {&radiators.mx, &radiators.my, &radiators.mz, &radiators.tx, &radiators.ty, &radiators.tz}) {
        component->resize(count);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Eigen::Vector3d& p0 = checked_node(mesh, mesh.edges[i].n0).xyz;
        const Eigen::Vector3d& p1 = checked_node(mesh, mesh.edges[i].n1).xyz;
        const Eigen::Vector3d m = (p0 + p1) * 0.5;
        const double length = (p1 - p0).norm();
        // A zero-length edge gets a zero tangent, so its term vanishes instead of dividing by
        // zero.
        const Eigen::Vector3d t = length > 0.0 ? Eigen::Vector3d((p1 - p0) / length) : Eigen::Vector3d::Zero();
        radiators.mx[i] = m.x();
        radiators.my[i] = m.y();
        radiators.mz[i] = m.z();
        radiators.tx[i] = t.x();
        radiators.ty[i] = t.y();
        radiators.tz[i] = t.z();
    }
    return radiators;
}

void radiated_sums(VectorIsa isa, const EdgeRadiators& radiators, const VecC& x,
                   const std::vector<Eigen::Vector3d>& directions, double k0, std::vector<std::complex<double>>& sums) {
    // Edges beyond either the radiator arrays or x are ignored, so a shorter solution radiates
    // only from its own edges.
    const std::size_t count = std::min(radiators.mx.size(), static_cast<std::size_t>(x.size()));
    const SplitValues values = split(x, count);
    const simd::EdgeSources edges{radiators.mx.data(), radiators.my.data(), radiators.mz.data(),
                                  radiators.tx.data(), radiators.ty.data(), radiators.tz.data(),
                                  values.re.data(),    values.im.data(),    static_cast<std::ptrdiff_t>(count)};
    sums.resize(directions.size());
    // The kernel reads the directions as one flat array of doubles, x, y and z per direction.
    static_assert(sizeof(Eigen::Vector3d) == 3 * sizeof(double), "directions are packed triples");
    call_variant(isa, [&](auto variant) {
        // An empty direction list passes a null pointer with count 0 instead of calling front() on
        // an empty vector.
        simd::edge_sums<decltype(variant)::value>(edges, directions.empty() ? nullptr : directions.front().data(),
                                                  static_cast<std::ptrdiff_t>(directions.size()), k0, sums.data());
    });
}

std::vector<Eigen::Vector3d> cut_directions(const ArrayPatternConfig& config) {
    std::vector<Eigen::Vector3d> directions;
    // There are two directions per theta: all E-plane ones first, then all H-plane ones, so a
    // caller finds theta k at sums k and n + k.
    directions.reserve(2 * config.theta_rad.size());
    for (const double phi : {config.phi_e_plane, config.phi_h_plane}) {
        for (const double theta : config.theta_rad) directions.push_back(unit_direction(theta, phi));
    }
    return directions;
}

FFPoint2D pattern_sample(double theta, std::complex<double> sum) {
    // The phase comes from atan2 in radians, in the range (−π, π].
    return {theta, std::abs(sum), std::atan2(sum.imag(), sum.real())};
}

}  // namespace korvane::detail

namespace korvane {

FFPoint2D compute_pattern_point(const VecC& x, const Mesh& mesh, double theta, double phi, double k0) {
    const detail::EdgeRadiators radiators = detail::edge_radiators(mesh, static_cast<std::size_t>(x.size()));
    std::vector<std::complex<double>> sums;
    detail::radiated_sums(radiators, x, {detail::unit_direction(theta, phi)}, k0, sums);
    return detail::pattern_sample(theta, sums.front());
}

}  // namespace korvane
