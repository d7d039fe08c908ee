// CSV tables of embedded patterns, coupling coefficients and scan results:
// a header line, then one row per record, fields separated by "," without
// spaces or quoting.
#include "korvane/array_export.hpp"

#include "korvane/coupling_analysis.hpp"

#include "csv_row.hpp"
#include "detail.hpp"

#include <algorithm>
#include <complex>
#include <ostream>
#include <stdexcept>
#include <string>

namespace korvane {
namespace {

using detail::write_csv_row;

// Writes the table through write_rows after its header line.
template <class WriteRows>
void write_table(const std::string& path, const char* header, const WriteRows& write_rows) {
    detail::write_result_file(path, [&](std::ostream& out) {
        out << header << '\n';
        write_rows(out);
    });
}

}  // namespace

void export_patterns_csv(const std::string& path, const std::vector<EmbeddedPattern>& patterns) {
    write_table(path, "port_index,theta_deg,phi0_mag,phi0_phase_deg,phi90_mag,phi90_phase_deg", [&](std::ostream& out) {
        for (const EmbeddedPattern& pattern : patterns) {
            // Only indices present in both cuts are written. A port with 181 phi=0 points and 180
            // phi=90 points gives 180 rows, and theta is taken from the phi=0 point.
            const std::size_t rows = std::min(pattern.pattern_phi0.size(), pattern.pattern_phi90.size());
            for (std::size_t i = 0; i < rows; ++i) {
                const FFPoint2D& e = pattern.pattern_phi0[i];
                const FFPoint2D& h = pattern.pattern_phi90[i];
                // The port index repeats on every row of its pattern, so the rows of all ports
                // share one table. Theta and both phases are converted to degrees.
                write_csv_row(out, pattern.port_index, detail::degrees(e.theta), e.magnitude, detail::degrees(e.phase),
                              h.magnitude, detail::degrees(h.phase));
            }
        }
    });
}

void export_coupling_csv(const std::string& path, const MatC& S, const std::vector<Eigen::Vector3d>& positions) {
    // Couplings are computed before write_table is called, so a failure in extraction leaves the
    // file unwritten.
    const std::vector<CouplingCoefficient> couplings = extract_all_couplings(S, positions);
    write_table(path, "port_i,port_j,S_real,S_imag,magnitude_db,phase_deg,distance_m", [&](std::ostream& out) {
        for (const CouplingCoefficient& c : couplings) {
            write_csv_row(out, c.port_i, c.port_j, c.S_ij.real(), c.S_ij.imag(), c.magnitude_db, c.phase_deg,
                          c.distance);
        }
    });
}

void export_scan_csv(const std::string& path, const std::vector<ActiveImpedanceResult>& scan_results) {
    // All scan points are checked before writing starts, so a short Z_active throws with its scan
    // index and no table is begun. A longer Z_active is accepted, and its extra entries are not
    // written.
    for (std::size_t i = 0; i < scan_results.size(); ++i) {
        if (scan_results[i].Z_active.size() < scan_results[i].Gamma_active.size()) {
            throw std::runtime_error("Z_active shorter than Gamma_active at scan point " + std::to_string(i));
        }
    }
    write_table(path, "theta_deg,phi_deg,element_idx,Gamma_real,Gamma_imag,Z_real,Z_imag,VSWR", [&](std::ostream& out) {
        for (const ActiveImpedanceResult& result : scan_results) {
            const double theta = detail::degrees(result.theta), phi = detail::degrees(result.phi);
            // One row per element, with k running over Gamma_active and the scan angles repeated
            // on every row. VSWR comes from the same reflection coefficient as the Gamma columns.
            for (Eigen::Index k = 0; k < result.Gamma_active.size(); ++k) {
                const std::complex<double> gamma = result.Gamma_active[k], z = result.Z_active[k];
                write_csv_row(out, theta, phi, k, gamma.real(), gamma.imag(), z.real(), z.imag(), active_vswr(gamma));
            }
        }
    });
}

}  // namespace korvane
