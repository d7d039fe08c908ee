#pragma once
// The electric field of an edge-element solution as VTK files for ParaView:
// the tetrahedral mesh with, per cell, E at the centroid (Whitney
// interpolation). Numbers are written as printf's %.8e.

#include "korvane/linalg.hpp"
#include "korvane/mesh.hpp"

#include <string>

namespace korvane {

// Cell arrays of the field files; the legacy file writes only the magnitude
// and the vector.
struct VTKExportOptions {
    // E_magnitude: sqrt(|Ex|² + |Ey|² + |Ez|²)
    bool export_magnitude = true;
    // E_phase_rad: phase of the component of largest modulus (Ex, Ey, Ez
    // in that order on ties), 0 for a zero field
    bool export_phase = true;
    // E_real: (Re Ex, Re Ey, Re Ez)
    bool export_real = false;
    // E_imag: (Im Ex, Im Ey, Im Ez)
    bool export_imag = false;
    // E_vector: the real part, as a vector array
    bool export_vector = true;
};

// The solution holds one complex value (V) per global edge of the mesh. Both
// writers evaluate every cell before touching the file, which is replaced
// whole or not at all. Throws std::runtime_error "Solution vector shorter
// than the number of mesh edges", std::out_of_range for a node ID that the
// mesh lacks, and std::runtime_error "Cannot open file for VTK export: " +
// filename when the file cannot be opened or written, with the system's
// reason in parentheses when a system call failed.

// VTK XML unstructured grid (.vtu) with the chosen cell arrays and the
// PhysicalTag array.
void export_fields_vtk(const Mesh& mesh, const VecC& solution, const std::string& filename,
                       const VTKExportOptions& options = {});

// Legacy VTK 3.0 ASCII file (.vtk).
void export_fields_vtk_legacy(const Mesh& mesh, const VecC& solution, const std::string& filename,
                              const VTKExportOptions& options = {});

}  // namespace korvane
