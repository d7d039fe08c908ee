// Closed-form TE10 mode and straight section of an air-filled rectangular guide.
#include "korvane/constants.hpp"
#include "korvane/port_modes.hpp"

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

}  // namespace

PortMode solve_te10_mode(const RectWaveguidePort& port, double freq) {
    PortMode mode;
    mode.pol = ModePolarization::TE;
    mode.fc = kSpeedOfLight / (2.0 * port.a);
    mode.kc = kPi / port.a;
    mode.omega = kTwoPi * freq;
    mode.eps = kVacuumPermittivity;
    mode.mu = kVacuumPermeability;
    const double k0 = mode.omega / kSpeedOfLight;
    // Zero first: std::max then also maps a NaN difference to 0.
    const double beta = std::sqrt(std::max(0.0, k0 * k0 - mode.kc * mode.kc));
    mode.beta = beta;
    mode.Z0 = beta > 0.0 ? k0 * kFreeSpaceImpedance / beta : 0.0;
    return mode;
}

SParams2 straight_waveguide_sparams(const RectWaveguidePort& port, double length, double freq) {
    const double k0 = freq * kTwoPi / kSpeedOfLight;
    const double kc = kPi / port.a;
    SParams2 s;
    if (k0 <= kc) {
        // Evanescent: the section reflects everything.
        s.s11 = s.s22 = 1.0;
        return s;
    }
    const double phase = std::sqrt(k0 * k0 - kc * kc) * length;
    s.s21 = s.s12 = std::complex<double>(std::cos(phase), -std::sin(phase));
    return s;
}

}  // namespace korvane
