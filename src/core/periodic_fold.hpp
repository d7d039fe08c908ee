#pragma once
// Folding periodic slave unknowns into their masters in an assembled system.

#include "korvane/linalg.hpp"
#include "korvane/periodic.hpp"

#include <complex>
#include <cstdint>
#include <unordered_set>

namespace korvane::detail {

// True for a PEC edge.
inline bool is_dirichlet(const std::unordered_set<std::int32_t>& dirichlet_edges, std::int32_t e) {
    return dirichlet_edges.count(e) != 0;
}

// The factor c of a pair: x_slave = c x_master.
inline std::complex<double> fold_factor(const PeriodicBC& pbc, const PeriodicPair& pair) {
    return pbc.phase_shift * static_cast<double>(pair.master_orient) * static_cast<double>(pair.slave_orient);
}

// For each pair in order whose edges are both free, with c = phase_shift *
// master_orient * slave_orient: row m += conj(c) row s, then column m +=
// c column s, then b[m] += conj(c) b[s]; each pair sees the system as the
// pairs before it left it. Then every free slave gets an identity row and
// column and b[s] = 0. With x_s = c x_m and no edge both a master and a slave,
// the result is T^H A T y = T^H b. Exact zeros are dropped from A.
// Throws std::out_of_range when a pair names an edge outside A.
void fold_periodic_pairs(SpMatC& A, VecC& b, const PeriodicBC& pbc,
                         const std::unordered_set<std::int32_t>& dirichlet_edges);

// The right-hand-side part of fold_periodic_pairs alone, for a new
// excitation of a system folded before.
void fold_periodic_rhs(VecC& b, const PeriodicBC& pbc, const std::unordered_set<std::int32_t>& dirichlet_edges);

}  // namespace korvane::detail
