/*
 * Derives coupling figures from the off-diagonal entries of a square scattering matrix. It gives
 * every ordered pair with an optional port separation, the mean pair coupling in dB per distance
 * bin, the nearest ports of each port, and summary statistics. Entries are turned into a dB
 * magnitude and a phase in degrees, and separations come from a position list indexed like the
 * matrix rows. Every entry point first requires S to be square, and the distance-based ones also
 * require one position per row.
 */
#include "korvane/coupling_analysis.hpp"

#include "korvane/network.hpp"

#include "detail.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <utility>

namespace korvane {

namespace {

using Positions = std::vector<Eigen::Vector3d>;
// A separation and the port at that distance.
using Neighbour = std::pair<double, Eigen::Index>;

void require_positions(const MatC& S, const Positions& positions) {
    if (static_cast<Eigen::Index>(positions.size()) != S.rows()) {
        throw std::runtime_error("Position count must match S-matrix dimension");
    }
}

// Euclidean distance between ports i and j; callers keep both indices below positions.size().
double separation(const Positions& positions, Eigen::Index i, Eigen::Index j) {
    return (positions[static_cast<std::size_t>(i)] - positions[static_cast<std::size_t>(j)]).norm();
}

// Record for entry S(i, j), with i the row and j the column, its modulus in dB, its phase and the
// given distance.
CouplingCoefficient coefficient(const MatC& S, Eigen::Index i, Eigen::Index j, double distance) {
    const std::complex<double> s = S(i, j);
    return {static_cast<std::int32_t>(i), static_cast<std::int32_t>(j), s, to_db(std::abs(s)),
            detail::phase_degrees(s), distance};
}

// Ascending distance, equal distances by lower port. A NaN distance (a
// position with a NaN coordinate) comes after every number, which keeps the
// order strict for sorting.
bool nearer(const Neighbour& a, const Neighbour& b) {
    const bool a_unknown = std::isnan(a.first);
    const bool b_unknown = std::isnan(b.first);
    // When exactly one distance is NaN, a is nearer only if b is the NaN one.
    if (a_unknown != b_unknown) return b_unknown;
    if (!a_unknown && a.first != b.first) return a.first < b.first;
    return a.second < b.second;
}

// Distance bin of a separation, false for a separation that has none (NaN
// or infinite positions).
bool distance_bin(double distance, double d_min, double width, std::int32_t& bin) {
    const double quotient = (distance - d_min) / width;
    // The negated test also rejects NaN. 2147483648 is 2^31, so only quotients that fit an int32
    // after truncation pass. For example, d_min 1, width 0.5 and distance 2.3 give quotient 2.6,
    // which is bin 2.
    if (!(quotient >= 0.0 && quotient < 2147483648.0)) return false;
    bin = static_cast<std::int32_t>(quotient);
    return true;
}

}  // namespace

std::vector<CouplingCoefficient> extract_all_couplings(const MatC& S, const Positions& positions) {
    detail::require_square(S);
    const Eigen::Index n = S.rows();
    // Positions are optional here: a list of the wrong length gives distance 0 for every pair
    // instead of an error.
    const bool located = static_cast<Eigen::Index>(positions.size()) == n;
    std::vector<CouplingCoefficient> couplings;
    // There are n·(n−1) ordered pairs, row by row with the diagonal skipped; n of 0 or 1 gives an
    // empty list.
    if (n > 1) couplings.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(n - 1));
    for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index j = 0; j < n; ++j) {
            if (i != j) couplings.push_back(coefficient(S, i, j, located ? separation(positions, i, j) : 0.0));
        }
    }
    return couplings;
}

