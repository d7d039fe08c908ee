/*
 * Computes B = S·A either with a hand-vectorised kernel chosen by the instruction set or with
 * Eigen's product. The x86 kernels are compiled only when KORVANE_X86_KERNELS is defined.
 */
#include "complex_product.hpp"

#include "simd/wide_product.hpp"

namespace korvane::detail {

void complex_product([[maybe_unused]] VectorIsa isa, const Eigen::Ref<const MatC>& S, const Eigen::Ref<const MatC>& A,
                     Eigen::Ref<MatC> B) {
#if defined(KORVANE_X86_KERNELS)
    if (isa != VectorIsa::portable) {
        const auto product = isa == VectorIsa::avx512 ? simd::product_avx512 : simd::product_avx2;
        product(S.data(), S.outerStride(), A.data(), A.outerStride(), B.data(), B.outerStride(), S.rows(), S.cols(),
                A.cols());
        return;
    }
#endif
    B.noalias() = S * A;
}

}  // namespace korvane::detail
