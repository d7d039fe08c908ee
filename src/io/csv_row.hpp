#pragma once
// A row of the CSV tables: fields separated by "," without spaces or
// quoting, the line ended by "\n".

namespace korvane::detail {

// Writes the fields as one row into `out`, a stream or a TextBuffer, each in
// the number format `out` has.
template <class Out, class First, class... Rest>
void write_csv_row(Out& out, const First& first, const Rest&... rest) {
    out << first;
    ((out << ',' << rest), ...);
    out << '\n';
}

}  // namespace korvane::detail
