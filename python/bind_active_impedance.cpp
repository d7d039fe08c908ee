// Python face of the active impedance and scan analysis and of the coupling
// analysis.
#include "opaque_types.hpp"
#include "registration.hpp"

#include "korvane/active_impedance.hpp"
#include "korvane/coupling_analysis.hpp"

namespace py = pybind11;

namespace korvane::python {

void register_active_impedance(py::module_& m) {
    // Z_active and Gamma_active read as live VecC views of the members.
    py::class_<ActiveImpedanceResult>(m, "ActiveImpedanceResult", "Active impedance calculation result.")
        .def(py::init<>())
        .def_readwrite("theta", &ActiveImpedanceResult::theta)
        .def_readwrite("phi", &ActiveImpedanceResult::phi)
        .def_readwrite("Z_active", &ActiveImpedanceResult::Z_active)
        .def_readwrite("Gamma_active", &ActiveImpedanceResult::Gamma_active)
        .def_readwrite("scan_loss_db", &ActiveImpedanceResult::scan_loss_db);

    // The py::arg lists give the Python keyword names in the C++ parameter order. pybind11 rejects
    // at compile time a list whose length differs from the function's parameter count, so any
    // change to a signature needs a matching change here.
    m.def("uniform_scan_excitation", &uniform_scan_excitation, "Generate uniform phase excitation for scanning.",
          py::arg("num_elements"), py::arg("positions"), py::arg("theta"), py::arg("phi"), py::arg("k0"));
    m.def("compute_active_impedance", &compute_active_impedance, "Compute active impedance for given excitation.",
          py::arg("coupling"), py::arg("excitation"));
    m.def("active_impedance_scan", &active_impedance_scan, "Compute active impedance over scan angle sweep.",
          py::arg("coupling"), py::arg("positions"), py::arg("theta_rad"), py::arg("phi_rad"), py::arg("k0"));
    // Takes only the reflection coefficients, under the keyword Gamma_active, which is also the
    // name of the result field.
    m.def("active_vswr", &active_vswr, "Compute VSWR from active reflection coefficient.", py::arg("Gamma_active"));

    // The fields are read-only from Python. The default constructor still lets Python build one,
    // whose fields then keep their C++ defaults.
    py::class_<CouplingCoefficient>(m, "CouplingCoefficient", "Coupling coefficient between ports.")
        .def(py::init<>())
        .def_readonly("port_i", &CouplingCoefficient::port_i)
        .def_readonly("port_j", &CouplingCoefficient::port_j)
        .def_readonly("S_ij", &CouplingCoefficient::S_ij)
        .def_readonly("magnitude_db", &CouplingCoefficient::magnitude_db)
        .def_readonly("phase_deg", &CouplingCoefficient::phase_deg)
        .def_readonly("distance", &CouplingCoefficient::distance);

    // The empty default for positions is converted to a Python value once, at registration, and
    // used whenever the caller leaves it out.
    m.def("extract_all_couplings", &extract_all_couplings, "Extract all coupling coefficients from S-matrix.",
          py::arg("S"), py::arg("positions") = std::vector<Eigen::Vector3d>{});

    // Read-only like CouplingCoefficient, so assigning a field from Python raises AttributeError.
    py::class_<CouplingStats>(m, "CouplingStats", "Coupling statistics.")
        .def(py::init<>())
        .def_readonly("max_coupling_db", &CouplingStats::max_coupling_db)
        .def_readonly("min_coupling_db", &CouplingStats::min_coupling_db)
        .def_readonly("mean_coupling_db", &CouplingStats::mean_coupling_db)
        .def_readonly("std_coupling_db", &CouplingStats::std_coupling_db)
        .def_readonly("max_coupling_i", &CouplingStats::max_coupling_i)
        .def_readonly("max_coupling_j", &CouplingStats::max_coupling_j);

    m.def("compute_coupling_stats", &compute_coupling_stats, "Compute coupling statistics on S-matrix.", py::arg("S"));
    m.def("find_scan_blindness", &find_scan_blindness,
          "Find scan blindness angles where active VSWR exceeds threshold.\n"
          "Returns a map of element index to vector of blindness angles (radians).",
          py::arg("scan_results"), py::arg("vswr_threshold") = 10.0);
    // Needs positions, unlike extract_all_couplings, where they are optional.
    m.def("coupling_vs_separation", &coupling_vs_separation,
          "Compute coupling magnitude vs. element separation distance.\n"
          "Returns map from distance bin (mm) to average coupling (dB).",
          py::arg("S"), py::arg("positions"));
    // max_neighbors falls back to 4 when omitted; S and positions have no default.
    m.def("extract_nearest_neighbor_coupling", &extract_nearest_neighbor_coupling,
          "Extract mutual coupling between nearest neighbors only.", py::arg("S"), py::arg("positions"),
          py::arg("max_neighbors") = 4);
}

}  // namespace korvane::python
