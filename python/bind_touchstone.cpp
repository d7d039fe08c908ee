// Python face of the Touchstone writers and the mesh quality report.
#include "opaque_types.hpp"
#include "registration.hpp"

#include "korvane/port_modes.hpp"
#include "korvane/quality.hpp"
#include "korvane/touchstone.hpp"

namespace py = pybind11;

namespace korvane::python {

void register_touchstone(py::module_& m) {
    // SParams2 can be built in Python with default values and then filled field by field before it
    // is passed to write_touchstone.
    py::class_<SParams2>(m, "SParams2", "2-port S-parameter data.")
        .def(py::init<>())
        .def_readwrite("s11", &SParams2::s11)
        .def_readwrite("s21", &SParams2::s21)
        .def_readwrite("s12", &SParams2::s12)
        .def_readwrite("s22", &SParams2::s22);

    m.def("write_touchstone", &write_touchstone, "Writes S-parameters to a Touchstone file.", py::arg("path"),
          py::arg("freq"), py::arg("data"));

    // The enum is registered before TouchstoneOptions and write_touchstone_nport, so the format
    // property and the opts default can be converted.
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

    // opts defaults to a TouchstoneOptions built once when the function is defined, so format and
    // z0 come from the C++ struct's defaults.
    m.def("write_touchstone_nport", &write_touchstone_nport, "Writes N-port S-parameters to a Touchstone file.",
          py::arg("path"), py::arg("freq"), py::arg("S_matrices"), py::arg("opts") = TouchstoneOptions{});
    m.def("touchstone_extension", &touchstone_extension,
          "Get appropriate Touchstone file extension for given port count.", py::arg("num_ports"));

    // All measures are read-only; is_valid runs the C++ method over the stored counts.
    py::class_<MeshQualityReport>(m, "MeshQualityReport", "Mesh quality validation report.")
        .def(py::init<>())
        .def_readonly("num_degenerate_tets", &MeshQualityReport::num_degenerate_tets)
        .def_readonly("num_inverted_tets", &MeshQualityReport::num_inverted_tets)
        .def_readonly("min_volume", &MeshQualityReport::min_volume)
        .def_readonly("max_aspect_ratio", &MeshQualityReport::max_aspect_ratio)
        .def_readonly("bad_tet_indices", &MeshQualityReport::bad_tet_indices)
        .def("is_valid", &MeshQualityReport::is_valid, "Returns true if mesh has no bad elements.");

    // Returns a new MeshQualityReport for the given mesh.
    m.def("validate_mesh", &validate_mesh, "Validate mesh quality.", py::arg("mesh"));
}

}  // namespace korvane::python
