// Python face of the network matrices and checks.
#include "opaque_types.hpp"
#include "registration.hpp"

#include "korvane/network.hpp"

#include <Eigen/SVD>

#include <iostream>
#include <limits>

namespace py = pybind11;

namespace korvane::python {

namespace {

// The passivity check with its warning on the standard error stream, in the
// stream's current number format.
bool check_passivity(const MatC& S, double tolerance) {
    // The result comes from is_passive alone, using the caller's tolerance; the rest of this
    // function only writes to the error stream.
    const bool passive = is_passive(S, tolerance);
    // A passive matrix returns true here, and nothing is printed.
    if (passive) return passive;
    // An empty matrix has no singular value; its norm is 0. A non-finite
    // entry leaves the SVD's values unwritten, and the norm is NaN.
    const double max_singular = S.size() == 0      ? 0.0
                                : !S.allFinite() ? std::numeric_limits<double>::quiet_NaN()
                                                 : Eigen::JacobiSVD<MatC>(S).singularValues()(0);
    // JacobiSVD sorts singular values in decreasing order, so entry 0 is the largest. The bound
    // printed is 1 + tolerance: with the default 1e-6 and the stream's default precision of 6
    // digits, 1.000001 prints as 1.
    std::cerr << "WARNING: S-parameters violate passivity! Max singular value = " << max_singular
              << " (should be <= " << 1.0 + tolerance << ")\n";
    // The extra detail is printed only for a 2x2 matrix; other sizes get just the line above.
    if (S.rows() == 2 && S.cols() == 2) {
        // Each printed pair is one column of S, and the sums add squared magnitudes down that
        // column. For example, |S11| = 0.6 and |S21| = 0.9 give 0.36 + 0.81 = 1.17, which is above
        // 1.
        const double s11 = std::abs(S(0, 0)), s21 = std::abs(S(1, 0));
        const double s12 = std::abs(S(0, 1)), s22 = std::abs(S(1, 1));
        std::cerr << "  |S11|=" << s11 << ", |S21|=" << s21 << ", |S11|^2+|S21|^2=" << s11 * s11 + s21 * s21
                  << "\n";
        std::cerr << "  |S12|=" << s12 << ", |S22|=" << s22 << ", |S12|^2+|S22|^2=" << s12 * s12 + s22 * s22
                  << "\n";
    }
    // At this point passive is false.
    return passive;
}

}  // namespace

void register_network(py::module_& m) {
    // All fields are read-only, so a default-constructed object cannot be filled from Python.
    py::class_<CouplingMatrix>(m, "CouplingMatrix", "Coupling matrix representation.")
        .def(py::init<>())
        .def_readonly("Z", &CouplingMatrix::Z, "Impedance matrix.")
        .def_readonly("Y", &CouplingMatrix::Y, "Admittance matrix.")
        .def_readonly("S", &CouplingMatrix::S, "Scattering matrix.")
        .def_readonly("frequency", &CouplingMatrix::frequency, "Operating frequency (Hz).")
        .def_readonly("z0", &CouplingMatrix::z0, "Reference impedance (ohms).")
        .def_readonly("num_ports", &CouplingMatrix::num_ports, "Number of ports.");

    // z0 defaults to 50.0 when it is omitted.
    m.def("compute_coupling", &compute_coupling, "Compute impedance/admittance matrices from S-parameters.",
          py::arg("S"), py::arg("freq"), py::arg("z0") = 50.0);
    m.def("mutual_coupling_db", &mutual_coupling_db, "Convert S-parameters to mutual coupling in dB.",
          py::arg("cm"));
    m.def("active_reflection", &active_reflection, "Compute active reflection coefficients for given excitation.",
          py::arg("S"), py::arg("excitation"));
    // is_passive and check_passivity share the default tolerance 1e-6, so for the same arguments
    // they return the same value. The name check_passivity here resolves to the wrapper above,
    // which adds only the printed warning.
    m.def("is_passive", &is_passive, "Check if network is passive.", py::arg("S"), py::arg("tolerance") = 1e-6);
    m.def("check_passivity", &check_passivity, "Check passivity and print warning if violated.", py::arg("S"),
          py::arg("tolerance") = 1e-6);
    m.def("is_lossless", &is_lossless, "Check if network is lossless.", py::arg("S"),
          py::arg("tolerance") = 1e-6);
    m.def("is_reciprocal", &is_reciprocal, "Check if network is reciprocal.", py::arg("S"),
          py::arg("tolerance") = 1e-6);
}

}  // namespace korvane::python
