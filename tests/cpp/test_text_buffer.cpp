/*
 * Checks that TextBuffer, a block-buffered writer onto an ostream, produces exactly the text the
 * ostream itself would produce. Doubles are compared in two FloatFormat modes: Scientific8 against
 * std::scientific with precision 8, and General6 against the stream's default. Integers,
 * characters and strings are compared across many block boundaries. Text reaches the stream only
 * after flush(), so each helper flushes before reading the result.
 */
#include "detail.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using korvane::detail::FloatFormat;
using korvane::detail::TextBuffer;

namespace {

// Values whose text is easy to get wrong: signed zeros, rounding to the
// next power of ten, exponent widths, subnormals, the extremes, infinities.
std::vector<double> awkward_values() {
    // Includes 9.9999995, 999999.5 and 99999.95, which round up to the next power of ten at the
    // precisions used, and 1e-310 and 5e-324, which are subnormal.
    std::vector<double> values = {0.0,    -0.0,    1.0,      -1.0,     0.5,        1e-7,    180.0,   57.29577951308232,
                                  9.9999995, 999999.5, 1e100,  -1e-100, 1e-310,     5e-324,  1e21,    123456789.0,
                                  0.1,    1.0 / 3, 2.5e-05, 99999.95, 0.000123456, 1e+05,   -3.0103};
    values.push_back(std::numeric_limits<double>::max());
    values.push_back(std::numeric_limits<double>::lowest());
    values.push_back(std::numeric_limits<double>::min());
    values.push_back(std::numeric_limits<double>::infinity());
    values.push_back(-std::numeric_limits<double>::infinity());
    values.push_back(std::numeric_limits<double>::quiet_NaN());
    // NaNs of both signs must print the same as the stream prints them.
    values.push_back(-std::numeric_limits<double>::quiet_NaN());
    // A fixed seed keeps the 20000 random values the same on every run.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-320, 300);
    // Magnitudes run from about 1e-320, deep in the subnormal range, up to about 1e301, so
    // exponents of one, two and three digits all appear.
    for (int i = 0; i < 20000; ++i) values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
    return values;
}

std::string buffered(FloatFormat format, const std::vector<double>& values) {
    std::ostringstream out;
    TextBuffer text(out, format);
    for (const double v : values) text << v << '\n';
    // Without this flush, the last partial block would be missing from out.
    text.flush();
    return out.str();
}

std::string streamed(void (*configure)(std::ostream&), const std::vector<double>& values) {
    std::ostringstream out;
    // The lambda sets the stream's format flags before any value is written.
    configure(out);
    for (const double v : values) out << v << '\n';
    return out.str();
}

}  // namespace

TEST(TextBuffer, ScientificTextIsTheStreamsWithPrecisionEight) {
    const std::vector<double> values = awkward_values();
    EXPECT_EQ(buffered(FloatFormat::Scientific8, values),
              streamed([](std::ostream& out) { out << std::scientific << std::setprecision(8); }, values));
    // A concrete anchor: 1.0 gives eight digits after the point and a two-digit exponent.
    EXPECT_EQ(buffered(FloatFormat::Scientific8, {1.0}), "1.00000000e+00\n");
}

TEST(TextBuffer, GeneralTextIsTheStreamsDefault) {
    const std::vector<double> values = awkward_values();
    EXPECT_EQ(buffered(FloatFormat::General6, values), streamed([](std::ostream&) {}, values));
    // Six significant digits with trailing zeros dropped: 57.29577951308232 becomes 57.2958, and
    // 1e-7 takes the form 1e-07.
    EXPECT_EQ(buffered(FloatFormat::General6, {0.5, 1e-7, 180.0, 57.29577951308232}), "0.5\n1e-07\n180\n57.2958\n");
}

TEST(TextBuffer, IntegersCharactersAndTextAcrossBlockBoundaries) {
    std::ostringstream out, expected;
    TextBuffer text(out, FloatFormat::General6);
    // Far more than one block, with a text longer than a block in between.
    const std::string long_text(100000, 'x');
    // 100000 lines, each with three integer types; for negative k, k % 7 is zero or negative,
    // since C++ truncates toward zero.
    for (std::int64_t k = -50000; k < 50000; ++k) {
        text << k << ' ' << static_cast<std::int32_t>(k % 7) << ',' << static_cast<std::size_t>(k + 50000) << "\n";
        expected << k << ' ' << k % 7 << ',' << k + 50000 << "\n";
        if (k == 0) {
            // A 100000-character string mid-run must pass through, even though it is longer than a
            // block.
            text << long_text;
            expected << long_text;
        }
    }
    // The int64 extremes; the minimum cannot be negated, so it tests the most negative case on its
    // own.
    text << std::numeric_limits<std::int64_t>::min() << ' ' << std::numeric_limits<std::int64_t>::max();
    expected << std::numeric_limits<std::int64_t>::min() << ' ' << std::numeric_limits<std::int64_t>::max();
    text.flush();
    EXPECT_EQ(out.str(), expected.str());
}
