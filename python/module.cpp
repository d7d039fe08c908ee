// The pykorvane module body: registrations in their fixed order.
#include "opaque_types.hpp"
#include "registration.hpp"

PYBIND11_MODULE(pykorvane, m) {
    using namespace korvane::python;
    m.doc() = "Python bindings for the Korvane 3D FEM solver.";
    register_mesh(m);
    register_tags(m);
    register_sparse(m);
    register_maxwell_params(m);
    register_ports(m);
    register_maxwell_assembly(m);
    register_sparams(m);
    register_eigenvector_ports(m);
    register_solver(m);
    register_touchstone(m);
    register_network(m);
    register_periodic(m);
    register_active_impedance(m);
    register_embedded_patterns(m);
    register_far_field(m);
    register_materials(m);
    // After every registration: arms the check of every class above.
    refuse_uninitialised_objects(m);
}
