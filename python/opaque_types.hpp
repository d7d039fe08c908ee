#pragma once
// Included first by every binding file: the complex sparse matrix and the
// complex vector stay bound classes (SpMatC, VecC) and are never converted
// to NumPy arrays by the Eigen casters, and objects never initialised are
// refused (uninitialised.hpp).

#include "korvane/linalg.hpp"
#include "uninitialised.hpp"

#include <pybind11/pybind11.h>

PYBIND11_MAKE_OPAQUE(korvane::SpMatC)
PYBIND11_MAKE_OPAQUE(korvane::VecC)

#include <pybind11/eigen.h>
#include <pybind11/stl.h>
