#pragma once
// Frequency-dependent (dispersive) material models. Time dependence is
// e^{+jωt}: a lossy Debye or Lorentz term has a negative imaginary part.
// Models are immutable apart from appending poles and are shared through
// std::shared_ptr, so one model can serve several regions and parameter sets.

#include <complex>
#include <cstddef>
#include <vector>

namespace korvane::materials {

// One oscillator pole: delta_eps ω0² / ((ω0² − ω²) + j γ ω).
struct LorentzPole {
    // Oscillator strength (contribution to the static permittivity).
    double delta_eps = 0.0;
    // Resonance angular frequency (rad/s).
    double omega0 = 0.0;
    // Damping (rad/s).
    double gamma = 0.0;
};

// A material model evaluated at an angular frequency; no data of its own.
class DispersiveMaterial {
public:
    virtual ~DispersiveMaterial() = default;
    // Complex relative permittivity at angular frequency omega (rad/s).
    virtual std::complex<double> eval_eps(double omega) const = 0;
    // Complex relative permeability at omega (rad/s); 1 for non-magnetic models.
    virtual std::complex<double> eval_mu(double omega) const;

protected:
    DispersiveMaterial() = default;
    DispersiveMaterial(const DispersiveMaterial&) = default;
    DispersiveMaterial& operator=(const DispersiveMaterial&) = default;
};

// Single relaxation: eps_inf + (eps_static − eps_inf) / (1 + j ω tau).
class DebyeMaterial : public DispersiveMaterial {
public:
    // tau in seconds; throws std::invalid_argument unless tau > 0.
    DebyeMaterial(double eps_static, double eps_inf, double tau);
    std::complex<double> eval_eps(double omega) const override;
    double eps_static() const { return eps_static_; }
    double eps_inf() const { return eps_inf_; }
    double tau() const { return tau_; }

private:
    double eps_static_;
    double eps_inf_;
    double tau_;
};

// eps_inf plus a sum of Lorentz poles in insertion order.
class LorentzMaterial : public DispersiveMaterial {
public:
    // eps_inf = 1, no poles.
    LorentzMaterial() = default;
    explicit LorentzMaterial(double eps_inf) : eps_inf_(eps_inf) {}
    // Appends a pole; throws std::invalid_argument unless omega0 > 0 and
    // gamma >= 0 (rad/s), leaving the poles unchanged.
    void add_pole(double delta_eps, double omega0, double gamma);
    std::complex<double> eval_eps(double omega) const override;
    double eps_inf() const { return eps_inf_; }
    std::size_t num_poles() const { return poles_.size(); }

private:
    double eps_inf_ = 1.0;
    std::vector<LorentzPole> poles_;
};

// Free electrons: 1 − omega_p² / (ω² + j gamma ω); exactly −1e30 at ω = 0.
class DrudeMaterial : public DispersiveMaterial {
public:
    // omega_p, gamma in rad/s; throws std::invalid_argument unless
    // omega_p > 0 and gamma >= 0.
    DrudeMaterial(double omega_p, double gamma);
    std::complex<double> eval_eps(double omega) const override;
    double omega_p() const { return omega_p_; }
    double gamma() const { return gamma_; }

private:
    double omega_p_;
    double gamma_;
};

// Drude term eps_inf − omega_p² / (ω² + j gamma_d ω) (exactly −1e30 at
// ω = 0) plus a sum of Lorentz poles for interband transitions.
class DrudeLorentzMaterial : public DispersiveMaterial {
public:
    // omega_p, gamma_d in rad/s; throws std::invalid_argument unless
    // omega_p > 0 and gamma_d >= 0.
    DrudeLorentzMaterial(double eps_inf, double omega_p, double gamma_d);
    // Appends a pole; throws std::invalid_argument unless omega0 > 0 and
    // gamma >= 0 (rad/s), leaving the poles unchanged.
    void add_lorentz_pole(double delta_eps, double omega0, double gamma);
    std::complex<double> eval_eps(double omega) const override;
    double eps_inf() const { return eps_inf_; }
    double omega_p() const { return omega_p_; }
    double gamma_d() const { return gamma_d_; }

private:
    double eps_inf_;
    double omega_p_;
    double gamma_d_;
    std::vector<LorentzPole> poles_;
};

}  // namespace korvane::materials
