#pragma once
// Internal helpers shared by the library's sources.

#include "korvane/constants.hpp"
#include "korvane/linalg.hpp"
#include "korvane/mesh.hpp"

#include <Eigen/Core>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iostream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace korvane::detail {

// Map look-up that fails with the library's fixed message.
template <class Map, class Key>
const typename Map::mapped_type& checked_at(const Map& map, const Key& key) {
    const auto it = map.find(key);
    if (it == map.end()) throw std::out_of_range("unordered_map::at: key not found");
    return it->second;
}

// Sequence access that fails with the library's fixed message.
template <class T, class Index>
const T& checked_at(const std::vector<T>& items, Index index) {
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) throw std::out_of_range("vector");
    return items[static_cast<std::size_t>(index)];
}

// Position in mesh.nodes of the node with ID `id`: an unknown ID fails as
// checked_at(map, key), a position outside nodes as checked_at(vector, i).
inline std::int32_t checked_node_position(const Mesh& mesh, std::int64_t id) {
    const std::int32_t position = checked_at(mesh.nodeIndex, id);
    checked_at(mesh.nodes, position);
    return position;
}

// The node with ID `id`, looked up as checked_node_position does.
inline const Node& checked_node(const Mesh& mesh, std::int64_t id) {
    return mesh.nodes[checked_node_position(mesh, id)];
}

// Whether an edge position names a row of an edge system of edge_count rows.
inline bool is_edge_position(std::int32_t edge, std::int64_t edge_count) { return edge >= 0 && edge < edge_count; }

// An edge position must name a row of the edge system.
inline void check_edge_position(std::int32_t edge, std::int64_t edge_count) {
    if (!is_edge_position(edge, edge_count)) {
        throw std::out_of_range("Edge position out of range: " + std::to_string(edge));
    }
}

// The distinct phys tags of `elements`, ascending. Elements come in runs of
// one tag, so only the first of each run is kept before sorting.
inline std::vector<std::int32_t> distinct_tags(const std::vector<Element>& elements) {
    std::vector<std::int32_t> tags;
    for (const Element& element : elements) {
        if (tags.empty() || element.phys != tags.back()) tags.push_back(element.phys);
    }
    std::sort(tags.begin(), tags.end());
    tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
    return tags;
}

// The integers in decimal, separated by ", ".
template <class Integers>
std::string comma_separated(const Integers& integers) {
    std::string text;
    for (const auto value : integers) text += (text.empty() ? "" : ", ") + std::to_string(value);
    return text;
}

// Writes "WARNING: " + text and a line feed to standard error in one piece.
inline void warn(const std::string& text) { std::cerr << "WARNING: " + text + "\n" << std::flush; }

// An N-port's S-matrix is square.
inline void require_square(const MatC& S) {
    if (S.rows() != S.cols()) throw std::runtime_error("S-matrix must be square");
}

// std::abs(z) < bound for 1e-150 < bound < 1e150, the modulus (a hypot)
// taken only when |z|² lies within a factor 4 of bound²: rounding of |z|²
// cannot cross that.
inline bool modulus_below(std::complex<double> z, double bound) {
    const double squared = std::norm(z);
    if (squared > 4.0 * bound * bound) return false;
    if (squared < 0.25 * bound * bound) return true;
    return std::abs(z) < bound;
}

// Active reflection of one port: reflected over incident wave, 0 for a port
// that is not driven (|incident| < 1e-20).
inline std::complex<double> port_reflection(std::complex<double> reflected, std::complex<double> incident) {
    return modulus_below(incident, 1e-20) ? std::complex<double>(0.0) : reflected / incident;
}

// A frequency-domain computation needs a finite angular frequency (rad/s);
// throws std::invalid_argument otherwise.
inline void check_angular_frequency(double omega) {
    if (!std::isfinite(omega)) throw std::invalid_argument("Angular frequency must be finite");
}

