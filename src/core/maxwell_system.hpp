#pragma once
// The Maxwell assembly with the outer faces that the absorbing boundary
// leaves alone given apart from the loaded ports: for the extractions that
// load their ports themselves, and for the periodic cell.

#include "korvane/assembly.hpp"

#include "core/absorbing_boundary.hpp"

namespace korvane::detail {

// assemble_maxwell(mesh, params, bc, ports, active_port_idx), whose
// absorbing boundary (with params.use_abc) skips the faces in `exclusions`
// instead of the faces of `ports`.
MaxwellAssembly assemble_maxwell(const Mesh& mesh, const MaxwellParams& params, const BC& bc,
                                 const std::vector<WavePort>& ports, std::int32_t active_port_idx,
                                 const AbsorbingBoundaryExclusions& exclusions);

}  // namespace korvane::detail
