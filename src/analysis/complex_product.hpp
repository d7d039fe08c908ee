#pragma once
// Dense complex matrix product on the widest vector instructions that the
// running CPU offers, for the products that dominate an analysis (the scan
// excitations of a whole block of angles at once).

#include "vector_isa.hpp"

#include "korvane/linalg.hpp"

#include <Eigen/Core>

namespace korvane::detail {

// B = S·A with the variant `isa`, which the CPU must execute. Sizes must
// agree; the variants differ only by rounding.
void complex_product(VectorIsa isa, const Eigen::Ref<const MatC>& S, const Eigen::Ref<const MatC>& A,
                     Eigen::Ref<MatC> B);

// B = S·A with the widest variant.
inline void complex_product(const Eigen::Ref<const MatC>& S, const Eigen::Ref<const MatC>& A, Eigen::Ref<MatC> B) {
    complex_product(widest_vector_isa(), S, A, B);
}

}  // namespace korvane::detail
