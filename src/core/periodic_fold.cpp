// Sparse fold of periodic slave unknowns into their masters.
//
// The fold changes only the rows and columns of master edges, and reads only
// the rows and columns of slave edges, so those rows and columns are copied
// out of A into short sparse lines, folded there pair by pair with the same
// arithmetic as a dense fold, and merged back with the untouched entries.
#include "periodic_fold.hpp"

#include "detail.hpp"

#include <algorithm>
#include <complex>
#include <tuple>
#include <utility>
#include <vector>

namespace korvane::detail {
namespace {

using Complex = std::complex<double>;

// One row or column of the system: (index, value), unsorted.
struct SparseLine {
    std::vector<std::pair<std::int32_t, Complex>> entries;

    // Adds v to the entry at i; true when the entry was not stored before.
    bool add(std::int32_t i, Complex v) {
        for (auto& [index, value] : entries) {
            if (index == i) {
                value += v;
                return false;
            }
        }
        entries.emplace_back(i, v);
        return true;
    }

    Complex get(std::int32_t i) const {
        for (const auto& [index, value] : entries) {
            if (index == i) return value;
        }
        return {};
    }
};

// The rows and columns of the paired edges while they are folded.
struct FoldLines {
    // edge -> line slot, -1 for an edge that no folded pair names
    std::vector<std::int32_t> slot;
    // slot -> edge
    std::vector<std::int32_t> edge;
    // whole rows of the paired edges
    std::vector<SparseLine> rows;
    // columns of the paired edges, rows of unpaired edges only
    std::vector<SparseLine> cols;
    // slot k -> slots whose row stores an entry in column edge[k]
    std::vector<std::vector<std::int32_t>> paired_rows_in_col;

