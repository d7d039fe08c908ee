#pragma once
// The hand-vectorised kernels and how a variant is picked at run time.
//
// Every source under simd/ is compiled once per instruction set that this
// build has (CMakeLists.txt: on x86-64 the baseline, AVX2 and AVX-512, which
// defines KORVANE_X86_KERNELS for the library; elsewhere the baseline only),
// with KORVANE_ISA naming the set, its -m flags, -fopenmp-simd and
// -fno-math-errno. A kernel is a function template over VectorIsa that its
// source defines and explicitly instantiates for KORVANE_ISA alone. The rest
// of a kernel source has internal linkage and includes neither Eigen nor
// code that instantiates library templates, so the linker never hands one
// variant's instructions to code that runs on another. Callers pass the
// variant as a run-time value through call_variant, normally
// widest_vector_isa(); tests run every variant up to it.

#include <type_traits>

namespace korvane::detail {

// Instruction sets of the kernels' compiled variants, narrowest first.
enum class VectorIsa { portable, avx2, avx512 };

// The widest variant that this build has and the running CPU executes.
VectorIsa widest_vector_isa();

// call(std::integral_constant<VectorIsa, isa>{}), so that the call can name
// kernel<decltype(variant)::value>; isa must be a variant of this build that
// the CPU executes.
template <class Call>
decltype(auto) call_variant([[maybe_unused]] VectorIsa isa, Call&& call) {
#if defined(KORVANE_X86_KERNELS)
    if (isa == VectorIsa::avx512) return call(std::integral_constant<VectorIsa, VectorIsa::avx512>{});
    if (isa == VectorIsa::avx2) return call(std::integral_constant<VectorIsa, VectorIsa::avx2>{});
#endif
    return call(std::integral_constant<VectorIsa, VectorIsa::portable>{});
}

}  // namespace korvane::detail
