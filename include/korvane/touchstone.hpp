#pragma once
// Touchstone (version 1) files of S-parameters: frequencies in Hz, numbers
// with 12 significant digits.

#include "korvane/linalg.hpp"
#include "korvane/port_modes.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

// Number pair written per complex value; a value naming no member writes RI.
enum class TouchstoneFormat : std::int32_t {
    // real part, imaginary part
    RI = 0,
    // magnitude, angle in degrees
    MA = 1,
    // magnitude in dB, angle in degrees
    DB = 2,
};

struct TouchstoneOptions {
    TouchstoneFormat format = TouchstoneFormat::RI;
    // Reference impedance of every port, ohms.
    double z0 = 50.0;
};

// Writes one two-port record per frequency (Hz), as RI values for a 50 ohm
// reference; records beyond the frequencies are ignored. Throws
// std::runtime_error when there are fewer records than frequencies, a
// frequency or S-parameter is NaN or infinite, or the frequencies are not
// non-negative and strictly increasing (all before touching the file), and
// when the file cannot be opened or written, with the system's reason in
// parentheses (an existing file the caller may not write is refused and kept).
void write_touchstone(const std::string& path, const std::vector<double>& freq, const std::vector<SParams2>& data);

// Writes one N-port S-matrix per frequency (Hz), 1 to 99 ports, in the
// format and reference impedance of `opts`. Throws std::runtime_error for
// empty or inconsistent data, a reference impedance that is not positive and
// finite, a NaN or infinite frequency or S-parameter, and frequencies that
// are not non-negative and strictly increasing, all before touching the
// file, and when the file cannot be opened or written, with the system's
// reason in parentheses (an existing file the caller may not write is
// refused and kept).
void write_touchstone_nport(const std::string& path, const std::vector<double>& freq,
                            const std::vector<MatC>& S_matrices, const TouchstoneOptions& opts = {});

// File extension for a port count, ".s2p" for 2; throws std::runtime_error
// outside 1..99.
std::string touchstone_extension(std::int32_t num_ports);

}  // namespace korvane
