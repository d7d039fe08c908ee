// Python face of the Touchstone writers.
#include "opaque_types.hpp"
#include "registration.hpp"

#include "korvane/touchstone.hpp"

namespace py = pybind11;

namespace korvane::python {

void register_touchstone(py::module_& m) {
    py::enum_<TouchstoneFormat>(m, "TouchstoneFormat")
        .value("RI", TouchstoneFormat::RI, "Real/Imaginary format")
        .value("MA", TouchstoneFormat::MA, "Magnitude/Angle format")
        .value("DB", TouchstoneFormat::DB, "dB/Angle format");

    py::class_<TouchstoneOptions>(m, "TouchstoneOptions", "Options for Touchstone export.")
        .def(py::init<>())
        .def_property(
            "format", [](const TouchstoneOptions& o) { return o.format; },
            [](TouchstoneOptions& o, TouchstoneFormat format) { o.format = format; }, "Output format (RI, MA, or DB).")
        .def_readwrite("z0", &TouchstoneOptions::z0, "Reference impedance in ohms.");

    m.def("write_touchstone_nport", &write_touchstone_nport, "Writes N-port S-parameters to a Touchstone file.",
          py::arg("path"), py::arg("freq"), py::arg("S_matrices"), py::arg("opts") = TouchstoneOptions{});
    m.def("touchstone_extension", &touchstone_extension,
          "Get appropriate Touchstone file extension for given port count.", py::arg("num_ports"));
}

}  // namespace korvane::python
