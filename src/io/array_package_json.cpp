// The JSON array package: one object with two-space indentation, written
// line by line in a fixed layout.
#include "korvane/array_export.hpp"

#include "detail.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <ostream>
#include <stdexcept>
#include <string>

namespace korvane {
namespace {

// JSON has no form for NaN or infinities.
void write_number(std::ostream& out, double value) {
    if (std::isfinite(value)) {
        out << value;
    } else {
        out << "null";
    }
}

bool in_range(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

// Length of the well-formed UTF-8 sequence that starts at text[i] (a byte
// of at least 0x80), 0 when it is not one.
std::size_t utf8_sequence_length(const std::string& text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0; };
    const unsigned char lead = byte(0);
    const auto tail = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            if (!in_range(byte(k), 0x80, 0xBF)) return false;
        }
        return true;
    };
    if (in_range(lead, 0xC2, 0xDF)) return tail(1, 2) ? 2 : 0;
    // The second byte excludes overlong forms, surrogates and code points beyond U+10FFFF.
    const unsigned char second = byte(1);
    if (in_range(lead, 0xE0, 0xEF)) {
        const bool ok = lead == 0xE0 ? in_range(second, 0xA0, 0xBF)
                        : lead == 0xED ? in_range(second, 0x80, 0x9F)
                                       : in_range(second, 0x80, 0xBF);
        return ok && tail(2, 3) ? 3 : 0;
    }
    if (in_range(lead, 0xF0, 0xF4)) {
        const bool ok = lead == 0xF0 ? in_range(second, 0x90, 0xBF)
                        : lead == 0xF4 ? in_range(second, 0x80, 0x8F)
                                       : in_range(second, 0x80, 0xBF);
        return ok && tail(2, 4) ? 4 : 0;
    }
    return 0;
}

// A JSON string of the bytes: quotation mark, reverse solidus and control
// characters escaped, UTF-8 passed on, any byte that is not well-formed
// UTF-8 written as U+FFFD, so the document stays valid JSON.
void write_string(std::ostream& out, const std::string& text) {
    static const char* const hex = "0123456789abcdef";
    out << '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            const std::size_t length = utf8_sequence_length(text, i);
            if (length == 0) {
                out << "\\ufffd";
                ++i;
            } else {
                out.write(text.data() + i, static_cast<std::streamsize>(length));
                i += length;
            }
            continue;
        }
        switch (byte) {
            case '"': out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\b': out << "\\b"; break;
            case '\f': out << "\\f"; break;
            case '\n': out << "\\n"; break;
            case '\r': out << "\\r"; break;
            case '\t': out << "\\t"; break;
            default:
                if (byte < 0x20) {
                    out << "\\u00" << hex[byte >> 4] << hex[byte & 0xF];
                } else {
                    out << static_cast<char>(byte);
                }
        }
        ++i;
    }
    out << '"';
}

// ",\n" between the items of a list, "\n" after its last one.
const char* separator(std::size_t index, std::size_t count) { return index + 1 < count ? ",\n" : "\n"; }

// "[" the numbers separated by ", " "]", on one line.
template <class Numbers>
void write_number_array(std::ostream& out, const Numbers& numbers) {
    out << '[';
    const char* between = "";
    for (const double value : numbers) {
        out << between;
        write_number(out, value);
        between = ", ";
    }
    out << ']';
}

void write_positions(std::ostream& out, const std::vector<Eigen::Vector3d>& positions) {
    out << "  \"element_positions\": [\n";
    for (std::size_t i = 0; i < positions.size(); ++i) {
        out << "    ";
        write_number_array(out, positions[i]);
        out << separator(i, positions.size());
    }
    out << "  ],\n";
}

