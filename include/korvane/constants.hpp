#pragma once
// Mathematical and physical constants, SI units.

namespace korvane {

constexpr double kPi = 3.141592653589793;

constexpr double kSpeedOfLight = 299792458.0;            // m/s
constexpr double kVacuumPermittivity = 8.854187817620389e-12;  // F/m
constexpr double kVacuumPermeability = 1.2566370614359173e-06;  // H/m
constexpr double kFreeSpaceImpedance = 376.730313668;   // ohm
// The port absorbing boundary uses this value of the free-space impedance.
constexpr double kPortFreeSpaceImpedance = 376.73031346177066;  // ohm

}  // namespace korvane
