// Python face of the S-parameter extraction.
#include "opaque_types.hpp"
#include "registration.hpp"

#include "korvane/sparams.hpp"

#include <utility>
#include <vector>

namespace py = pybind11;

namespace korvane::python {

// A list of wave ports converted into copies for the library, together with
// the sequence it came from, so that results can be written back into the
// caller's objects position by position.
struct PortsInPlace {
    std::vector<WavePort> copies;
    py::object source;
};

}  // namespace korvane::python

namespace pybind11::detail {

// Converts exactly as a list of WavePort does (same signature text), and
// keeps the source sequence; a consumed iterable is kept as its tuple.
template <>
struct type_caster<korvane::python::PortsInPlace> {
    using Ports = std::vector<korvane::WavePort>;
    PYBIND11_TYPE_CASTER(korvane::python::PortsInPlace, make_caster<Ports>::name);

    bool load(handle src, bool convert) {
        if (!object_is_convertible_to_std_vector(src)) return false;
        object sequence_of_ports;
        if (isinstance<sequence>(src)) {
            sequence_of_ports = reinterpret_borrow<object>(src);
        } else if (convert) {
            sequence_of_ports = tuple(reinterpret_borrow<iterable>(src));
        } else {
            return false;
        }
        make_caster<Ports> ports;
        if (!ports.load(sequence_of_ports, convert)) return false;
        value.copies = cast_op<Ports&&>(std::move(ports));
        value.source = std::move(sequence_of_ports);
        return true;
    }
};

}  // namespace pybind11::detail

namespace korvane::python {

void register_sparams(py::module_& m) {
    m.def("calculate_sparams", &calculate_sparams, "Calculates S-parameters for a set of wave ports.",
          py::arg("mesh"), py::arg("params"), py::arg("bc"), py::arg("ports"));
    m.def(
        "normalize_port_weights",
        [](const Mesh& mesh, const MaxwellParams& params, const BC& bc, PortsInPlace ports) {
            korvane::normalize_port_weights(mesh, params, bc, ports.copies);
            // Assigned into the existing vectors, so views of them show the new values.
            const auto source = py::reinterpret_borrow<py::sequence>(ports.source);
            for (std::size_t i = 0; i < ports.copies.size(); ++i) {
                source[i].cast<WavePort&>().weights = ports.copies[i].weights;
            }
        },
        "Normalize port weights so w^H A^-1 w = Z0 for proper S-parameter extraction.", py::arg("mesh"),
        py::arg("params"), py::arg("bc"), py::arg("ports"));
    m.def("calculate_sparams_eigenmode", &calculate_sparams_eigenmode,
          "Calculate S-parameters using direct eigenmode excitation (more accurate).", py::arg("mesh"),
          py::arg("params"), py::arg("bc"), py::arg("ports"));
}

}  // namespace korvane::python
