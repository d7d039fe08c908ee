// Python face of the periodic boundary conditions and the periodic
// S-parameter extraction.
#include "opaque_types.hpp"
#include "registration.hpp"
#include "views.hpp"

#include "korvane/periodic.hpp"
#include "korvane/sparams.hpp"

namespace py = pybind11;

namespace korvane::python {

// Registers the pair type before PeriodicBC so that lists of pairs can be converted when the pairs
// property is used.
void register_periodic(py::module_& m) {
    // All five members are writable, so pairs can be built or corrected by hand as well as
    // produced by build_periodic_pairs.
    py::class_<PeriodicPair>(m, "PeriodicPair", "Edge pair for periodic BC.")
        .def(py::init<>())
        .def_readwrite("master_edge", &PeriodicPair::master_edge)
        .def_readwrite("slave_edge", &PeriodicPair::slave_edge)
        .def_readwrite("master_orient", &PeriodicPair::master_orient)
        .def_readwrite("slave_orient", &PeriodicPair::slave_orient)
        .def_readwrite("translation", &PeriodicPair::translation);

    // Reading pairs goes through list_of_views with self. Assigning takes a full list of
    // PeriodicPair by value and hands it to replace_keeping_views, so each assignment replaces the
    // whole set of pairs rather than adding to it.
    py::class_<PeriodicBC>(m, "PeriodicBC", "Periodic boundary condition specification.")
        .def(py::init<>())
        .def_property(
            "pairs", [](py::object self) { return list_of_views(self.cast<PeriodicBC&>().pairs, self); },
            [](PeriodicBC& pbc, std::vector<PeriodicPair> pairs) { replace_keeping_views(pbc.pairs, std::move(pairs)); })
        .def_readwrite("period_vector", &PeriodicBC::period_vector)
        .def_readwrite("phase_shift", &PeriodicBC::phase_shift);

    // tolerance defaults to 1e-9 when it is omitted.
    m.def("build_periodic_pairs", &build_periodic_pairs, "Build periodic edge pairs from mesh surface tags.",
          py::arg("mesh"), py::arg("master_tag"), py::arg("slave_tag"), py::arg("period_vector"),
          py::arg("tolerance") = 1e-9);
    // Needs both the mesh and the periodic specification.
    m.def("validate_periodic_bc", &validate_periodic_bc, "Validate periodic BC pairs.", py::arg("mesh"),
          py::arg("pbc"));
    // Writes the caller's object.
    m.def("set_floquet_phase", &set_floquet_phase, "Set Floquet phase shift for transverse wave vector.",
          py::arg("pbc"), py::arg("k_transverse"));
    m.def("floquet_phase_from_angle", &floquet_phase_from_angle, "Compute Floquet phase from incidence angles.",
          py::arg("period_vector"), py::arg("theta"), py::arg("phi"), py::arg("k0"));
    m.def("count_surface_edges", &count_surface_edges, "Count edges on surface with given tag.", py::arg("mesh"),
          py::arg("surface_tag"));
    // Uses the same argument order and defaults as assemble_maxwell, with pbc inserted after bc.
    // The empty ports default is converted once, when this line runs.
    m.def("assemble_maxwell_periodic", &assemble_maxwell_periodic, "Assemble Maxwell system with periodic BC.",
          py::arg("mesh"), py::arg("params"), py::arg("bc"), py::arg("pbc"),
          py::arg("ports") = std::vector<WavePort>{}, py::arg("active_port_idx") = -1);
    // Unlike the periodic assembly, ports has no default here and must be passed.
    m.def("calculate_sparams_periodic", &calculate_sparams_periodic, "Calculate S-parameters with periodic BC.",
          py::arg("mesh"), py::arg("params"), py::arg("bc"), py::arg("pbc"), py::arg("ports"));
}

}  // namespace korvane::python
