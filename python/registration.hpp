#pragma once
// One registration function per group, called by the module body in order.

#include <pybind11/pybind11.h>

namespace korvane::python {

void register_mesh(pybind11::module_& m);
void register_tags(pybind11::module_& m);
void register_sparse(pybind11::module_& m);
void register_maxwell_params(pybind11::module_& m);
void register_ports(pybind11::module_& m);
void register_maxwell_assembly(pybind11::module_& m);
void register_sparams(pybind11::module_& m);
void register_eigenvector_ports(pybind11::module_& m);
void register_solver(pybind11::module_& m);
void register_touchstone(pybind11::module_& m);
void register_network(pybind11::module_& m);
void register_periodic(pybind11::module_& m);
void register_active_impedance(pybind11::module_& m);
void register_embedded_patterns(pybind11::module_& m);
void register_far_field(pybind11::module_& m);
// Last: the submodule `materials`.
void register_materials(pybind11::module_& m);

}  // namespace korvane::python
