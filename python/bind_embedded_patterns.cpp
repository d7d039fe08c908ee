// Python face of the embedded element patterns, the dB conversion and the
// JSON array package and CSV tables.
#include "opaque_types.hpp"
#include "in_place.hpp"
#include "registration.hpp"
#include "views.hpp"

#include "korvane/array_export.hpp"
#include "korvane/embedded_pattern.hpp"
#include "korvane/network.hpp"

namespace py = pybind11;

namespace korvane::python {

namespace {

using Cut = std::vector<FFPoint2D> EmbeddedPattern::*;

// A cut read as live views of its points.
auto cut_getter(Cut cut) {
    // self is taken as a py::object rather than a reference so that it can be passed to
    // list_of_views together with the cut. The member pointer, captured by value, picks
    // pattern_phi0 or pattern_phi90.
    return [cut](py::object self) { return list_of_views(self.cast<EmbeddedPattern&>().*cut, self); };
}

// A cut replaced by copies of the given points.
auto cut_setter(Cut cut) {
    // pybind11 converts the assigned Python sequence into this by-value vector, which is then
    // moved into replace_keeping_views along with the member that cut selects.
    return [cut](EmbeddedPattern& pattern, std::vector<FFPoint2D> points) {
        replace_keeping_views(pattern.*cut, std::move(points));
    };
}

// Registers FFPoint2D before EmbeddedPattern, whose cut properties convert to and from FFPoint2D,
// and then ArrayPatternConfig. register_embedded_patterns calls this before defining the functions
// that use these types.
void register_pattern_records(py::module_& m) {
    py::class_<FFPoint2D>(m, "FFPoint2D", "Far-field point in 2D pattern cut.")
        .def(py::init<>())
        .def_readwrite("theta", &FFPoint2D::theta, "Angle in radians")
        .def_readwrite("magnitude", &FFPoint2D::magnitude, "Field magnitude (linear)")
        .def_readwrite("phase", &FFPoint2D::phase, "Phase in radians");

    // The two cuts go through def_property with the helpers above instead of def_readwrite, so
    // reading gives the views of cut_getter and assigning goes through replace_keeping_views.
    py::class_<EmbeddedPattern>(m, "EmbeddedPattern", "Embedded element pattern for one port.")
        .def(py::init<>())
        .def_readwrite("port_index", &EmbeddedPattern::port_index, "Index of the active port")
        .def_property("pattern_phi0", cut_getter(&EmbeddedPattern::pattern_phi0),
                      cut_setter(&EmbeddedPattern::pattern_phi0), "E-plane cut (phi=0)")
        .def_property("pattern_phi90", cut_getter(&EmbeddedPattern::pattern_phi90),
                      cut_setter(&EmbeddedPattern::pattern_phi90), "H-plane cut (phi=90)")
        .def_readwrite("frequency", &EmbeddedPattern::frequency, "Operating frequency (Hz)")
        .def_readwrite("element_position", &EmbeddedPattern::element_position, "Element position");

    // Every field is a plain def_readwrite member, unlike the vector members of ArrayPackage,
    // which get view properties.
    py::class_<ArrayPatternConfig>(m, "ArrayPatternConfig", "Configuration for embedded pattern computation.")
        .def(py::init<>())
        .def_readwrite("theta_rad", &ArrayPatternConfig::theta_rad, "Theta angles for pattern cuts")
        .def_readwrite("phi_e_plane", &ArrayPatternConfig::phi_e_plane, "Phi angle for E-plane (usually 0)")
        .def_readwrite("phi_h_plane", &ArrayPatternConfig::phi_h_plane, "Phi angle for H-plane (usually pi/2)")
        .def_readwrite("k0", &ArrayPatternConfig::k0, "Free-space wavenumber (rad/m)")
        .def_readwrite("huygens_radius", &ArrayPatternConfig::huygens_radius, "Radius for Huygens surface (0=auto)");
}

// Each vector-valued member gets a property. Single-level lists go through list_of_views or
// list_of_array_views, and embedded_patterns, indexed [freq][port], goes through
// nested_lists_of_views. The scalar members stay def_readwrite.
void register_array_package(py::module_& m) {
    py::class_<ArrayPackage>(m, "ArrayPackage", "Complete array characterization package.")
        .def(py::init<>())
        .def_readwrite("model_name", &ArrayPackage::model_name, "Model name")
        .def_property(
            "element_positions",
            [](py::object self) { return list_of_array_views(self.cast<ArrayPackage&>().element_positions, self); },
            [](ArrayPackage& pkg, std::vector<Eigen::Vector3d> positions) {
                // Positions and S-matrices use the array-view helpers, where the record lists use
                // the plain view helpers.
                replace_keeping_array_views(pkg.element_positions, std::move(positions));
            },
            "Element positions")
        .def_readwrite("frequencies", &ArrayPackage::frequencies, "Frequencies (Hz)")
        .def_property(
            "S_matrices",
            [](py::object self) { return list_of_array_views(self.cast<ArrayPackage&>().S_matrices, self); },
            [](ArrayPackage& pkg, std::vector<MatC> matrices) {
                replace_keeping_array_views(pkg.S_matrices, std::move(matrices));
            },
            "S-matrices per frequency")
        .def_property(
            "embedded_patterns",
            [](py::object self) { return nested_lists_of_views(self.cast<ArrayPackage&>().embedded_patterns, self); },
            [](ArrayPackage& pkg, std::vector<std::vector<EmbeddedPattern>> patterns) {
                // The nested lists are replaced as a whole by the converted value; the same helper
                // serves the flat scan_data list below.
                replace_keeping_views(pkg.embedded_patterns, std::move(patterns));
            },
            "Embedded patterns [freq][port]")
        .def_property(
            "scan_data", [](py::object self) { return list_of_views(self.cast<ArrayPackage&>().scan_data, self); },
            [](ArrayPackage& pkg, std::vector<ActiveImpedanceResult> scan) {
                replace_keeping_views(pkg.scan_data, std::move(scan));
            },
            "Scan data")
        .def_readwrite("reference_impedance", &ArrayPackage::reference_impedance, "Reference impedance (ohms)");
}

}  // namespace

// Registration order matters for the generated signatures: the pattern records come before the
// pattern functions, and ArrayPackage comes before export_array_package_json, which takes it.
void register_embedded_patterns(py::module_& m) {
    register_pattern_records(m);
    m.def("compute_embedded_patterns", &compute_embedded_patterns,
          "Compute embedded element patterns for all ports.\n"
          "Includes mutual coupling effects from other elements.",
          py::arg("mesh"), py::arg("params"), py::arg("bc"), py::arg("ports"), py::arg("config"));
    m.def("compute_single_embedded_pattern", &compute_single_embedded_pattern,
          "Compute embedded pattern for a single port.\n"
          "Other ports are properly loaded.",
          py::arg("mesh"), py::arg("params"), py::arg("bc"), py::arg("ports"), py::arg("active_port"),
          py::arg("config"));
    m.def("to_db", &to_db, "Convert linear magnitude to dB.", py::arg("linear"));
    // Writes the normalised magnitudes back into the caller's points.
    m.def(
        "normalize_pattern",
        [](InPlace<FFPoint2D> pattern) {
            // normalize_pattern runs on the copies of the caller's points that InPlace holds. The
            // loop then writes back only magnitude, so any change the call made to theta or phase
            // stays in the copies.
            korvane::normalize_pattern(pattern.copies);
            for (std::size_t i = 0; i < pattern.copies.size(); ++i) {
                // Index i of copies is matched with original(i), so this depends on the call
                // keeping the number and order of the points.
                pattern.original(i).magnitude = pattern.copies[i].magnitude;
            }
        },
        "Normalize pattern to peak value of 1.0.", py::arg("pattern"));

    register_array_package(m);
    m.def("export_array_package_json", &export_array_package_json, "Export complete array package to JSON format.",
          py::arg("path"), py::arg("pkg"));
    m.def("export_patterns_csv", &export_patterns_csv,
          "Export embedded element patterns to CSV.\n"
          "Columns: port_index, theta_deg, phi0_mag, phi0_phase, phi90_mag, phi90_phase",
          py::arg("path"), py::arg("patterns"));
    // positions may be omitted here, unlike the arguments of export_patterns_csv and
    // export_scan_csv, which are all required.
    m.def("export_coupling_csv", &export_coupling_csv,
          "Export coupling matrix to CSV.\n"
          "Columns: port_i, port_j, S_real, S_imag, magnitude_db, phase_deg, distance",
          py::arg("path"), py::arg("S"), py::arg("positions") = std::vector<Eigen::Vector3d>{});
    // scan_results has no default, so both arguments are required.
    m.def("export_scan_csv", &export_scan_csv,
          "Export scan angle sweep results to CSV.\n"
          "Columns: theta_deg, phi_deg, element_idx, Gamma_real, Gamma_imag, Z_real, Z_imag, VSWR",
          py::arg("path"), py::arg("scan_results"));
}

}  // namespace korvane::python
