// Python face of the linear solver.
#include "opaque_types.hpp"
#include "registration.hpp"

#include "korvane/solver.hpp"

namespace py = pybind11;

namespace korvane::python {

// SolveOptions is registered before solve_linear, because pybind11 converts the default options
// value to Python at the moment the function is defined.
void register_solver(py::module_& m) {
    py::class_<SolveOptions>(m, "SolveOptions", "Options for the linear solver.")
        .def(py::init<>())
        .def_readwrite("use_bicgstab", &SolveOptions::use_bicgstab, "Use BiCGSTAB solver.")
        .def_readwrite("tolerance", &SolveOptions::tolerance, "Convergence tolerance.")
        .def_readwrite("max_iterations", &SolveOptions::max_iterations, "Maximum iterations.")
        .def_readwrite("verbose", &SolveOptions::verbose, "Print progress to stderr.");

    // No constructor is bound, so Python cannot create a SolveResult; results come only from
    // solve_linear. x returns the stored vector with reference_internal, so the VecC view keeps
    // the result alive and is not a copy.
    py::class_<SolveResult>(m, "SolveResult", "Results from a linear solve.")
        .def_readonly("method", &SolveResult::method, "Solver method used.")
        .def_readonly("iters", &SolveResult::iters, "Number of iterations.")
        .def_readonly("residual", &SolveResult::residual, "Final residual error.")
        .def_readonly("converged", &SolveResult::converged, "Whether the solver converged.")
        .def_readonly("error_message", &SolveResult::error_message, "Error message if not converged.")
        .def_property_readonly(
            "x", [](SolveResult& r) -> VecC& { return r.x; }, py::return_value_policy::reference_internal,
            "Solution vector x.");

    // The default is one SolveOptions built at definition time, so its field values are the C++
    // struct's defaults.
    m.def("solve_linear", &solve_linear, "Solves a complex linear system Ax=b.", py::arg("A"), py::arg("b"),
          py::arg("options") = SolveOptions());
}

}  // namespace korvane::python
