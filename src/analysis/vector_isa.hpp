#pragma once
// The x86 vector instruction sets that hot kernels are compiled for, and
// the widest one the running CPU executes.

namespace korvane::detail {

// Instruction sets of the kernels' compiled variants, narrowest first.
enum class VectorIsa { portable, avx2, avx512 };

// The widest variant that this build has and the running CPU executes.
VectorIsa widest_vector_isa();

}  // namespace korvane::detail
