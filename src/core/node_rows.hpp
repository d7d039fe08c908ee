#pragma once
// Rows 0..n-1 for the node IDs that a mesh's elements name, so that tables
// over those nodes are plain arrays.

#include "core/flat_index.hpp"
#include "korvane/mesh.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace korvane::detail {

// Calls visit(id) for each node ID in the connectivity of the tetrahedra,
// then of the triangles, in element order.
template <class Visit>
void for_each_element_node(const Mesh& mesh, const Visit& visit) {
    for (const Element& tet : mesh.tets) {
        for (int k = 0; k < 4; ++k) visit(tet.conn[k]);
    }
    for (const Element& tri : mesh.tris) {
        for (int k = 0; k < 3; ++k) visit(tri.conn[k]);
    }
}

// One row per distinct node ID that the tetrahedra and triangles name, with
// or without a node record, in order of first appearance. Dense IDs (a range
// no wider than the elements' node list, as Gmsh's 1..N) find their row in a
// direct table over the range, others through a FlatIndex; no hash is
// involved in the dense case.
class NodeRows {
public:
    explicit NodeRows(const Mesh& mesh) {
        std::int64_t first = std::numeric_limits<std::int64_t>::max();
        std::int64_t last = std::numeric_limits<std::int64_t>::min();
        std::size_t named = 0;
        for_each_element_node(mesh, [&](std::int64_t id) {
            first = std::min(first, id);
            last = std::max(last, id);
            ++named;
        });
        if (named == 0) return;
        // IDs lie in 0..2^32-1, so the range cannot overflow.
        dense_ = static_cast<std::uint64_t>(last - first) < named;
        if (dense_) {
            first_ = first;
            table_.assign(static_cast<std::size_t>(last - first) + 1, -1);
            for_each_element_node(mesh, [&](std::int64_t id) {
                std::int32_t& row = table_[static_cast<std::size_t>(id - first)];
                if (row < 0) row = count_++;
            });
        } else {
            sparse_ = FlatIndex(mesh.nodes.size());
            for_each_element_node(mesh, [&](std::int64_t id) {
                if (sparse_.find_or_add(static_cast<std::uint64_t>(id), count_) == count_) ++count_;
            });
        }
    }

    // Number of rows.
    std::int32_t size() const { return count_; }

    // The row of a node ID that the elements name.
    std::int32_t operator()(std::int64_t id) const {
        return dense_ ? table_[static_cast<std::size_t>(id - first_)] : sparse_.find(static_cast<std::uint64_t>(id));
    }

private:
    bool dense_ = true;
    // Dense: the row of ID first_ + i at i, -1 for an ID that no element names.
    std::int64_t first_ = 0;
    std::vector<std::int32_t> table_;
    // Sparse: the row under the ID.
    FlatIndex sparse_;
    std::int32_t count_ = 0;
};

}  // namespace korvane::detail
