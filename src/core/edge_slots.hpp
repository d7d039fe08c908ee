#pragma once
// The global edges met so far, found by their two node IDs: each look-up
// reads one cache line in the common case, whatever the element order.

#include "core/flat_index.hpp"
#include "korvane/mesh.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane::detail {

// Edges (lo, hi), lo <= hi node IDs in 0..2^32-1, grouped by the row of
// their lower node (NodeRows): the first seven edges of a node sit in its
// own 64-byte line of slots (hi and position), any further ones (a node
// with more than seven higher neighbours) in a FlatIndex under
// edge_key(lo, hi).
class EdgeSlots {
public:
    explicit EdgeSlots(std::int32_t rows) : lines_(static_cast<std::size_t>(rows)) {}

    // Position of the edge (lo, hi) whose lower node has row `row`; an edge
    // not met before takes `next`.
    std::int32_t find_or_add(std::int32_t row, std::int64_t lo, std::int64_t hi, std::int32_t next) {
        Line& line = lines_[static_cast<std::size_t>(row)];
        const auto high = static_cast<std::uint32_t>(hi);
        for (std::uint32_t i = 0; i < line.used; ++i) {
            if (line.hi[i] == high) return line.edge[i];
        }
        if (line.used < kSlots) {
            line.hi[line.used] = high;
            line.edge[line.used] = next;
            ++line.used;
            return next;
        }
        return overflow_.find_or_add(edge_key(lo, hi), next);
    }

    // Starts loading the line of `row` into the cache.
    void prefetch(std::int32_t row) const { __builtin_prefetch(&lines_[static_cast<std::size_t>(row)]); }

private:
    static constexpr std::uint32_t kSlots = 7;

    struct alignas(64) Line {
        std::uint32_t hi[kSlots] = {};
        std::int32_t edge[kSlots] = {};
        std::uint32_t used = 0;
    };
    static_assert(sizeof(Line) == 64, "one line of slots per cache line");

    std::vector<Line> lines_;
    FlatIndex overflow_;
};

}  // namespace korvane::detail
