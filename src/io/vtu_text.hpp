#pragma once
// The markup of a VTK XML unstructured grid in ASCII, shared by the field and
// pattern files; the writers give the data lines and the tags of their point
// or cell data.

#include "detail.hpp"

#include <cstddef>
#include <string_view>

namespace korvane::detail {

// Indent of the data lines.
inline constexpr std::string_view kVtuIndent = "          ";

// From the XML declaration to the opening of the points array.
inline void open_vtu_points(TextBuffer& text, std::size_t points, std::size_t cells) {
    text << "<?xml version=\"1.0\"?>\n"
         << "<VTKFile type=\"UnstructuredGrid\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
         << "  <UnstructuredGrid>\n"
         << "    <Piece NumberOfPoints=\"" << points << "\" NumberOfCells=\"" << cells << "\">\n"
         << "      <Points>\n"
         << "        <DataArray type=\"Float64\" NumberOfComponents=\"3\" format=\"ascii\">\n";
}

// Closes the points and opens the cells with their connectivity array.
inline void open_vtu_cells(TextBuffer& text) {
    text << "        </DataArray>\n"
         << "      </Points>\n"
         << "      <Cells>\n"
         << "        <DataArray type=\"Int32\" Name=\"connectivity\" format=\"ascii\">\n";
}

// Closes the connectivity array and opens the offsets.
inline void open_vtu_offsets(TextBuffer& text) {
    text << "        </DataArray>\n"
         << "        <DataArray type=\"Int32\" Name=\"offsets\" format=\"ascii\">\n";
}

// Closes the offsets and opens the cell types.
inline void open_vtu_types(TextBuffer& text) {
    text << "        </DataArray>\n"
         << "        <DataArray type=\"UInt8\" Name=\"types\" format=\"ascii\">\n";
}

// Closes the cell types and the cells; `data` opens the point or cell data
// that follows.
inline void close_vtu_cells(TextBuffer& text, std::string_view data) {
    text << "        </DataArray>\n"
         << "      </Cells>\n"
         << data;
}

// Opens a named array of the point or cell data; `attributes` (a component
// count) go between the name and the format.
inline void open_vtu_data_array(TextBuffer& text, std::string_view type, std::string_view name,
                                std::string_view attributes = {}) {
    text << "        <DataArray type=\"" << type << "\" Name=\"" << name << '"' << attributes << " format=\"ascii\">\n";
}

inline void close_vtu_data_array(TextBuffer& text) { text << "        </DataArray>\n"; }

// From the closing of the point or cell data to the end of the file.
inline void close_vtu(TextBuffer& text, std::string_view data) {
    text << data << "    </Piece>\n"
         << "  </UnstructuredGrid>\n"
         << "</VTKFile>\n";
}

}  // namespace korvane::detail
