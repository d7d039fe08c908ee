#pragma once
// Array results for other tools: a JSON package that summarises an array
// characterisation, and CSV tables of embedded patterns, couplings and scan
// results. Numbers with 12 significant digits, angles in the files in
// degrees. Each writer checks its input first, leaves no partial file and
// throws std::runtime_error "Cannot open file for writing: " + path when
// the file cannot be written, followed by the system's reason in
// parentheses when a system call failed.

#include "korvane/active_impedance.hpp"
#include "korvane/embedded_pattern.hpp"
#include "korvane/linalg.hpp"

#include <Eigen/Core>

#include <string>
#include <vector>

namespace korvane {

struct ArrayPackage {
    std::string model_name;
    // One per element, m.
    std::vector<Eigen::Vector3d> element_positions;
    // Hz.
    std::vector<double> frequencies;
    // The S-matrix of each frequency, in the order of frequencies.
    std::vector<MatC> S_matrices;
    // Indexed [frequency][port]; only counted in the package.
    std::vector<std::vector<EmbeddedPattern>> embedded_patterns;
    std::vector<ActiveImpedanceResult> scan_data;
    // Ohms.
    double reference_impedance = 50.0;
};

// The package as one JSON object with two-space indentation: S-matrices
// row-major as [re, im] pairs, scan angles in degrees, non-finite numbers as
// null. Throws std::runtime_error, in this order and before touching the
// file, "S-matrix count exceeds frequency count", "Frequency and S-matrix
// count mismatch" (S-matrices given, but not one per frequency) and
// "S-matrix dimension mismatch at frequency k" (S-matrix k not square or,
// with element positions given, not of their number).
void export_array_package_json(const std::string& path, const ArrayPackage& pkg);

// One row per pattern and theta of the shorter cut: port, theta (deg), then
// magnitude and phase (deg) of the E- and the H-plane cut.
void export_patterns_csv(const std::string& path, const std::vector<EmbeddedPattern>& patterns);

// One row per coefficient of extract_all_couplings(S, positions). Throws
// std::runtime_error "S-matrix must be square" before touching the file.
void export_coupling_csv(const std::string& path, const MatC& S, const std::vector<Eigen::Vector3d>& positions = {});

// One row per result and element: angles (deg), Γ, Z and the active VSWR.
// Throws std::runtime_error "Z_active shorter than Gamma_active at scan
// point " + index before touching the file.
void export_scan_csv(const std::string& path, const std::vector<ActiveImpedanceResult>& scan_results);

}  // namespace korvane