// A driven system needs omega >= 0: at -omega the losses would turn into
// gain. Throws std::invalid_argument otherwise.
inline void check_non_negative_angular_frequency(double omega) {
    if (omega < 0.0) throw std::invalid_argument("Angular frequency must be non-negative");
}

// Unit vector r̂ = (sin θ cos φ, sin θ sin φ, cos θ) towards the polar angle
// theta (from +z) and the azimuth phi (from +x), radians.
inline Eigen::Vector3d unit_direction(double theta, double phi) {
    return {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
}

// Radians to degrees, the one conversion of every result in degrees.
inline double degrees(double radians) { return radians * 180.0 / kPi; }

// Phase of z in degrees, atan2(Im z, Re z).
inline double phase_degrees(std::complex<double> z) { return degrees(std::atan2(z.imag(), z.real())); }

// Throws std::invalid_argument("embedded null byte") when `path` holds a NUL
// character, as Python's open does.
void check_path(const std::string& path);

// Writes the text file `path` with `write`. A missing or regular target (a
// symbolic link is followed) is written to a temporary file beside it and
// renamed over it after a successful write and close, keeping the old
// permission bits; other targets (devices, pipes) are written directly. An
// existing file the caller may not open for writing is refused before
// anything is created. On any failure no partial file is left, an existing
// file keeps its contents, and std::runtime_error(failure) is thrown, with
// the system's reason appended when a system call failed ("failure (No
// space left on device)"), or " (cannot create a temporary file in its
// folder)" when only the temporary beside an existing file failed;
// exceptions of `write` pass on.
void write_text_file(const std::string& path, const std::string& failure,
                     const std::function<void(std::ostream&)>& write);

// write_text_file for the Touchstone files, the array package and the
// tables: failure "Cannot open file for writing: " + path, and numbers
// inserted into the stream with precision 12 in general notation (%.12g).
inline void write_result_file(const std::string& path, const std::function<void(std::ostream&)>& write) {
    write_text_file(path, "Cannot open file for writing: " + path, [&](std::ostream& out) {
        out.precision(12);
        write(out);
    });
}

// Floating-point text of result files, each byte for byte what stream
// insertion writes with the named settings.
enum class FloatFormat {
    // std::scientific, precision 8: printf's %.8e (1.00000000e+00)
    Scientific8,
    // the stream's defaults, 6 significant digits: printf's %g (0.5, 1e-07)
    General6,
};

// Text of a large result file, formatted with std::to_chars into a buffer
// that is handed to the stream in blocks. Integers are plain decimal.
// flush() must end the writing; an unflushed rest is lost.
class TextBuffer {
public:
    TextBuffer(std::ostream& out, FloatFormat format);

    TextBuffer& operator<<(double value);
    TextBuffer& operator<<(std::int64_t value);
    TextBuffer& operator<<(char c);
    TextBuffer& operator<<(std::string_view text);
    template <class Int, std::enable_if_t<std::is_integral_v<Int> && !std::is_same_v<Int, char> &&
                                              !std::is_same_v<Int, bool> && !std::is_same_v<Int, std::int64_t>,
                                          int> = 0>
    TextBuffer& operator<<(Int value) {
        return *this << static_cast<std::int64_t>(value);
    }

    // Hands everything buffered to the stream.
    void flush();

private:
    // Where `size` more bytes go, handing the buffer to the stream first
    // when it lacks the room.
    char* room(std::size_t size);

    std::ostream& out_;
    FloatFormat format_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

// Vertex positions of a tetrahedron in conn order, each node ID resolved
// with checked_node.
inline std::array<Eigen::Vector3d, 4> tet_vertices(const Mesh& mesh, const Element& tet) {
    std::array<Eigen::Vector3d, 4> p;
    for (int k = 0; k < 4; ++k) p[k] = checked_node(mesh, tet.conn[k]).xyz;
    return p;
}

}  // namespace korvane::detail