    // Adds v to entry (i, j), j a paired edge.
    void add_to_column(std::int32_t i, std::int32_t j, Complex v) {
        const std::int32_t si = slot[i];
        if (si < 0) {
            cols[slot[j]].add(i, v);
        } else if (rows[si].add(j, v)) {
            paired_rows_in_col[slot[j]].push_back(si);
        }
    }
};

void check_pairs(const PeriodicBC& pbc, Eigen::Index n) {
    for (const PeriodicPair& pair : pbc.pairs) {
        check_edge_position(pair.master_edge, n);
        check_edge_position(pair.slave_edge, n);
    }
}

void fold_matrix(SpMatC& A, const PeriodicBC& pbc, const std::unordered_set<std::int32_t>& dirichlet_edges) {
    const Eigen::Index n = A.rows();

    FoldLines lines;
    lines.slot.assign(static_cast<std::size_t>(n), -1);
    for (const PeriodicPair& pair : pbc.pairs) {
        if (is_dirichlet(dirichlet_edges, pair.master_edge) || is_dirichlet(dirichlet_edges, pair.slave_edge)) continue;
        for (const std::int32_t e : {pair.master_edge, pair.slave_edge}) {
            if (lines.slot[e] >= 0) continue;
            lines.slot[e] = static_cast<std::int32_t>(lines.edge.size());
            lines.edge.push_back(e);
        }
    }
    const std::size_t num_lines = lines.edge.size();
    lines.rows.resize(num_lines);
    lines.cols.resize(num_lines);
    lines.paired_rows_in_col.resize(num_lines);
    for (Eigen::Index j = 0; j < A.outerSize(); ++j) {
        const std::int32_t sj = lines.slot[j];
        for (SpMatC::InnerIterator it(A, j); it; ++it) {
            const std::int32_t si = lines.slot[it.row()];
            if (si >= 0) {
                lines.rows[si].entries.emplace_back(static_cast<std::int32_t>(j), it.value());
                if (sj >= 0) lines.paired_rows_in_col[sj].push_back(si);
            } else if (sj >= 0) {
                lines.cols[sj].entries.emplace_back(static_cast<std::int32_t>(it.row()), it.value());
            }
        }
    }

    // Each step reads a copy of the slave line, so a pair whose master is its
    // own slave folds like the dense update does.
    std::vector<std::pair<std::int32_t, Complex>> slave_line;
    for (const PeriodicPair& pair : pbc.pairs) {
        const std::int32_t m = pair.master_edge;
        const std::int32_t s = pair.slave_edge;
        if (is_dirichlet(dirichlet_edges, m) || is_dirichlet(dirichlet_edges, s)) continue;
        const Complex c = fold_factor(pbc, pair);
        const std::int32_t sm = lines.slot[m];
        const std::int32_t ss = lines.slot[s];

        slave_line = lines.rows[ss].entries;
        for (const auto& [j, value] : slave_line) {
            if (lines.rows[sm].add(j, std::conj(c) * value) && lines.slot[j] >= 0) {
                lines.paired_rows_in_col[lines.slot[j]].push_back(sm);
            }
        }

        slave_line = lines.cols[ss].entries;
        for (const std::int32_t r : lines.paired_rows_in_col[ss]) {
            slave_line.emplace_back(lines.edge[r], lines.rows[r].get(s));
        }
        for (const auto& [i, value] : slave_line) lines.add_to_column(i, m, c * value);
    }

    std::vector<char> identity(static_cast<std::size_t>(n), 0);
    for (const PeriodicPair& pair : pbc.pairs) {
        if (!is_dirichlet(dirichlet_edges, pair.slave_edge)) identity[pair.slave_edge] = 1;
    }

    // Entries of the paired rows, ordered by column, then row.
    struct Entry {
        std::int32_t col;
        std::int32_t row;
        Complex value;
    };
    std::vector<Entry> paired;
    for (std::size_t k = 0; k < num_lines; ++k) {
        const std::int32_t i = lines.edge[k];
        if (identity[i]) continue;
        for (const auto& [j, value] : lines.rows[k].entries) {
            if (!identity[j]) paired.push_back({j, i, value});
        }
    }
    std::sort(paired.begin(), paired.end(),
              [](const Entry& a, const Entry& b) { return a.col != b.col ? a.col < b.col : a.row < b.row; });
    for (SparseLine& col : lines.cols) std::sort(col.entries.begin(), col.entries.end(), [](const auto& a, const auto& b) {
        return a.first < b.first;
    });

    SpMatC folded(n, n);
    folded.reserve(A.nonZeros() + static_cast<Eigen::Index>(paired.size()) + n);
    auto next = paired.cbegin();
    std::vector<std::pair<std::int32_t, Complex>> column;
    for (Eigen::Index j = 0; j < n; ++j) {
        folded.startVec(j);
        if (identity[j]) {
            folded.insertBack(j, j) = 1.0;
            continue;
        }
        // Unpaired rows, from A or from the folded column; then merged with
        // the paired rows by row index.
        column.clear();
        const std::int32_t sj = lines.slot[j];
        if (sj < 0) {
            for (SpMatC::InnerIterator it(A, j); it; ++it) {
                const auto i = static_cast<std::int32_t>(it.row());
                if (lines.slot[i] < 0 && !identity[i]) column.emplace_back(i, it.value());
            }
        } else {
            for (const auto& [i, value] : lines.cols[sj].entries) {
                if (!identity[i]) column.emplace_back(i, value);
            }
        }
        auto unpaired = column.cbegin();
        while (unpaired != column.cend() || (next != paired.cend() && next->col == j)) {
            std::int32_t i;
            Complex value;
            if (next == paired.cend() || next->col != j ||
                (unpaired != column.cend() && unpaired->first < next->row)) {
                std::tie(i, value) = *unpaired++;
            } else {
                i = next->row;
                value = (next++)->value;
            }
            if (value != Complex(0.0, 0.0)) folded.insertBack(i, j) = value;
        }
    }
    folded.finalize();
    A = std::move(folded);
}

}  // namespace

void fold_periodic_pairs(SpMatC& A, VecC& b, const PeriodicBC& pbc,
                         const std::unordered_set<std::int32_t>& dirichlet_edges) {
    if (pbc.pairs.empty()) return;
    check_pairs(pbc, A.rows());
    fold_matrix(A, pbc, dirichlet_edges);
    fold_periodic_rhs(b, pbc, dirichlet_edges);
}

void fold_periodic_rhs(VecC& b, const PeriodicBC& pbc, const std::unordered_set<std::int32_t>& dirichlet_edges) {
    check_pairs(pbc, b.size());
    for (const PeriodicPair& pair : pbc.pairs) {
        if (is_dirichlet(dirichlet_edges, pair.master_edge) || is_dirichlet(dirichlet_edges, pair.slave_edge)) continue;
        b[pair.master_edge] += std::conj(fold_factor(pbc, pair)) * b[pair.slave_edge];
    }
    for (const PeriodicPair& pair : pbc.pairs) {
        if (!is_dirichlet(dirichlet_edges, pair.slave_edge)) b[pair.slave_edge] = 0.0;
    }
}

}  // namespace korvane::detail
