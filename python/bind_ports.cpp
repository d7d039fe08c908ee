// Python face of the port modes, port surfaces and wave ports.
#include "opaque_types.hpp"
#include "registration.hpp"

#include "korvane/port_eigenvector.hpp"
#include "korvane/port_modes.hpp"
#include "korvane/wave_port.hpp"

namespace py = pybind11;

namespace korvane::python {

// Registers the polarization enumeration first; solve_port_eigens takes it as its pol argument.
void register_ports(py::module_& m) {
    py::enum_<ModePolarization>(m, "ModePolarization")
        .value("TE", ModePolarization::TE)
        .value("TM", ModePolarization::TM);

    // Every field except pol is a plain read-write member, so a mode can be assembled by hand
    // before being passed to build_wave_port.
    py::class_<PortMode>(m, "PortMode", "Modal solution for a port cross-section.")
        .def(py::init<>())
        // By value: a read is a new enumeration object, not a view of the member.
        .def_property(
            "pol", [](const PortMode& mode) { return mode.pol; },
            [](PortMode& mode, ModePolarization pol) { mode.pol = pol; })
        .def_readwrite("fc", &PortMode::fc)
        .def_readwrite("kc", &PortMode::kc)
        .def_readwrite("omega", &PortMode::omega)
        .def_readwrite("eps", &PortMode::eps)
        .def_readwrite("mu", &PortMode::mu)
        .def_readwrite("beta", &PortMode::beta)
        .def_readwrite("Z0", &PortMode::Z0)
        .def_readwrite("field", &PortMode::field);

    // Two constructors are bound: the empty one leaves a and b at the struct's defaults, and the
    // other sets width and then height. Both fields stay writable afterwards.
    py::class_<RectWaveguidePort>(m, "RectWaveguidePort", "Rectangular waveguide port dimensions.")
        .def(py::init<>())
        .def(py::init<double, double>(), py::arg("a"), py::arg("b"))
        .def_readwrite("a", &RectWaveguidePort::a, "Width in meters")
        .def_readwrite("b", &RectWaveguidePort::b, "Height in meters");

    // The arguments are mesh, num_modes, omega, eps_r, mu_r and pol, in that order, and all six
    // are required.
    m.def("solve_port_eigens", &solve_port_eigens, py::arg("mesh"), py::arg("num_modes"), py::arg("omega"),
          py::arg("eps_r"), py::arg("mu_r"), py::arg("pol"), "Solve 2D eigenmode problem on port cross-section.");
    m.def("solve_te10_mode", &solve_te10_mode, py::arg("port"), py::arg("freq"),
          "Compute analytical TE10 mode for rectangular waveguide.");
    m.def("straight_waveguide_sparams", &straight_waveguide_sparams, py::arg("port"), py::arg("length"),
          py::arg("freq"), "Compute analytical S-parameters for straight waveguide section.");

    // The mesh property returns the member with reference_internal, so the Python Mesh refers into
    // the surface and keeps the surface alive. Because the property is read-only, the mesh can be
    // reached but not replaced.
    py::class_<PortSurfaceMesh>(m, "PortSurfaceMesh", "Surface mesh extracted from a volume port.")
        .def(py::init<>())
        .def_property_readonly(
            "mesh", [](PortSurfaceMesh& surface) -> Mesh& { return surface.mesh; },
            py::return_value_policy::reference_internal)
        .def_readonly("volume_tri_indices", &PortSurfaceMesh::volume_tri_indices);

    // All four members are writable, so edges or weights can be replaced after build_wave_port has
    // filled them.
    py::class_<WavePort>(m, "WavePort", "Wave port definition with modal data.")
        .def(py::init<>())
        .def_readwrite("surface_tag", &WavePort::surface_tag)
        .def_readwrite("mode", &WavePort::mode)
        .def_readwrite("edges", &WavePort::edges)
        .def_readwrite("weights", &WavePort::weights);

    m.def("extract_surface_mesh", &extract_surface_mesh, py::arg("mesh"), py::arg("surface_tag"),
          "Extract a surface mesh for a port.");
    // The volume mesh and the surface are separate arguments, and both are required along with the
    // mode.
    m.def("build_wave_port", &build_wave_port, py::arg("volume_mesh"), py::arg("surface"), py::arg("mode"),
          "Project a modal field onto port edges.");
    // Fills the caller's mode in place.
    m.def("populate_te10_field", &populate_te10_field, py::arg("surface"), py::arg("port"), py::arg("mode"),
          "Populate TE10 mode field on a surface mesh using analytical formula.");
}

// Kept apart from register_ports, so whether these two functions are added to m depends on whether
// this is called.
void register_eigenvector_ports(py::module_& m) {
    m.def("compute_te_eigenvector", &compute_te_eigenvector, py::arg("mesh"), py::arg("pec_edges"),
          py::arg("target_kc_sq"), "Compute 3D FEM eigenvector for a TE mode with given cutoff wavenumber.");
    // pec_edges is taken here as well as by compute_te_eigenvector above.
    m.def("build_wave_port_from_eigenvector", &build_wave_port_from_eigenvector, py::arg("mesh"),
          py::arg("surface"), py::arg("eigenvector"), py::arg("mode"), py::arg("pec_edges"),
          "Build wave port using 3D FEM eigenvector as weights.");
}

}  // namespace korvane::python
