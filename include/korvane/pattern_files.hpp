#pragma once
// Far-field patterns as CSV tables and as a VTK sphere for ParaView. Numbers
// are written as the stream's defaults write them (6 significant digits,
// printf's %g); angles in the files are degrees.

#include "korvane/far_field.hpp"

#include <string>
#include <vector>

namespace korvane {

// Each writer replaces the file whole or not at all, and throws
// std::runtime_error "Cannot open file for writing: " + path when it cannot
// be opened or written, with the system's reason in parentheses when a
// system call failed.

// A cut: header "theta_deg,phi_deg,eth_mag,eph_mag", one row per point with
// phi_deg (degrees) as given.
void write_pattern_csv(const std::string& path, double phi_deg, const std::vector<NTFPoint2D>& pattern);

// A grid, theta-major: header
// "theta_deg,phi_deg,E_theta_mag,E_theta_phase_deg,E_phi_mag,E_phi_phase_deg,total_dB".
void write_pattern_3d_csv(const std::string& path, const FFPattern3D& pattern);

// A VTK XML unstructured grid of the grid points on a sphere of `radius`
// (m), joined into quadrilaterals, with the point arrays Pattern_dB,
// E_magnitude, E_theta_mag and E_phi_mag.
void write_pattern_3d_vtk(const std::string& path, const FFPattern3D& pattern, double radius = 1.0);

}  // namespace korvane
