#pragma once
// Waveguide port modes: the analytic TE10 mode and straight section of a
// rectangular guide, and TE/TM eigenmodes of a triangulated cross-section.

#include "korvane/linalg.hpp"
#include "korvane/mesh.hpp"

#include <complex>
#include <cstdint>
#include <vector>

namespace korvane {

enum class ModePolarization : std::int32_t { TE = 0, TM = 1 };

// One waveguide mode at one frequency. eps and mu are absolute values
// (relative value times the vacuum constant). field is nodal: one value per
// node of the cross-section mesh it was computed on, in node order; empty
// when no field was computed.
struct PortMode {
    ModePolarization pol = ModePolarization::TE;
    // Cut-off frequency (Hz) and cut-off wavenumber (rad/m).
    double fc = 0.0;
    double kc = 0.0;
    // Angular frequency at which the mode was computed (rad/s).
    double omega = 0.0;
    std::complex<double> eps{};  // F/m
    std::complex<double> mu{};   // H/m
    // Propagation constant (rad/m) and modal wave impedance (ohm).
    std::complex<double> beta{};
    std::complex<double> Z0{};
    VecC field;
};

// Rectangular guide: width a along x, height b (metres).
struct RectWaveguidePort {
    double a = 0.0;
    double b = 0.0;
};

// The four S-parameters of a two-port.
struct SParams2 {
    std::complex<double> s11{};
    std::complex<double> s21{};
    std::complex<double> s12{};
    std::complex<double> s22{};
};

// Closed-form TE10 mode of an air-filled rectangular guide at freq (Hz);
// beta and Z0 are 0 at and below cut-off. The field is left empty.
PortMode solve_te10_mode(const RectWaveguidePort& port, double freq);

// S-parameters of an air-filled straight section of the guide, length in
// metres, freq in Hz, for its TE10 mode: total reflection at and below
// cut-off, otherwise matched with transmission exp(-j beta length).
SParams2 straight_waveguide_sparams(const RectWaveguidePort& port, double length, double freq);

// Up to num_modes TE or TM modes (ascending cut-off frequency) of the
// triangulated cross-section in mesh.tris (x and y in metres), filled with a
// uniform medium of relative eps_r and mu_r, at omega (rad/s). For TM, nodes
// of line records with phys 1 are held at zero. Each field carries unit
// power. Throws std::invalid_argument for a non-finite omega,
// std::runtime_error for a mesh without triangles, a zero omega or a failed
// eigensolver, std::length_error for num_modes < 0.
std::vector<PortMode> solve_port_eigens(const Mesh& mesh, std::int32_t num_modes, double omega,
                                        std::complex<double> eps_r, std::complex<double> mu_r,
                                        ModePolarization pol);

}  // namespace korvane
