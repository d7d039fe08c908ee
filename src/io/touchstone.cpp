/*
 * Writes S-parameters as Touchstone files: a two-port table fixed to RI values and a 50-ohm
 * reference, and an n-port table whose value format and reference come from TouchstoneOptions.
 * Both public writers check all input before calling detail::write_result_file, so rejected input
 * throws std::runtime_error before any writing starts. write_touchstone_value formats one complex
 * number as the chosen number pair, and write_nport_block lays out one frequency's matrix.
 * touchstone_extension gives the file suffix for a port count in the same 1 to 99 range that the
 * n-port check accepts.
 */
#include "korvane/touchstone.hpp"

#include "detail.hpp"
#include "korvane/network.hpp"

#include <cmath>
#include <complex>
#include <ostream>
#include <stdexcept>

namespace korvane {

namespace {

const char* format_code(TouchstoneFormat format) {
    switch (format) {
        case TouchstoneFormat::MA: return "MA";
        case TouchstoneFormat::DB: return "DB";
        // Any format other than MA and DB is written as RI, the same default
        // write_touchstone_value uses.
        default: return "RI";
    }
}

// The number pair of one complex value, separated by one space.
void write_touchstone_value(std::ostream& out, TouchstoneFormat format, std::complex<double> z) {
    switch (format) {
        case TouchstoneFormat::MA:
            out << std::abs(z) << ' ' << detail::phase_degrees(z);
            break;
        case TouchstoneFormat::DB:
            // DB gives the magnitude in decibels through to_db, and the phase in degrees as in MA.
            out << to_db(std::abs(z)) << ' ' << detail::phase_degrees(z);
            break;
        default:
            out << z.real() << ' ' << z.imag();
            break;
    }
}

bool is_finite(std::complex<double> z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

// No Touchstone reader takes a NaN or infinite number: frequency i and its
// S-parameters must be finite.
void check_finite(double freq, bool values_finite, std::size_t i) {
    if (!std::isfinite(freq)) throw std::runtime_error("Frequency must be finite: " + std::to_string(i));
    if (!values_finite) throw std::runtime_error("S-parameters must be finite at frequency " + std::to_string(i));
}

// Touchstone frequencies start at zero or above and rise strictly; the first
// index that breaks that order is reported.
void check_increasing(const std::vector<double>& freq) {
    for (std::size_t i = 0; i < freq.size(); ++i) {
        // The first frequency is only checked for sign. Example: {0, 1e9, 1e9} throws with index 2
        // because 1e9 does not rise above 1e9, and {-1} throws with index 0.
        if (freq[i] < 0.0 || (i > 0 && freq[i] <= freq[i - 1])) {
            throw std::runtime_error("Frequencies must be non-negative and increasing: " + std::to_string(i));
        }
    }
}

void check_nport_data(const std::vector<double>& freq, const std::vector<MatC>& S_matrices) {
    if (freq.empty() || S_matrices.empty()) throw std::runtime_error("Empty frequency or S-parameter data");
    // The port count comes from the first matrix and must fit the 1 to 99 range of
    // touchstone_extension. Every other matrix is then held to n by n.
    const Eigen::Index n = S_matrices.front().rows();
    if (n < 1 || n > 99) throw std::runtime_error("Invalid number of ports: " + std::to_string(n));
    for (std::size_t k = 0; k < S_matrices.size(); ++k) {
        if (S_matrices[k].rows() != n || S_matrices[k].cols() != n) {
            throw std::runtime_error("S-matrix dimension mismatch at frequency " + std::to_string(k));
        }
    }
    // The counts are compared last, so a dimension mismatch at some index is reported before a
    // count mismatch.
    if (S_matrices.size() != freq.size()) throw std::runtime_error("Frequency and S-matrix count mismatch");
}

void check_nport_values(const std::vector<double>& freq, const std::vector<MatC>& S_matrices,
                        const TouchstoneOptions& opts) {
    // Written as !(z0 > 0) so that a NaN reference fails here too, since every comparison with NaN
    // is false.
    if (!(opts.z0 > 0.0) || !std::isfinite(opts.z0)) {
        throw std::runtime_error("Reference impedance must be positive and finite");
    }
    // Indexing S_matrices by frequency index relies on check_nport_data having run first and
    // matched the two counts.
    for (std::size_t i = 0; i < freq.size(); ++i) check_finite(freq[i], S_matrices[i].allFinite(), i);
    check_increasing(freq);
}

// One frequency block. Two-ports use the order S11 S21 S12 S22 on one line;
// larger networks go row by row, each row on new lines of at most four values.
void write_nport_block(std::ostream& out, TouchstoneFormat format, double freq, const MatC& S) {
    out << freq;
    const Eigen::Index n = S.rows();
    // For one or two ports the matrix goes column by column on the frequency line: a two-port
    // gives S11 S21 S12 S22, and a one-port only S11.
    if (n <= 2) {
        for (Eigen::Index c = 0; c < n; ++c) {
            for (Eigen::Index r = 0; r < n; ++r) {
                out << ' ';
                write_touchstone_value(out, format, S(r, c));
            }
        }
    } else {
        for (Eigen::Index r = 0; r < n; ++r) {
            for (Eigen::Index c = 0; c < n; ++c) {
                // Each row after the first starts a new line, and a row wraps after every fourth
                // value. Example n = 5: the frequency line holds S11..S14, then S15 follows on its
                // own line, then S21..S24 on the next.
                if ((r > 0 && c == 0) || (c > 0 && c % 4 == 0)) out << '\n';
                out << ' ';
                write_touchstone_value(out, format, S(r, c));
            }
        }
    }
    out << '\n';
}

}  // namespace

void write_touchstone(const std::string& path, const std::vector<double>& freq, const std::vector<SParams2>& data) {
    // Extra entries in data beyond freq are allowed and ignored. With an empty freq only the
    // header line is written.
    if (data.size() < freq.size()) throw std::runtime_error("Frequency and S-parameter count mismatch");
    for (std::size_t i = 0; i < freq.size(); ++i) {
        const SParams2& s = data[i];
        check_finite(freq[i], is_finite(s.s11) && is_finite(s.s21) && is_finite(s.s12) && is_finite(s.s22), i);
    }
    check_increasing(freq);
    detail::write_result_file(path, [&](std::ostream& out) {
        out << "# Hz S RI R 50\n";
        for (std::size_t i = 0; i < freq.size(); ++i) {
            const SParams2& s = data[i];
            out << freq[i];
            for (const std::complex<double> z : {s.s11, s.s21, s.s12, s.s22}) {
                out << ' ';
                write_touchstone_value(out, TouchstoneFormat::RI, z);
            }
            out << '\n';
        }
    });
}

void write_touchstone_nport(const std::string& path, const std::vector<double>& freq,
                            const std::vector<MatC>& S_matrices, const TouchstoneOptions& opts) {
    check_nport_data(freq, S_matrices);
    check_nport_values(freq, S_matrices, opts);
    detail::write_result_file(path, [&](std::ostream& out) {
        // The option line carries the format code and z0 from opts, which must match how
        // write_nport_block formats each value.
        out << "! Touchstone file generated by Korvane\n"
            << "! Number of ports: " << S_matrices.front().rows() << '\n'
            << "# Hz S " << format_code(opts.format) << " R " << opts.z0 << '\n';
        for (std::size_t i = 0; i < freq.size(); ++i) write_nport_block(out, opts.format, freq[i], S_matrices[i]);
    });
}

std::string touchstone_extension(std::int32_t num_ports) {
    // Example: 4 gives ".s4p". Zero, negative values and 100 or more throw.
    if (num_ports <= 0 || num_ports >= 100) {
        throw std::runtime_error("Invalid number of ports: " + std::to_string(num_ports));
    }
    return ".s" + std::to_string(num_ports) + "p";
}

}  // namespace korvane
