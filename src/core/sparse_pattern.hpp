#pragma once
// Sparse matrices built in two passes: the pattern first, then the values
// added in place. Nothing per entry is held beyond the matrix itself.

#include "korvane/linalg.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace korvane::detail {

// Pairs (key, item) grouped by key: the items of key k, in emission order,
// are items[start[k]] up to items[start[k + 1]].
struct Grouping {
    std::vector<std::int32_t> start;
    std::vector<std::int32_t> items;

    const std::int32_t* begin(std::int32_t key) const { return items.data() + start[key]; }
    const std::int32_t* end(std::int32_t key) const { return items.data() + start[key + 1]; }
};

// for_each_pair(emit) calls emit(key, item) for every pair, keys in
// 0..key_count-1; it is called twice and must emit the same pairs both times.
template <class ForEachPair>
Grouping group_by_key(std::size_t key_count, const ForEachPair& for_each_pair) {
    Grouping grouping;
    grouping.start.assign(key_count + 1, 0);
    for_each_pair([&](std::int32_t key, std::int32_t) { ++grouping.start[key + 1]; });
    std::partial_sum(grouping.start.begin(), grouping.start.end(), grouping.start.begin());
    grouping.items.resize(grouping.start.back());
    std::vector<std::int32_t> next(grouping.start.begin(), grouping.start.end() - 1);
    for_each_pair([&](std::int32_t key, std::int32_t item) { grouping.items[next[key]++] = item; });
    return grouping;
}

// A compressed n × n matrix whose column j stores, ascending, the distinct
// rows that rows_of(j, emit) passes to emit (repeats allowed). Every value
// starts at -0, so the first value added to an entry is kept bit for bit
// (-0 + v == v for every v, +0 and -0 included), as in a triplet sum.
template <class RowsOf>
SpMatC matrix_with_pattern(std::int32_t n, const RowsOf& rows_of) {
    SpMatC matrix(n, n);
    int* const outer = matrix.outerIndexPtr();
    std::vector<std::int32_t> last_column(n, -1);
    std::int64_t count = 0;
    for (std::int32_t col = 0; col < n; ++col) {
        rows_of(col, [&](std::int32_t row) {
            if (last_column[row] != col) {
                last_column[row] = col;
                ++count;
            }
        });
        if (count > std::numeric_limits<int>::max()) {
            throw std::length_error("System matrix has too many entries for 32-bit indices");
        }
        outer[col + 1] = static_cast<int>(count);
    }
    matrix.resizeNonZeros(static_cast<Eigen::Index>(count));
    int* const inner = matrix.innerIndexPtr();
    std::fill(last_column.begin(), last_column.end(), -1);
    for (std::int32_t col = 0; col < n; ++col) {
        int* rows = inner + outer[col];
        rows_of(col, [&](std::int32_t row) {
            if (last_column[row] != col) {
                last_column[row] = col;
                *rows++ = row;
            }
        });
        std::sort(inner + outer[col], rows);
    }
    std::fill(matrix.valuePtr(), matrix.valuePtr() + count, std::complex<double>(-0.0, -0.0));
    return matrix;
}

// Position in the value array of the stored entry (row, col) of a
// compressed matrix; the entry must be stored.
inline std::ptrdiff_t entry_position(const SpMatC& matrix, std::int32_t row, std::int32_t col) {
    const int* const inner = matrix.innerIndexPtr();
    const int* const outer = matrix.outerIndexPtr();
    return std::lower_bound(inner + outer[col], inner + outer[col + 1], row) - inner;
}

}  // namespace korvane::detail