std::map<std::int32_t, double> coupling_vs_separation(const MatC& S, const Positions& positions) {
    detail::require_square(S);
    require_positions(S, positions);
    std::map<std::int32_t, double> mean_by_bin;
    const Eigen::Index n = S.rows();
    double d_min = std::numeric_limits<double>::max();
    double d_max = 0.0;
    for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index j = i + 1; j < n; ++j) {
            const double d = separation(positions, i, j);
            if (d < d_min) d_min = d;
            if (d > d_max) d_max = d;
        }
    }
    // One element, or all at one point.
    if (d_max < 1e-12) return mean_by_bin;
    // Ten bins span the observed range; for example, separations from 1 to 3 give width 0.2. The
    // largest separation has a quotient of about 10, so bin 10 can occur beside bins 0 to 9.
    double width = (d_max - d_min) / 10.0;
    // All separations equal: every pair in bin 0.
    if (width < 1e-12) width = d_max / 10.0;

    // Sum and count of the pair couplings of each bin.
    std::map<std::int32_t, std::pair<double, std::int64_t>> bins;
    for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index j = i + 1; j < n; ++j) {
            std::int32_t bin = 0;
            // A pair whose separation has no bin (NaN or infinite) is left out of every mean.
            if (!distance_bin(separation(positions, i, j), d_min, width, bin)) continue;
            auto& [sum, count] = bins[bin];
            // Both directions of the pair are averaged in dB, so a non-reciprocal S counts as the
            // mean of S(i,j) and S(j,i).
            sum += (to_db(std::abs(S(i, j))) + to_db(std::abs(S(j, i)))) * 0.5;
            ++count;
        }
    }
    for (const auto& [bin, total] : bins) {
        // Each bin present was counted at least once, so the division is defined. bins is ordered
        // by key, so every insertion lands at the end of mean_by_bin.
        mean_by_bin.emplace_hint(mean_by_bin.end(), bin, total.first / static_cast<double>(total.second));
    }
    return mean_by_bin;
}

std::vector<CouplingCoefficient> extract_nearest_neighbor_coupling(const MatC& S, const Positions& positions,
                                                                   std::int32_t max_neighbors) {
    detail::require_square(S);
    require_positions(S, positions);
    const Eigen::Index n = S.rows();
    // The request is clamped to the range 0 to n−1; for example, 5 neighbours with 4 ports gives
    // 3, and a negative request gives none.
    const Eigen::Index kept = std::clamp<Eigen::Index>(max_neighbors, 0, std::max<Eigen::Index>(n - 1, 0));
    std::vector<CouplingCoefficient> couplings;
    couplings.reserve(static_cast<std::size_t>(n * kept));
    std::vector<Neighbour> others;
    others.reserve(static_cast<std::size_t>(std::max<Eigen::Index>(n - 1, 0)));
    for (Eigen::Index i = 0; i < n; ++i) {
        others.clear();
        for (Eigen::Index j = 0; j < n; ++j) {
            if (j != i) others.emplace_back(separation(positions, i, j), j);
        }
        // Only the first `kept` entries are ordered by nearer, so ties go to the lower port and
        // NaN distances come last.
        std::partial_sort(others.begin(), others.begin() + kept, others.end(), nearer);
        for (Eigen::Index k = 0; k < kept; ++k) {
            const auto& [distance, j] = others[static_cast<std::size_t>(k)];
            couplings.push_back(coefficient(S, i, j, distance));
        }
    }
    return couplings;
}

CouplingStats compute_coupling_stats(const MatC& S) {
    detail::require_square(S);
    CouplingStats stats;
    // Both start at opposite infinities so the first off-diagonal entry sets them. For n ≤ 1 they
    // stay infinite, and the indices, mean and deviation keep their default values.
    stats.max_coupling_db = -std::numeric_limits<double>::infinity();
    stats.min_coupling_db = std::numeric_limits<double>::infinity();
    double sum = 0.0;
    double sum_of_squares = 0.0;
    std::int64_t count = 0;
    for (Eigen::Index i = 0; i < S.rows(); ++i) {
        for (Eigen::Index j = 0; j < S.cols(); ++j) {
            if (i == j) continue;
            const double db = to_db(std::abs(S(i, j)));
            // Only a strictly larger value moves the maximum: the first one wins.
            if (db > stats.max_coupling_db) {
                stats.max_coupling_db = db;
                stats.max_coupling_i = static_cast<std::int32_t>(i);
                stats.max_coupling_j = static_cast<std::int32_t>(j);
            }
            if (db < stats.min_coupling_db) stats.min_coupling_db = db;
            sum += db;
            sum_of_squares += db * db;
            ++count;
        }
    }
    if (count == 0) return stats;
    stats.mean_coupling_db = sum / static_cast<double>(count);
    // Variance comes from the running sums as E[x²] − E[x]². Rounding can make it slightly
    // negative, hence the clamp at zero below.
    const double variance = sum_of_squares / static_cast<double>(count) - stats.mean_coupling_db * stats.mean_coupling_db;
    stats.std_coupling_db = std::sqrt(std::max(variance, 0.0));
    return stats;
}

}  // namespace korvane