// Row-major [re, im] pairs, one row per line.
void write_matrix_rows(std::ostream& out, const MatC& S) {
    const auto rows = static_cast<std::size_t>(S.rows());
    for (Eigen::Index r = 0; r < S.rows(); ++r) {
        out << "        [";
        for (Eigen::Index c = 0; c < S.cols(); ++c) {
            if (c > 0) out << ", ";
            write_number_array(out, std::array<double, 2>{S(r, c).real(), S(r, c).imag()});
        }
        out << ']' << separator(static_cast<std::size_t>(r), rows);
    }
}

void write_matrices(std::ostream& out, const ArrayPackage& pkg) {
    out << "  \"S_matrices\": [\n";
    for (std::size_t j = 0; j < pkg.S_matrices.size(); ++j) {
        out << "    {\n      \"frequency\": ";
        write_number(out, pkg.frequencies[j]);
        out << ",\n      \"data\": [\n";
        write_matrix_rows(out, pkg.S_matrices[j]);
        out << "      ]\n    }" << separator(j, pkg.S_matrices.size());
    }
    out << "  ],\n";
}

void write_scan_angles(std::ostream& out, const std::vector<ActiveImpedanceResult>& scan) {
    out << ",\n  \"scan_angles\": [\n";
    for (std::size_t i = 0; i < scan.size(); ++i) {
        out << "    {\"theta\": ";
        write_number(out, detail::degrees(scan[i].theta));
        out << ", \"phi\": ";
        write_number(out, detail::degrees(scan[i].phi));
        out << ", \"scan_loss_db\": ";
        write_number(out, scan[i].scan_loss_db);
        out << '}' << separator(i, scan.size());
    }
    out << "  ]";
}

void write_package(std::ostream& out, const ArrayPackage& pkg) {
    out << "{\n  \"format\": \"Korvane_ArrayPackage\",\n  \"version\": \"1.0\",\n  \"model_name\": ";
    write_string(out, pkg.model_name);
    out << ",\n  \"reference_impedance\": ";
    write_number(out, pkg.reference_impedance);
    out << ",\n  \"num_elements\": " << pkg.element_positions.size() << ",\n";
    write_positions(out, pkg.element_positions);
    out << "  \"num_frequencies\": " << pkg.frequencies.size() << ",\n  \"frequencies\": ";
    write_number_array(out, pkg.frequencies);
    out << ",\n";
    write_matrices(out, pkg);
    out << "  \"has_embedded_patterns\": " << (pkg.embedded_patterns.empty() ? "false" : "true") << ",\n"
        << "  \"num_pattern_frequencies\": " << pkg.embedded_patterns.size() << ",\n"
        << "  \"has_scan_data\": " << (pkg.scan_data.empty() ? "false" : "true") << ",\n"
        << "  \"num_scan_points\": " << pkg.scan_data.size();
    if (!pkg.scan_data.empty()) write_scan_angles(out, pkg.scan_data);
    out << "\n}\n";
}

// A package that contradicts itself: an S-matrix for some frequencies only,
// or one that is not square or not of the element count.
void check_package(const ArrayPackage& pkg) {
    if (pkg.S_matrices.size() > pkg.frequencies.size()) {
        throw std::runtime_error("S-matrix count exceeds frequency count");
    }
    if (!pkg.S_matrices.empty() && pkg.S_matrices.size() != pkg.frequencies.size()) {
        throw std::runtime_error("Frequency and S-matrix count mismatch");
    }
    const auto elements = static_cast<Eigen::Index>(pkg.element_positions.size());
    for (std::size_t k = 0; k < pkg.S_matrices.size(); ++k) {
        const MatC& S = pkg.S_matrices[k];
        if (S.rows() != S.cols() || (elements > 0 && S.rows() != elements)) {
            throw std::runtime_error("S-matrix dimension mismatch at frequency " + std::to_string(k));
        }
    }
}

}  // namespace

void export_array_package_json(const std::string& path, const ArrayPackage& pkg) {
    check_package(pkg);
    detail::write_result_file(path, [&](std::ostream& out) { write_package(out, pkg); });
}

}  // namespace korvane
