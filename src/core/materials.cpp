// Evaluation and parameter checks of the dispersive material models.
#include "korvane/materials.hpp"

#include <stdexcept>

namespace korvane::materials {
namespace {

using cd = std::complex<double>;

// Stands for the unbounded Drude permittivity at zero frequency.
constexpr double kDrudeStatic = -1e30;

void require(bool holds, const char* message) {
    if (!holds) throw std::invalid_argument(message);
}

// Σ delta_eps ω0² / ((ω0² − ω²) + j γ ω) over the poles; each pole gives delta_eps at ω = 0.
cd lorentz_sum(const std::vector<LorentzPole>& poles, double w) {
    cd sum = 0.0;
    for (const LorentzPole& p : poles) {
        const double w0_sq = p.omega0 * p.omega0;
        sum += p.delta_eps * w0_sq / cd(w0_sq - w * w, p.gamma * w);
    }
    return sum;
}

// omega_p² / (ω² + j γ ω), for ω ≠ 0.
cd drude_term(double omega_p, double gamma, double w) { return omega_p * omega_p / cd(w * w, gamma * w); }

}  // namespace

std::complex<double> DispersiveMaterial::eval_mu(double) const { return 1.0; }

// The checks fail only when their comparison holds, so a NaN passes them.
DebyeMaterial::DebyeMaterial(double eps_static, double eps_inf, double tau)
    : eps_static_(eps_static), eps_inf_(eps_inf), tau_(tau) {
    require(!(tau <= 0.0), "DebyeMaterial: tau must be positive");
}

std::complex<double> DebyeMaterial::eval_eps(double w) const {
    return eps_inf_ + (eps_static_ - eps_inf_) / cd(1.0, w * tau_);
}

void LorentzMaterial::add_pole(double delta_eps, double omega0, double gamma) {
    require(!(omega0 <= 0.0), "LorentzMaterial: omega0 must be positive");
    require(!(gamma < 0.0), "LorentzMaterial: gamma must be non-negative");
    poles_.push_back({delta_eps, omega0, gamma});
}

std::complex<double> LorentzMaterial::eval_eps(double w) const { return eps_inf_ + lorentz_sum(poles_, w); }

DrudeMaterial::DrudeMaterial(double omega_p, double gamma) : omega_p_(omega_p), gamma_(gamma) {
    require(!(omega_p <= 0.0), "DrudeMaterial: omega_p must be positive");
    require(!(gamma < 0.0), "DrudeMaterial: gamma must be non-negative");
}

std::complex<double> DrudeMaterial::eval_eps(double w) const {
    if (w == 0.0) return kDrudeStatic;
    return 1.0 - drude_term(omega_p_, gamma_, w);
}

DrudeLorentzMaterial::DrudeLorentzMaterial(double eps_inf, double omega_p, double gamma_d)
    : eps_inf_(eps_inf), omega_p_(omega_p), gamma_d_(gamma_d) {
    require(!(omega_p <= 0.0), "DrudeLorentzMaterial: omega_p must be positive");
    require(!(gamma_d < 0.0), "DrudeLorentzMaterial: gamma_d must be non-negative");
}

void DrudeLorentzMaterial::add_lorentz_pole(double delta_eps, double omega0, double gamma) {
    require(!(omega0 <= 0.0), "DrudeLorentzMaterial: omega0 must be positive");
    require(!(gamma < 0.0), "DrudeLorentzMaterial: gamma must be non-negative");
    poles_.push_back({delta_eps, omega0, gamma});
}

std::complex<double> DrudeLorentzMaterial::eval_eps(double w) const {
    const cd drude = w == 0.0 ? cd(kDrudeStatic) : eps_inf_ - drude_term(omega_p_, gamma_d_, w);
    return drude + lorentz_sum(poles_, w);
}

}  // namespace korvane::materials
