// Region lookups of the material values of a Maxwell solve.
#include "korvane/params.hpp"

namespace korvane {
namespace {

using cd = std::complex<double>;

cd region_or_global(const std::unordered_map<std::int32_t, cd>& regions, std::int32_t tag, cd global) {
    const auto it = regions.find(tag);
    return it != regions.end() ? it->second : global;
}

// The region's model, or null when it has none (a stored null counts as none).
const materials::DispersiveMaterial* model_of(const std::unordered_map<std::int32_t, MaterialModel>& models,
                                              std::int32_t tag) {
    const auto it = models.find(tag);
    return it != models.end() ? it->second.get() : nullptr;
}

}  // namespace

cd MaxwellParams::get_eps_r(std::int32_t tag) const { return region_or_global(eps_r_regions, tag, eps_r); }

cd MaxwellParams::get_eps_r(std::int32_t tag, double omega) const {
    const auto* model = model_of(eps_models, tag);
    return model ? model->eval_eps(omega) : get_eps_r(tag);
}

cd MaxwellParams::get_mu_r(std::int32_t tag) const { return region_or_global(mu_r_regions, tag, mu_r); }

// A permeability model answers through eval_mu: 1 for every model of this library.
cd MaxwellParams::get_mu_r(std::int32_t tag, double omega) const {
    const auto* model = model_of(mu_models, tag);
    return model ? model->eval_mu(omega) : get_mu_r(tag);
}

}  // namespace korvane
