#pragma once
// Assembled finite-element systems and the functions that build them.

#include "korvane/linalg.hpp"

namespace korvane {

// Parameters of the scalar Helmholtz problem; the scalar assembly reads neither.
struct ScalarHelmholtzParams {
    double k0 = 0.0;     // wavenumber (rad/m)
    double eps_r = 1.0;  // relative permittivity
};

// Scalar (nodal) system A x = b: one unknown per mesh node position.
struct ScalarAssembly {
    SpMatC A;
    VecC b;
};

}  // namespace korvane
