// One variant of the complex matrix product, compiled with the vector
// instructions of KORVANE_ISA (avx2 or avx512). This file's copy of Eigen
// is renamed into a namespace of that instruction set: its instantiations
// use instructions that the running CPU may lack, and under Eigen's own
// names the linker could pick them for the rest of the library as well.
// Nothing here may include Eigen before the renaming.
#include "wide_product.hpp"

#define KORVANE_CONCAT_(a, b) a##b
#define KORVANE_CONCAT(a, b) KORVANE_CONCAT_(a, b)
#define Eigen KORVANE_CONCAT(korvane_eigen_, KORVANE_ISA)
#include <Eigen/Core>

namespace korvane::simd {

void KORVANE_CONCAT(product_, KORVANE_ISA)(const std::complex<double>* S, std::ptrdiff_t ld_s,
                                           const std::complex<double>* A, std::ptrdiff_t ld_a,
                                           std::complex<double>* B, std::ptrdiff_t ld_b, std::ptrdiff_t rows,
                                           std::ptrdiff_t inner, std::ptrdiff_t cols) {
    using Matrix = Eigen::Matrix<std::complex<double>, Eigen::Dynamic, Eigen::Dynamic>;
    using Stride = Eigen::OuterStride<>;
    const Eigen::Map<const Matrix, 0, Stride> s(S, rows, inner, Stride(ld_s));
    const Eigen::Map<const Matrix, 0, Stride> a(A, inner, cols, Stride(ld_a));
    Eigen::Map<Matrix, 0, Stride> b(B, rows, cols, Stride(ld_b));
    b.noalias() = s * a;
}

}  // namespace korvane::simd
