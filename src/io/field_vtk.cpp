// VTK XML and legacy files of the centroid field of an edge-element solution.
#include "korvane/field_export.hpp"

#include "analysis/cell_fields.hpp"
#include "detail.hpp"
#include "vtu_text.hpp"

#include <cmath>
#include <complex>
#include <ostream>

namespace korvane {

namespace {

using detail::kVtuIndent;
using detail::TextBuffer;
using Eigen::Vector3cd;

// VTK cell type number of a linear tetrahedron, written for every cell in both formats.
constexpr int kVtkTetra = 10;

// Phase of the component of largest modulus; a later component wins only
// when strictly larger. 0 for a zero field.
double phase(const Vector3cd& E) {
    int largest = 0;
    for (int c = 1; c < 3; ++c) {
        // Example: E = (1, 3i, -3) has moduli 1, 3, 3. Index 1 stays chosen because 3 is not
        // strictly larger than 3, so the phase is atan2(3, 0) = pi/2.
        if (std::abs(E[c]) > std::abs(E[largest])) largest = c;
    }
    // Only the chosen component is tested: if the largest modulus is zero, all three components
    // are zero.
    if (std::abs(E[largest]) == 0.0) return 0.0;
    return std::atan2(E[largest].imag(), E[largest].real());
}

template <class Vector>
void write_triple(TextBuffer& text, const Vector& v) {
    text << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
}

// `count` integers value(k), each followed by a space, wrapped after every
// `wrap` values; the line after the last value holds only the indent.
template <class Value>
void write_run(TextBuffer& text, std::size_t count, std::size_t wrap, const Value& value) {
    text << kVtuIndent;
    for (std::size_t k = 0; k < count; ++k) {
        text << value(k) << ' ';
        // Example: count 45 with wrap 20 breaks after values 20 and 40, leaving 5 values on the
        // last line.
        if ((k + 1) % wrap == 0) text << '\n' << kVtuIndent;
    }
    text << '\n';
}

// One XML cell data array of a value per cell; `attributes` go between the
// name and the format.
template <class Value>
void write_cell_array(TextBuffer& text, std::string_view name, std::string_view attributes, const CellFields& cells,
                      const Value& value) {
    detail::open_vtu_data_array(text, "Float64", name, attributes);
    for (const Vector3cd& E : cells.field) {
        text << kVtuIndent;
        value(E);
    }
    detail::close_vtu_data_array(text);
}

void write_points(TextBuffer& text, const Mesh& mesh, std::string_view indent) {
    for (const Node& node : mesh.nodes) write_triple(text << indent, node.xyz);
}

void write_xml(std::ostream& out, const Mesh& mesh, const CellFields& cells, const VTKExportOptions& options) {
    // Every double in the XML file is written in scientific form with 8 digits.
    TextBuffer text(out, detail::FloatFormat::Scientific8);
    // The cell count comes from the evaluated field, one tetrahedron per entry. The header,
    // offsets, types and every cell array all use it.
    const std::size_t count = cells.field.size();
    detail::open_vtu_points(text, mesh.nodes.size(), count);
    write_points(text, mesh, kVtuIndent);
    detail::open_vtu_cells(text);
    for (const auto& nodes : cells.node_positions) {
        text << kVtuIndent << nodes[0] << ' ' << nodes[1] << ' ' << nodes[2] << ' ' << nodes[3] << " \n";
    }
    detail::open_vtu_offsets(text);
    // Offsets are the cumulative ends of four-node connectivity rows: 4, 8, 12, and so on, so cell
    // k ends at 4(k+1).
    write_run(text, count, 20, [](std::size_t k) { return 4 * (k + 1); });
    detail::open_vtu_types(text);
    write_run(text, count, 30, [](std::size_t) { return kVtkTetra; });
    // Closing the cells section also opens CellData, so each array written after it holds one
    // value per cell.
    detail::close_vtu_cells(text, "      <CellData>\n");
    constexpr std::string_view vector3 = " NumberOfComponents=\"3\"";
    // Each array is written only when its option is set. The vector ones declare three components
    // so readers take each line as one x y z value.
    if (options.export_magnitude) {
        write_cell_array(text, "E_magnitude", "", cells, [&](const Vector3cd& E) { text << E.norm() << '\n'; });
    }
    if (options.export_phase) {
        write_cell_array(text, "E_phase_rad", "", cells, [&](const Vector3cd& E) { text << phase(E) << '\n'; });
    }
    if (options.export_real) {
        write_cell_array(text, "E_real", vector3, cells, [&](const Vector3cd& E) { write_triple(text, E.real()); });
    }
    if (options.export_imag) {
        write_cell_array(text, "E_imag", vector3, cells, [&](const Vector3cd& E) { write_triple(text, E.imag()); });
    }
    if (options.export_vector) {
        write_cell_array(text, "E_vector", vector3, cells, [&](const Vector3cd& E) { write_triple(text, E.real()); });
    }
    detail::open_vtu_data_array(text, "Int32", "PhysicalTag");
    // PhysicalTag is always written, taking the tag of mesh.tets at each cell position, so the
    // mesh needs at least as many tets as field entries.
    write_run(text, count, 20, [&](std::size_t k) { return mesh.tets[k].phys; });
    detail::close_vtu_data_array(text);
    detail::close_vtu(text, "      </CellData>\n");
    // Passes the bytes still held in the buffer to `out` before write_text_file finishes with the
    // stream.
    text.flush();
}

void write_legacy(std::ostream& out, const Mesh& mesh, const CellFields& cells, const VTKExportOptions& options) {
    TextBuffer text(out, detail::FloatFormat::Scientific8);
    const std::size_t count = cells.field.size();
    text << "# vtk DataFile Version 3.0\nKorvane Field Export\nASCII\nDATASET UNSTRUCTURED_GRID\n"
         << "POINTS " << mesh.nodes.size() << " double\n";
    write_points(text, mesh, "");
    // The CELLS size counts the leading 4 of each row plus the four indices, 5 per cell. Example:
    // 3 cells give "CELLS 3 15".
    text << "CELLS " << count << ' ' << 5 * count << '\n';
    for (const auto& nodes : cells.node_positions) {
        text << "4 " << nodes[0] << ' ' << nodes[1] << ' ' << nodes[2] << ' ' << nodes[3] << '\n';
    }
    text << "CELL_TYPES " << count << '\n';
    for (std::size_t k = 0; k < count; ++k) text << kVtkTetra << '\n';
    text << "CELL_DATA " << count << '\n';
    // The legacy file carries only the magnitude and the vector of real parts. The phase, real and
    // imag options have no effect here.
    if (options.export_magnitude) {
        text << "SCALARS E_magnitude double 1\nLOOKUP_TABLE default\n";
        for (const Vector3cd& E : cells.field) text << E.norm() << '\n';
    }
    if (options.export_vector) {
        text << "VECTORS E_vector double\n";
        for (const Vector3cd& E : cells.field) write_triple(text, E.real());
    }
    text.flush();
}

// Evaluates every cell, then writes the file through `write`.
template <class Write>
void export_fields(const Mesh& mesh, const VecC& solution, const std::string& filename,
                   const VTKExportOptions& options, const Write& write) {
    // The fields are evaluated before write_text_file is called, so a failed evaluation leaves any
    // existing file as it was.
    const CellFields cells = centroid_fields(mesh, solution);
    detail::write_text_file(filename, "Cannot open file for VTK export: " + filename,
                            [&](std::ostream& out) { write(out, mesh, cells, options); });
}

}  // namespace

void export_fields_vtk(const Mesh& mesh, const VecC& solution, const std::string& filename,
                       const VTKExportOptions& options) {
    // Both public exports share evaluation and file handling and differ only in the writer passed
    // in.
    export_fields(mesh, solution, filename, options, write_xml);
}

void export_fields_vtk_legacy(const Mesh& mesh, const VecC& solution, const std::string& filename,
                              const VTKExportOptions& options) {
    export_fields(mesh, solution, filename, options, write_legacy);
}

}  // namespace korvane
