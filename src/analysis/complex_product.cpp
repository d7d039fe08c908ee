#include "complex_product.hpp"

#include "simd/wide_product.hpp"

namespace korvane::detail {

VectorIsa widest_vector_isa() {
#if defined(KORVANE_X86_PRODUCTS)
    // libgcc's feature flags, which also require the OS to save the vector registers.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("fma")) {
        return VectorIsa::avx512;
    }
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return VectorIsa::avx2;
#endif
    return VectorIsa::portable;
}

void complex_product([[maybe_unused]] VectorIsa isa, const Eigen::Ref<const MatC>& S, const Eigen::Ref<const MatC>& A,
                     Eigen::Ref<MatC> B) {
#if defined(KORVANE_X86_PRODUCTS)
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
