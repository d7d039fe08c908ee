// Python face of the dispersive material models: the submodule `materials`.
// Models are held by shared pointers, so one model can sit in Python and in
// any number of parameter maps at once.
#include "opaque_types.hpp"
#include "registration.hpp"

#include "korvane/materials.hpp"

#include <memory>

namespace py = pybind11;

namespace korvane::python {

// Everything here is placed in the submodule, so Python reaches these classes as
// m.materials.DebyeMaterial and so on, not on m itself.
void register_materials(py::module_& m) {
    using namespace korvane::materials;
    // def_submodule creates the child module and attaches it to m as the attribute materials.
    // Calling this function twice would register the same C++ classes a second time, which
    // pybind11 refuses with an error.
    py::module_ sub = m.def_submodule(
        "materials",
        "Frequency-dependent (dispersive) material models.\n\n"
        "Supported models:\n"
        "  - DebyeMaterial: Polar dielectrics with single relaxation time\n"
        "  - LorentzMaterial: Resonant materials with oscillator poles\n"
        "  - DrudeMaterial: Free-electron metals and plasmas\n"
        "  - DrudeLorentzMaterial: Combined model for realistic metals");

    // No constructor is bound, so DispersiveMaterial() raises TypeError in Python; instances come
    // only from the subclasses. eval_mu is bound only here, so each subclass object gets it
    // through this base binding. The shared_ptr holder is repeated on every subclass below,
    // because pybind11 needs a derived class's holder to match its base's.
    py::class_<DispersiveMaterial, std::shared_ptr<DispersiveMaterial>>(
        sub, "DispersiveMaterial",
        "Base class for dispersive material models.\n"
        "Use subclasses DebyeMaterial, LorentzMaterial, or DrudeMaterial.")
        .def("eval_eps", &DispersiveMaterial::eval_eps, py::arg("omega"),
             "Evaluate complex permittivity at angular frequency omega (rad/s).")
        .def("eval_mu", &DispersiveMaterial::eval_mu, py::arg("omega"),
             "Evaluate complex permeability at angular frequency omega (rad/s).\n"
             "Returns 1.0 for non-magnetic materials (default).");

    // Constructor arguments go in the order static, infinite, tau, so DebyeMaterial(80.1, 4.9,
    // 9.3e-12) is the same as the keyword form in the docstring. Swapping the first two still
    // type-checks and gives a different model. The three properties have getters only, so a Debye
    // model cannot be changed from Python after it is built.
    py::class_<DebyeMaterial, DispersiveMaterial, std::shared_ptr<DebyeMaterial>>(
        sub, "DebyeMaterial",
        "Debye relaxation model for polar dielectrics.\n\n"
        "Formula: eps(omega) = eps_inf + (eps_s - eps_inf) / (1 + j*omega*tau)\n\n"
        "Example (water at 20C):\n"
        "    water = DebyeMaterial(eps_static=80.1, eps_inf=4.9, tau=9.3e-12)")
        .def(py::init<double, double, double>(), py::arg("eps_static"), py::arg("eps_inf"), py::arg("tau"),
             "Create Debye material.\n\n"
             "Args:\n"
             "    eps_static: Static (DC) relative permittivity\n"
             "    eps_inf: High-frequency relative permittivity\n"
             "    tau: Relaxation time in seconds (must be > 0)")
        .def("eval_eps", &DebyeMaterial::eval_eps, py::arg("omega"))
        .def_property_readonly("eps_static", &DebyeMaterial::eps_static, "Static (DC) permittivity")
        .def_property_readonly("eps_inf", &DebyeMaterial::eps_inf, "High-frequency permittivity")
        .def_property_readonly("tau", &DebyeMaterial::tau, "Relaxation time constant (seconds)");

    // Two constructors are bound, and pybind11 tries them in registration order: a call with no
    // arguments takes the first, and a call with one number takes the second. add_pole is the only
    // mutator bound, so from Python the pole list can only grow, while eps_inf stays as
    // constructed.
    py::class_<LorentzMaterial, DispersiveMaterial, std::shared_ptr<LorentzMaterial>>(
        sub, "LorentzMaterial",
        "Multi-pole Lorentz oscillator model for resonant materials.\n\n"
        "Formula: eps(omega) = eps_inf + Sum_k [ delta_eps_k * omega0_k^2 /\n"
        "                                       (omega0_k^2 - omega^2 + j*gamma_k*omega) ]\n\n"
        "Example:\n"
        "    mat = LorentzMaterial(eps_inf=1.0)\n"
        "    mat.add_pole(delta_eps=5.0, omega0=2*pi*10e9, gamma=2*pi*0.5e9)")
        .def(py::init<>(), "Create Lorentz material with eps_inf=1.0")
        .def(py::init<double>(), py::arg("eps_inf"), "Create Lorentz material with specified eps_inf")
        .def("add_pole", &LorentzMaterial::add_pole, py::arg("delta_eps"), py::arg("omega0"), py::arg("gamma"),
             "Add a Lorentz pole.\n\n"
             "Args:\n"
             "    delta_eps: Oscillator strength (permittivity contribution)\n"
             "    omega0: Resonance angular frequency (rad/s, must be > 0)\n"
             "    gamma: Damping factor (rad/s, must be >= 0)")
        .def("eval_eps", &LorentzMaterial::eval_eps, py::arg("omega"))
        .def_property_readonly("eps_inf", &LorentzMaterial::eps_inf, "High-frequency permittivity")
        .def_property_readonly("num_poles", &LorentzMaterial::num_poles, "Number of Lorentz poles");

    // Takes two required doubles, omega_p then gamma. Both are exposed only through read-only
    // properties, so the model is fixed once built.
    py::class_<DrudeMaterial, DispersiveMaterial, std::shared_ptr<DrudeMaterial>>(
        sub, "DrudeMaterial",
        "Drude free-electron model for metals and plasmas.\n\n"
        "Formula: eps(omega) = 1 - omega_p^2 / (omega^2 + j*gamma*omega)\n\n"
        "Example (gold-like):\n"
        "    gold = DrudeMaterial(omega_p=1.37e16, gamma=4.05e13)")
        .def(py::init<double, double>(), py::arg("omega_p"), py::arg("gamma"),
             "Create Drude material.\n\n"
             "Args:\n"
             "    omega_p: Plasma frequency in rad/s (must be > 0)\n"
             "    gamma: Collision/damping frequency in rad/s (must be >= 0)")
        .def("eval_eps", &DrudeMaterial::eval_eps, py::arg("omega"))
        .def_property_readonly("omega_p", &DrudeMaterial::omega_p, "Plasma frequency (rad/s)")
        .def_property_readonly("gamma", &DrudeMaterial::gamma, "Collision/damping frequency (rad/s)");

    // The three constructor values are exposed read-only and without docstrings. add_lorentz_pole
    // is the only mutator bound, so from Python the Lorentz part can only be extended, never
    // edited or removed.
    py::class_<DrudeLorentzMaterial, DispersiveMaterial, std::shared_ptr<DrudeLorentzMaterial>>(
        sub, "DrudeLorentzMaterial",
        "Combined Drude-Lorentz model for realistic metals.\n\n"
        "Combines free-electron (Drude) and bound-electron (Lorentz) contributions.\n\n"
        "Example:\n"
        "    gold = DrudeLorentzMaterial(eps_inf=1.0, omega_p=1.37e16, gamma_d=4.05e13)\n"
        "    gold.add_lorentz_pole(delta_eps=2.0, omega0=4e15, gamma=1e14)")
        .def(py::init<double, double, double>(), py::arg("eps_inf"), py::arg("omega_p"), py::arg("gamma_d"),
             "Create Drude-Lorentz material.\n\n"
             "Args:\n"
             "    eps_inf: High-frequency permittivity (background)\n"
             "    omega_p: Plasma frequency in rad/s\n"
             "    gamma_d: Drude damping in rad/s")
        .def("add_lorentz_pole", &DrudeLorentzMaterial::add_lorentz_pole, py::arg("delta_eps"), py::arg("omega0"),
             py::arg("gamma"), "Add a Lorentz pole for interband transitions.")
        .def("eval_eps", &DrudeLorentzMaterial::eval_eps, py::arg("omega"))
        .def_property_readonly("eps_inf", &DrudeLorentzMaterial::eps_inf)
        .def_property_readonly("omega_p", &DrudeLorentzMaterial::omega_p)
        .def_property_readonly("gamma_d", &DrudeLorentzMaterial::gamma_d);
}

}  // namespace korvane::python
