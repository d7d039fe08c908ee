// Python face of the far-field transformation, the pattern metrics and
// files, and the VTK field export.
#include "opaque_types.hpp"
#include "registration.hpp"

#include "korvane/far_field.hpp"
#include "korvane/field_export.hpp"
#include "korvane/pattern_files.hpp"

namespace py = pybind11;

namespace korvane::python {

// Registers everything on m in one pass. VTKExportOptions has to be registered before the two
// export functions below, because pybind11 converts each default argument to a Python object when
// the function is defined, and that conversion fails for a type it does not yet know.
void register_far_field(py::module_& m) {
    // The point is default-constructible and all three fields are writable from Python, so a point
    // can be built and filled by hand as well as received from the transformation.
    py::class_<NTFPoint2D>(m, "NTFPoint2D",
                           "Far-field point from near-to-far transformation.\n"
                           "Contains E_theta and E_phi complex far-field components.")
        .def(py::init<>())
        .def_readwrite("theta_deg", &NTFPoint2D::theta_deg, "Polar angle in degrees")
        .def_readwrite("e_theta", &NTFPoint2D::e_theta, "E_theta far-field component")
        .def_readwrite("e_phi", &NTFPoint2D::e_phi, "E_phi far-field component");

    // Each py::arg names the C++ parameter at the same position, and pybind11 rejects at compile
    // time a count that differs from the parameter count. Reordering these names without
    // reordering the C++ parameters would silently swap keywords such as E and H, since both have
    // the same type.
    m.def("stratton_chu_2d", &stratton_chu_2d,
          "Compute far-field pattern using Stratton-Chu integral.\n"
          "The surface is represented by sample points with normals, E/H fields, and areas.",
          py::arg("r"), py::arg("n"), py::arg("E"), py::arg("H"), py::arg("area"), py::arg("theta_rad"),
          py::arg("phi_rad"), py::arg("k0"));
    // All three arguments are required, and phi_deg comes before the pattern to match the C++
    // parameter order.
    m.def("write_pattern_csv", &write_pattern_csv, "Write a 2D NTF pattern to CSV for visualization.",
          py::arg("path"), py::arg("phi_deg"), py::arg("pattern"));

    // The fields are bound read-only, so Python can inspect a pattern but cannot assign its grids
    // or components. The three methods take no arguments and work only from the matrices stored in
    // the pattern.
    py::class_<FFPattern3D>(m, "FFPattern3D",
                            "3D far-field pattern over spherical (theta, phi) grid.\n"
                            "Matrices are Ntheta x Nphi where theta varies along rows, phi along columns.")
        .def(py::init<>())
        .def_readonly("theta_grid", &FFPattern3D::theta_grid, "Theta angles in radians (Ntheta x Nphi)")
        .def_readonly("phi_grid", &FFPattern3D::phi_grid, "Phi angles in radians (Ntheta x Nphi)")
        .def_readonly("E_theta", &FFPattern3D::E_theta, "E_theta far-field component (complex)")
        .def_readonly("E_phi", &FFPattern3D::E_phi, "E_phi far-field component (complex)")
        .def("total_magnitude", &FFPattern3D::total_magnitude, "Get total electric field magnitude at each point")
        .def("power_pattern", &FFPattern3D::power_pattern, "Get total power pattern (|E_theta|^2 + |E_phi|^2)")
        .def("pattern_dB", &FFPattern3D::pattern_dB, "Get pattern in dB relative to maximum (normalized)");

    // Takes the same eight arguments in the same order as stratton_chu_2d, so a keyword call
    // written for one carries over to the other. The result type is bound just above.
    m.def("stratton_chu_3d", &stratton_chu_3d,
          "Compute full 3D far-field pattern using Stratton-Chu integral.\n"
          "Returns pattern sampled over spherical (theta, phi) grid.\n\n"
          "Args:\n"
          "    r: Surface sample point positions\n"
          "    n: Outward surface normals at each point\n"
          "    E: Tangential electric field at each point\n"
          "    H: Tangential magnetic field at each point\n"
          "    area: Surface patch area at each point\n"
          "    theta_rad: Vector of theta angles (0 to pi)\n"
          "    phi_rad: Vector of phi angles (0 to 2*pi)\n"
          "    k0: Free-space wavenumber (2*pi/lambda)",
          py::arg("r"), py::arg("n"), py::arg("E"), py::arg("H"), py::arg("area"), py::arg("theta_rad"),
          py::arg("phi_rad"), py::arg("k0"));
    // The pattern is the only input; nothing else about the radiating surface enters this result.
    m.def("compute_directivity", &compute_directivity,
          "Compute directivity from 3D far-field pattern.\n"
          "D = 4*pi * U_max / P_rad where U is radiation intensity.\n\n"
          "Returns: Directivity (dimensionless, linear scale)",
          py::arg("pattern"));
    // When efficiency is omitted, pybind11 passes the default 1.0.
    m.def("compute_max_gain", &compute_max_gain,
          "Compute maximum gain from 3D pattern with radiation efficiency.\n"
          "G_max = efficiency * D_max\n\n"
          "Args:\n"
          "    pattern: 3D far-field pattern\n"
          "    efficiency: Radiation efficiency (0 to 1, default 1.0)\n\n"
          "Returns: Maximum gain (dimensionless, linear scale)",
          py::arg("pattern"), py::arg("efficiency") = 1.0);
    // Like compute_directivity, this takes only the pattern and no plane or cut selection.
    m.def("compute_hpbw", &compute_hpbw,
          "Compute half-power beamwidth in E-plane and H-plane.\n\n"
          "Returns: Tuple of (E-plane HPBW, H-plane HPBW) in degrees",
          py::arg("pattern"));
    // Writes one CSV for the whole grid; unlike write_pattern_csv it takes no phi argument.
    m.def("write_pattern_3d_csv", &write_pattern_3d_csv,
          "Export 3D pattern to CSV file.\n"
          "Columns: theta_deg, phi_deg, E_theta_mag, E_theta_phase, E_phi_mag, E_phi_phase, total_dB",
          py::arg("path"), py::arg("pattern"));
    // radius defaults to 1.0 and is the only input besides the path and the pattern.
    m.def("write_pattern_3d_vtk", &write_pattern_3d_vtk,
          "Export 3D pattern to VTK file for ParaView visualization.\n"
          "Creates a spherical surface colored by pattern magnitude.",
          py::arg("path"), py::arg("pattern"), py::arg("radius") = 1.0);

    // All five switches are writable, and a default-constructed object is what the two export
    // functions below fall back to.
    py::class_<VTKExportOptions>(m, "VTKExportOptions", "Options for VTK field export.")
        .def(py::init<>())
        .def_readwrite("export_magnitude", &VTKExportOptions::export_magnitude,
                       "Export E-field magnitude (default: true)")
        .def_readwrite("export_phase", &VTKExportOptions::export_phase,
                       "Export E-field phase in radians (default: true)")
        .def_readwrite("export_real", &VTKExportOptions::export_real, "Export E-field real part (default: false)")
        .def_readwrite("export_imag", &VTKExportOptions::export_imag,
                       "Export E-field imaginary part (default: false)")
        .def_readwrite("export_vector", &VTKExportOptions::export_vector,
                       "Export E-field as 3D vector (default: true)");

    // options defaults to a default-constructed VTKExportOptions. pybind11 converts that default
    // once, when this line runs, and reuses it for each call that omits the argument.
    m.def("export_fields_vtk", &export_fields_vtk,
          "Export E-field solution to VTK XML Unstructured Grid (.vtu) format.\n"
          "The field is computed at element centroids from edge solution.\n"
          "Open the output file in ParaView to visualize fields.",
          py::arg("mesh"), py::arg("solution"), py::arg("filename"), py::arg("options") = VTKExportOptions());
    // Takes the same arguments and the same options default as export_fields_vtk; only the output
    // format differs.
    m.def("export_fields_vtk_legacy", &export_fields_vtk_legacy,
          "Export E-field solution to legacy VTK format (.vtk).\n"
          "Compatible with older visualization tools.",
          py::arg("mesh"), py::arg("solution"), py::arg("filename"), py::arg("options") = VTKExportOptions());
}

}  // namespace korvane::python
