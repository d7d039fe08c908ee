#include "korvane/materials.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using cd = std::complex<double>;
using namespace korvane::materials;

namespace {

void expect_close(cd actual, cd expected, double rel = 1e-12) {
    EXPECT_LE(std::abs(actual - expected), rel * std::abs(expected)) << actual << " vs " << expected;
}

}  // namespace

TEST(Debye, StaticHighFrequencyAndLossPeak) {
    const DebyeMaterial water(80.1, 4.9, 9.3e-12);
    EXPECT_EQ(water.eval_eps(0.0), cd(80.1, 0.0));
    expect_close(water.eval_eps(1e22), cd(4.9, 0.0), 1e-9);
    // At ω τ = 1: eps_inf + Δ (1 − j) / 2, the loss peak, lossy under e^{+jωt}.
    expect_close(water.eval_eps(1.0 / 9.3e-12), cd(4.9 + 75.2 / 2, -75.2 / 2));
}

TEST(Lorentz, PolesAddUpAndLimitsHold) {
    EXPECT_EQ(LorentzMaterial().eval_eps(3e9), cd(1.0, 0.0));
    EXPECT_EQ(LorentzMaterial(2.5).eval_eps(0.0), cd(2.5, 0.0));
    LorentzMaterial m(2.0);
    const double w0 = 2e10, gamma = 1e9;
    m.add_pole(5.0, w0, gamma);
    m.add_pole(1.0, 3 * w0, 0.0);
    EXPECT_EQ(m.num_poles(), 2u);
    EXPECT_EQ(m.eval_eps(0.0), cd(8.0, 0.0));
    expect_close(m.eval_eps(1e20), cd(2.0, 0.0), 1e-9);
    // At the first resonance: eps_inf − j Δ ω0 / γ plus the lossless second pole 1 / (1 − 1/9).
    expect_close(m.eval_eps(w0), cd(2.0 + 9.0 / 8.0, -5.0 * w0 / gamma));
}

TEST(Drude, ZeroFrequencyValueAndClosedForm) {
    EXPECT_EQ(DrudeMaterial(1e16, 1e14).eval_eps(0.0), cd(-1e30, 0.0));
    EXPECT_EQ(DrudeMaterial(1e16, 0.0).eval_eps(1e15), cd(-99.0, 0.0));
    const double wp = 1.37e16, g = 4.05e13, w = 3e15;
    // 1 − wp²/(w² + g²) + j wp² g / (w (w² + g²)): the imaginary part is positive as stated.
    expect_close(DrudeMaterial(wp, g).eval_eps(w),
                 cd(1.0 - wp * wp / (w * w + g * g), wp * wp * g / (w * (w * w + g * g))));
    expect_close(DrudeMaterial(wp, g).eval_eps(1e22), cd(1.0, 0.0), 1e-9);
}

TEST(DrudeLorentz, DrudePartPlusPoles) {
    DrudeLorentzMaterial gold(1.5, 1.37e16, 4.05e13);
    EXPECT_EQ(gold.eval_eps(0.0), cd(-1e30, 0.0));
    gold.add_lorentz_pole(2.0, 4e15, 1e14);
    // At zero frequency each pole contributes delta_eps on top of the fixed Drude value.
    EXPECT_EQ(gold.eval_eps(0.0), cd(-1e30 + 2.0, 0.0));
    const double w = 2e15;
    const DrudeMaterial drude(1.37e16, 4.05e13);
    LorentzMaterial lorentz(0.0);
    lorentz.add_pole(2.0, 4e15, 1e14);
    expect_close(gold.eval_eps(w), drude.eval_eps(w) + 0.5 + lorentz.eval_eps(w));
    expect_close(gold.eval_eps(1e22), cd(1.5, 0.0), 1e-9);
}

TEST(DispersiveMaterial, PermeabilityIsOneForEveryModel) {
    DrudeLorentzMaterial dl(1.0, 1e16, 1e13);
    dl.add_lorentz_pole(1.0, 1e15, 1e13);
    const DebyeMaterial debye(80.1, 4.9, 9.3e-12);
    const LorentzMaterial lorentz(3.0);
    const DrudeMaterial drude(1e16, 1e13);
    const DispersiveMaterial* models[] = {&debye, &lorentz, &drude, &dl};
    for (const DispersiveMaterial* m : models) {
        EXPECT_EQ(m->eval_mu(0.0), cd(1.0, 0.0));
        EXPECT_EQ(m->eval_mu(1e12), cd(1.0, 0.0));
    }
}
