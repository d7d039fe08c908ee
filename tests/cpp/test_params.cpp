/*
 * Tests how MaxwellParams looks up relative permittivity and permeability for a region tag.
 * Without a frequency, a region constant wins over the global value and models are ignored. With a
 * frequency, a non-null model for the tag comes first, then the region constant, then the global
 * value. Further tests check the defaults and show that material models are held by shared_ptr, so
 * one model can be shared between parameter sets and their copies.
 */
#include "korvane/params.hpp"

#include <gtest/gtest.h>

#include <complex>
#include <memory>
#include <string>

using cd = std::complex<double>;
using korvane::MaxwellParams;
using korvane::PortABCType;
using namespace korvane::materials;

namespace {

constexpr double kOmega = 2e10;

const auto kDebye = std::make_shared<DebyeMaterial>(80.1, 4.9, 9.3e-12);
// Invoked at once, so the file-scope constant is a Lorentz model that already has its one pole.
const auto kLorentz = [] {
    auto m = std::make_shared<LorentzMaterial>(2.0);
    m->add_pole(3.0, 1e10, 1e9);
    return m;
}();

// eps_r 2.2 − 0.01j and mu_r 1.5 globally; region constants, models and a stored null model.
MaxwellParams layered() {
    MaxwellParams p;
    p.eps_r = cd(2.2, -0.01);
    p.mu_r = 1.5;
    p.eps_r_regions = {{3, cd(4.0, -0.1)}, {4, 6.0}};
    // Tag 4 pairs a region constant with a stored null model, and tag 5 has a model but no
    // permittivity constant.
    p.eps_models = {{3, kDebye}, {4, nullptr}, {5, kLorentz}};
    p.mu_r_regions = {{5, 2.0}, {6, 3.0}};
    p.mu_models = {{5, kDebye}, {7, nullptr}};
    return p;
}

struct Lookup {
    const char* name;
    int tag;
    cd eps, eps_at_omega, mu, mu_at_omega;
};

const cd kEpsGlobal(2.2, -0.01);

// Each row gives the expected permittivity without and with the frequency, then the permeability
// without and with it.
const Lookup kLookups[] = {
    {"RegionConstantAndModel", 3, cd(4.0, -0.1), kDebye->eval_eps(kOmega), 1.5, 1.5},
    {"NullModelCountsAsNone", 4, 6.0, 6.0, 1.5, 1.5},
    // A permeability model answers through eval_mu, which is 1 for every model.
    {"ModelOnly", 5, kEpsGlobal, kLorentz->eval_eps(kOmega), 2.0, 1.0},
    {"MuRegionOnly", 6, kEpsGlobal, kEpsGlobal, 3.0, 3.0},
    {"NullMuModel", 7, kEpsGlobal, kEpsGlobal, 1.5, 1.5},
    {"Untagged", 8, kEpsGlobal, kEpsGlobal, 1.5, 1.5},
};

class Precedence : public testing::TestWithParam<Lookup> {};

}  // namespace

TEST_P(Precedence, ModelThenRegionThenGlobal) {
    const Lookup& c = GetParam();
    const MaxwellParams p = layered();
    EXPECT_EQ(p.get_eps_r(c.tag), c.eps);
    EXPECT_EQ(p.get_eps_r(c.tag, kOmega), c.eps_at_omega);
    EXPECT_EQ(p.get_mu_r(c.tag), c.mu);
    EXPECT_EQ(p.get_mu_r(c.tag, kOmega), c.mu_at_omega);
}

INSTANTIATE_TEST_SUITE_P(Lookups, Precedence, testing::ValuesIn(kLookups),
                         [](const testing::TestParamInfo<Lookup>& info) { return std::string(info.param.name); });

TEST(MaxwellParams, Defaults) {
    const MaxwellParams p;
    EXPECT_EQ(p.omega, 0.0);
    EXPECT_EQ(p.eps_r, cd(1.0, 0.0));
    EXPECT_EQ(p.mu_r, cd(1.0, 0.0));
    EXPECT_TRUE(p.eps_r_regions.empty() && p.mu_r_regions.empty() && p.eps_models.empty() && p.mu_models.empty());
    EXPECT_EQ(p.pml_sigma, 0.0);
    EXPECT_TRUE(p.pml_regions.empty() && p.pml_region_specs.empty());
    EXPECT_TRUE(p.pml_sigma_floor);
    EXPECT_FALSE(p.use_abc);
    EXPECT_FALSE(p.use_port_abc);
    EXPECT_EQ(p.port_abc_type, PortABCType::Beta);
    EXPECT_EQ(p.port_weight_scale, 1.0);
    EXPECT_EQ(p.port_abc_scale, 0.5);
    EXPECT_FALSE(p.use_eigenmode_excitation);
    EXPECT_EQ(p.get_eps_r(7), cd(1.0, 0.0));
    EXPECT_EQ(p.get_eps_r(7, 1e9), cd(1.0, 0.0));
    // Fixes the enumerator's underlying value as well as its name.
    EXPECT_EQ(static_cast<int>(PortABCType::ModalAdmittance), 4);
}

TEST(MaxwellParams, OneModelSharedByTwoParameterSets) {
    auto model = std::make_shared<LorentzMaterial>(1.0);
    MaxwellParams a, b;
    a.eps_models[1] = model;
    b.eps_models[1] = model;
    b.eps_models[2] = model;
    // Four owners: the local pointer and the three map entries.
    EXPECT_EQ(model.use_count(), 4);
    // A pole added afterwards is seen through every owner.
    model->add_pole(5.0, 2e10, 1e9);
    // At ω = ω0 = 2e10 the real part of the denominator vanishes, leaving 1 + 5·4e20 / (j·2e19) =
    // 1 − 100j.
    const cd expected = 1.0 + 5.0 * 4e20 / cd(4e20 - kOmega * kOmega, 1e9 * kOmega);
    EXPECT_EQ(a.get_eps_r(1, kOmega), expected);
    EXPECT_EQ(b.get_eps_r(1, kOmega), expected);
    EXPECT_EQ(b.get_eps_r(2, kOmega), expected);
    // The model outlives the owner that made it, and a copy of the parameters shares it.
    const LorentzMaterial* raw = model.get();
    // After the local is reset and a is replaced by a default, copy is the only owner left, and
    // the model still answers.
    model.reset();
    const MaxwellParams copy = a;
    a = MaxwellParams{};
    EXPECT_EQ(copy.eps_models.at(1).get(), raw);
    EXPECT_EQ(copy.get_eps_r(1, kOmega), expected);
}
