#pragma once
// The complex matrix product B = S·A compiled once per x86 vector
// instruction set. Matrices are column-major with leading dimensions
// ld_s, ld_a and ld_b; S is rows × inner, A inner × cols, B rows × cols.
// Call a variant only on a CPU that offers its instructions. This header
// includes no Eigen: the variants carry their own copies of it.

#include <complex>
#include <cstddef>

namespace korvane::simd {

// AVX2 and FMA.
void product_avx2(const std::complex<double>* S, std::ptrdiff_t ld_s, const std::complex<double>* A,
                  std::ptrdiff_t ld_a, std::complex<double>* B, std::ptrdiff_t ld_b, std::ptrdiff_t rows,
                  std::ptrdiff_t inner, std::ptrdiff_t cols);

// AVX-512 F, DQ and VL, and FMA.
void product_avx512(const std::complex<double>* S, std::ptrdiff_t ld_s, const std::complex<double>* A,
                    std::ptrdiff_t ld_a, std::complex<double>* B, std::ptrdiff_t ld_b, std::ptrdiff_t rows,
                    std::ptrdiff_t inner, std::ptrdiff_t cols);

}  // namespace korvane::simd
