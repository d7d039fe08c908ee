#pragma once
// Assembled finite-element systems and the functions that build them.

#include "korvane/linalg.hpp"
#include "korvane/mesh.hpp"
#include "korvane/pec.hpp"

namespace korvane {

// Parameters of the scalar Helmholtz problem; the scalar assembly reads neither.
struct ScalarHelmholtzParams {
    double k0 = 0.0;     // wavenumber (rad/m)
    double eps_r = 1.0;  // relative permittivity
};

// Scalar (nodal) system A x = b: one unknown per position in Mesh::nodes.
struct ScalarAssembly {
    SpMatC A;
    VecC b;
};

// The nodal system of the mesh: the identity with a zero right-hand side,
// the PEC nodes of bc held at zero. Throws std::out_of_range when a node
// position of bc lies outside the mesh.
ScalarAssembly assemble_scalar_helmholtz(const Mesh& mesh, const ScalarHelmholtzParams& params, const BC& bc);

}  // namespace korvane
