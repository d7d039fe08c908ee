// Python face of the S-parameter extraction.
#include "opaque_types.hpp"
#include "in_place.hpp"
#include "registration.hpp"

#include "korvane/sparams.hpp"

namespace py = pybind11;

namespace korvane::python {

void register_sparams(py::module_& m) {
    m.def("calculate_sparams", &calculate_sparams, "Calculates S-parameters for a set of wave ports.",
          py::arg("mesh"), py::arg("params"), py::arg("bc"), py::arg("ports"));
    // Wrapped because the library updates copies of the ports: InPlace converts the Python list
    // and keeps its source sequence, so each new weights vector can be assigned back into the
    // caller's WavePort at the same position.
    m.def(
        "normalize_port_weights",
        [](const Mesh& mesh, const MaxwellParams& params, const BC& bc, InPlace<WavePort> ports) {
            // Works on the copies only; the caller's objects change only in the loop below, and
            // only their weights field.
            korvane::normalize_port_weights(mesh, params, bc, ports.copies);
            // Assigned into the existing vectors, so views of them show the new values.
            for (std::size_t i = 0; i < ports.copies.size(); ++i) ports.original(i).weights = ports.copies[i].weights;
        },
        "Normalize port weights so w^H A^-1 w = Z0 for proper S-parameter extraction.", py::arg("mesh"),
        py::arg("params"), py::arg("bc"), py::arg("ports"));
    // Takes the same four arguments as calculate_sparams.
    m.def("calculate_sparams_eigenmode", &calculate_sparams_eigenmode,
          "Calculate S-parameters using direct eigenmode excitation (more accurate).", py::arg("mesh"),
          py::arg("params"), py::arg("bc"), py::arg("ports"));
}

}  // namespace korvane::python
