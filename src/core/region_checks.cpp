/*
 * Validates the per-region material settings of a Maxwell solve against the volume tags of the
 * tetrahedra, and warns about region entries that name no such tag. check_region_values throws on
 * the first unphysical value it meets. The warnings walk each map's keys in ascending order and
 * look them up in `tags`, which must be ascending.
 */
#include "core/region_checks.hpp"

#include "detail.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>
#include <string>

namespace korvane::detail {
namespace {

using Complex = std::complex<double>;

bool is_finite(Complex z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

// Whether a region's value comes from its model or its region entry rather
// than from the global value (a stored null model counts as none).
bool has_own_value(const std::unordered_map<std::int32_t, Complex>& regions,
                   const std::unordered_map<std::int32_t, MaterialModel>& models, std::int32_t tag) {
    // A stored null model counts as none, so the value's origin then rests on the region entry
    // alone.
    const auto model = models.find(tag);
    return (model != models.end() && model->second) || regions.count(tag) != 0;
}

// Names the region only when the value is its own. For example, "mu_r of region 5 must be finite
// and non-zero" for an own value, but "mu_r must be …" when the global value is at fault.
[[noreturn]] void refuse(const char* quantity, bool own, std::int32_t tag, const char* requirement) {
    const std::string subject = own ? std::string(quantity) + " of region " + std::to_string(tag) : quantity;
    throw std::invalid_argument(subject + " must be " + requirement);
}

// A uniform PML region is listed in pml_regions without a per-region spec. The pml_sigma check at
// the top of check_region_values applies only to these.
bool in_uniform_pml(const MaxwellParams& params, std::int32_t tag) {
    return params.pml_regions.count(tag) != 0 && params.pml_region_specs.count(tag) == 0;
}

// The two key_of overloads let sorted_keys take both sets, whose elements are tags, and maps,
// whose key is entry.first.
std::int32_t key_of(std::int32_t tag) { return tag; }

template <class Entry>
std::int32_t key_of(const Entry& entry) {
    return entry.first;
}

// The keys of a map or set, ascending.
template <class Keyed>
std::vector<std::int32_t> sorted_keys(const Keyed& keyed) {
    std::vector<std::int32_t> keys;
    keys.reserve(keyed.size());
    for (const auto& entry : keyed) keys.push_back(key_of(entry));
    // Sorting makes the warnings come out in ascending key order whatever the container's
    // iteration order.
    std::sort(keys.begin(), keys.end());
    return keys;
}

template <class Keyed>
void warn_about_unused_keys(const char* name, const Keyed& keyed, const std::vector<std::int32_t>& tags,
                            const std::string& listed) {
    for (const std::int32_t key : sorted_keys(keyed)) {
        // binary_search needs `tags` ascending, as distinct_tags provides.
        if (std::binary_search(tags.begin(), tags.end(), key)) continue;
        warn(std::string(name) + " tag " + std::to_string(key) + " is carried by no tetrahedron; volume tags: " +
             listed);
    }
}

}  // namespace

void check_region_values(const MaxwellParams& params, const std::vector<std::int32_t>& tags) {
    // A NaN pml_sigma fails isfinite and is refused. The check is skipped at omega 0 or when no
    // listed tag is a uniform PML region.
    if (params.omega != 0.0 && !(std::isfinite(params.pml_sigma) && params.pml_sigma >= 0.0) &&
        std::any_of(tags.begin(), tags.end(), [&](std::int32_t tag) { return in_uniform_pml(params, tag); })) {
        throw std::invalid_argument("pml_sigma must be finite and non-negative");
    }
    // Each tag is checked for eps_r and then mu_r, and the first failure throws, so later bad tags
    // go unreported.
    for (const std::int32_t tag : tags) {
        if (!is_finite(params.get_eps_r(tag, params.omega))) {
            refuse("eps_r", has_own_value(params.eps_r_regions, params.eps_models, tag), tag, "finite");
        }
        const Complex mu = params.get_mu_r(tag, params.omega);
        if (!is_finite(mu) || mu == 0.0) {
            refuse("mu_r", has_own_value(params.mu_r_regions, params.mu_models, tag), tag, "finite and non-zero");
        }
    }
}

void warn_about_unused_region_keys(const MaxwellParams& params, const std::vector<std::int32_t>& tags) {
    // The tag list is formatted once and shared by all six warnings.
    const std::string listed = tags.empty() ? "(none)" : comma_separated(tags);
    warn_about_unused_keys("eps_r_regions", params.eps_r_regions, tags, listed);
    warn_about_unused_keys("mu_r_regions", params.mu_r_regions, tags, listed);
    warn_about_unused_keys("eps_models", params.eps_models, tags, listed);
    warn_about_unused_keys("mu_models", params.mu_models, tags, listed);
    warn_about_unused_keys("pml_regions", params.pml_regions, tags, listed);
    warn_about_unused_keys("pml_region_specs", params.pml_region_specs, tags, listed);
}

}  // namespace korvane::detail
