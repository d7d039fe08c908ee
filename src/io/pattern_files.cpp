// Far-field pattern files: CSV tables of a cut and of a grid, and the VTK sphere.
#include "korvane/pattern_files.hpp"

#include "csv_row.hpp"
#include "detail.hpp"
#include "vtu_text.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <ostream>

namespace korvane {

namespace {

using detail::kVtuIndent;
using detail::phase_degrees;
using detail::TextBuffer;
using detail::write_csv_row;
using Eigen::Index;

// VTK cell type number of a four-node quadrilateral, used for each grid square of the sphere.
constexpr int kVtkQuad = 9;

// Writes `path` with the number format of the pattern files.
template <class Write>
void write_pattern_file(const std::string& path, const Write& write) {
    detail::write_result_file(path, [&](std::ostream& out) {
        // Every number in the pattern files is written in general form with 6 significant digits.
        TextBuffer text(out, detail::FloatFormat::General6);
        write(text);
        text.flush();
    });
}

// One XML point data array of the grid values, i outer and j inner.
template <class Values>
void write_point_array(TextBuffer& text, std::string_view name, const Eigen::MatrixBase<Values>& values) {
    detail::open_vtu_data_array(text, "Float64", name);
    for (Index i = 0; i < values.rows(); ++i) {
        // Going i outer and j inner matches the point order of the sphere, where point (i, j) has
        // index i*cols + j, so value k belongs to point k.
        for (Index j = 0; j < values.cols(); ++j) text << kVtuIndent << values(i, j) << '\n';
    }
    detail::close_vtu_data_array(text);
}

}  // namespace

void write_pattern_csv(const std::string& path, double phi_deg, const std::vector<NTFPoint2D>& pattern) {
    write_pattern_file(path, [&](TextBuffer& text) {
        text << "theta_deg,phi_deg,eth_mag,eph_mag\n";
        for (const NTFPoint2D& point : pattern) {
            // Only magnitudes are written. The cut angle phi_deg repeats on every row.
            write_csv_row(text, point.theta_deg, phi_deg, std::abs(point.e_theta), std::abs(point.e_phi));
        }
    });
}

void write_pattern_3d_csv(const std::string& path, const FFPattern3D& pattern) {
    // The dB grid is computed once, and its shape sets the loop bounds. E_theta, E_phi and the
    // angle grids are read at the same (i, j).
    const Eigen::MatrixXd dB = pattern.pattern_dB();
    write_pattern_file(path, [&](TextBuffer& text) {
        text << "theta_deg,phi_deg,E_theta_mag,E_theta_phase_deg,E_phi_mag,E_phi_phase_deg,total_dB\n";
        for (Index i = 0; i < dB.rows(); ++i) {
            for (Index j = 0; j < dB.cols(); ++j) {
                const std::complex<double> e_theta = pattern.E_theta(i, j), e_phi = pattern.E_phi(i, j);
                write_csv_row(text, detail::degrees(pattern.theta_grid(i, j)), detail::degrees(pattern.phi_grid(i, j)),
                              std::abs(e_theta), phase_degrees(e_theta), std::abs(e_phi), phase_degrees(e_phi),
                              dB(i, j));
            }
        }
    });
}

void write_pattern_3d_vtk(const std::string& path, const FFPattern3D& pattern, double radius) {
    const Eigen::MatrixXd dB = pattern.pattern_dB();
    const Eigen::MatrixXd magnitude = pattern.total_magnitude();
    const Index rows = dB.rows(), cols = dB.cols();
    // A grid of rows by cols points has (rows-1)(cols-1) quads. The clamp keeps an empty grid at 0
    // cells: without it, rows = cols = 0 would give (-1)(-1) = 1.
    const Index cells = std::max<Index>(rows - 1, 0) * std::max<Index>(cols - 1, 0);
    write_pattern_file(path, [&](TextBuffer& text) {
        detail::open_vtu_points(text, rows * cols, cells);
        for (Index i = 0; i < rows; ++i) {
            for (Index j = 0; j < cols; ++j) {
                const double theta = pattern.theta_grid(i, j), phi = pattern.phi_grid(i, j);
                // Spherical to Cartesian on a sphere of the given radius, with theta measured from
                // +z and phi from +x toward +y.
                text << kVtuIndent << radius * std::sin(theta) * std::cos(phi) << ' '
                     << radius * std::sin(theta) * std::sin(phi) << ' ' << radius * std::cos(theta) << '\n';
            }
        }
        detail::open_vtu_cells(text);
        for (Index i = 0; i + 1 < rows; ++i) {
            for (Index j = 0; j + 1 < cols; ++j) {
                const Index p = i * cols + j;
                // The corners go around one grid square: (i,j), (i,j+1), (i+1,j+1), (i+1,j).
                // Example: cols = 4, i = 1, j = 2 gives 6 7 11 10.
                text << kVtuIndent << p << ' ' << p + 1 << ' ' << p + 1 + cols << ' ' << p + cols << '\n';
            }
        }
        detail::open_vtu_offsets(text);
        for (Index k = 1; k <= cells; ++k) text << kVtuIndent << 4 * k << '\n';
        detail::open_vtu_types(text);
        for (Index k = 0; k < cells; ++k) text << kVtuIndent << kVtkQuad << '\n';
        // Naming Pattern_dB in the PointData tag makes it the active scalar, and it is written
        // first.
        detail::close_vtu_cells(text, "      <PointData Scalars=\"Pattern_dB\">\n");
        write_point_array(text, "Pattern_dB", dB);
        write_point_array(text, "E_magnitude", magnitude);
        // The magnitudes of the two field components, taken entry by entry from the complex grids.
        write_point_array(text, "E_theta_mag", pattern.E_theta.cwiseAbs());
        write_point_array(text, "E_phi_mag", pattern.E_phi.cwiseAbs());
        detail::close_vtu(text, "      </PointData>\n");
    });
}

}  // namespace korvane
