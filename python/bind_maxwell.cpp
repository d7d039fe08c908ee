// Python face of the Maxwell parameters and the assembled Maxwell system.
#include "opaque_types.hpp"
#include "registration.hpp"

#include "korvane/assembly.hpp"
#include "korvane/params.hpp"
#include "korvane/wave_port.hpp"

#include <complex>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace py = pybind11;

namespace korvane::python {
namespace {

using Complex = std::complex<double>;
using ModelMap = std::unordered_map<std::int32_t, MaterialModel>;
using ModelMapMember = ModelMap MaxwellParams::*;

// Read and write of a whole model map; the models themselves are shared, never copied.
auto model_map_getter(ModelMapMember map) {
    // ModelMap(p.*map) builds a separate map on each read. Editing the returned object in Python,
    // e.g. params.eps_models[3] = model, therefore leaves params unchanged; use set_eps_model or
    // assign a whole map instead.
    return [map](const MaxwellParams& p) { return ModelMap(p.*map); };
}

// Builds the setter for the eps_models and mu_models properties from the same member pointer the
// getter uses, so one helper serves both maps.
auto model_map_setter(ModelMapMember map) {
    // Assignment replaces the whole map, so any tag missing from the new map loses its model;
    // params.eps_models = {} clears every dispersive permittivity.
    return [map](MaxwellParams& p, ModelMap models) { p.*map = std::move(models); };
}

// Builds set_eps_model and set_mu_model, which change one entry instead of replacing the map.
auto model_setter(ModelMapMember map) {
    // operator[] inserts the tag if it is absent and overwrites it if present. Setting tag 5 twice
    // keeps only the second model, and other tags are untouched.
    return [map](MaxwellParams& p, std::int32_t phys_tag, MaterialModel model) {
        (p.*map)[phys_tag] = std::move(model);
    };
}

}  // namespace

// Binds the parameter struct and the assembly result. The property helpers above are shared by the
// eps and mu members through member pointers.
void register_maxwell_params(py::module_& m) {
    // Because None is a Python keyword, the first value can be reached only as
    // getattr(PortABCType, "None") or through __members__, not as PortABCType.None.
    py::enum_<PortABCType>(m, "PortABCType", "ABC formulation variants for port boundary treatment.")
        .value("None", PortABCType::None, "No port ABC")
        .value("Beta", PortABCType::Beta, "j*beta (propagation constant)")
        .value("BetaNorm", PortABCType::BetaNorm, "j*beta/k0 (dimensionless)")
        .value("ImpedanceMatch", PortABCType::ImpedanceMatch, "j*beta*sqrt(Z0/eta0)")
        .value("ModalAdmittance", PortABCType::ModalAdmittance, "j*omega*eps0/Z0");

    using GetLocal = Complex (MaxwellParams::*)(std::int32_t) const;
    using GetAtOmega = Complex (MaxwellParams::*)(std::int32_t, double) const;

    // get_eps_r and get_mu_r each get two overloads under one Python name. static_cast picks the
    // C++ overload, and pybind11 tries the overloads in order, so get_eps_r(3) runs the tag-only
    // version and get_eps_r(3, omega) runs the one taking omega. Unlike eps_models and mu_models,
    // the region maps and pml_regions are plain def_readwrite members, not built from the helpers
    // above.
    py::class_<MaxwellParams>(m, "MaxwellParams", "Parameters for Maxwell's equations.")
        .def(py::init<>())
        .def_readwrite("omega", &MaxwellParams::omega, "Angular frequency (rad/s).")
        .def_readwrite("eps_r", &MaxwellParams::eps_r, "Complex relative permittivity (global default).")
        .def_readwrite("mu_r", &MaxwellParams::mu_r, "Complex relative permeability (global default).")
        .def_readwrite("eps_r_regions", &MaxwellParams::eps_r_regions,
                       "Region-based permittivity: maps physical tag to complex eps_r.\n"
                       "Elements with unassigned tags use global eps_r.")
        .def_readwrite("mu_r_regions", &MaxwellParams::mu_r_regions,
                       "Region-based permeability: maps physical tag to complex mu_r.\n"
                       "Elements with unassigned tags use global mu_r.")
        .def_property("eps_models", model_map_getter(&MaxwellParams::eps_models),
                      model_map_setter(&MaxwellParams::eps_models),
                      "Dispersive permittivity models: maps physical tag to DispersiveMaterial.\n"
                      "Takes precedence over eps_r_regions. Evaluated at current omega.")
        .def("set_eps_model", model_setter(&MaxwellParams::eps_models), py::arg("phys_tag"), py::arg("model"),
             "Set a dispersive permittivity model for a physical region.")
        .def_property("mu_models", model_map_getter(&MaxwellParams::mu_models),
                      model_map_setter(&MaxwellParams::mu_models),
                      "Dispersive permeability models: maps physical tag to DispersiveMaterial.\n"
                      "Takes precedence over mu_r_regions. Evaluated at current omega.")
        .def("set_mu_model", model_setter(&MaxwellParams::mu_models), py::arg("phys_tag"), py::arg("model"),
             "Set a dispersive permeability model for a physical region.")
        .def("get_eps_r", static_cast<GetLocal>(&MaxwellParams::get_eps_r), py::arg("phys_tag"),
             "Get effective permittivity for a physical region tag (non-dispersive).")
        .def("get_eps_r", static_cast<GetAtOmega>(&MaxwellParams::get_eps_r), py::arg("phys_tag"),
             py::arg("omega"),
             "Get effective permittivity for a physical region tag at given omega.\n"
             "Evaluates dispersive models if present.")
        .def("get_mu_r", static_cast<GetLocal>(&MaxwellParams::get_mu_r), py::arg("phys_tag"),
             "Get effective permeability for a physical region tag (non-dispersive).")
        .def("get_mu_r", static_cast<GetAtOmega>(&MaxwellParams::get_mu_r), py::arg("phys_tag"), py::arg("omega"),
             "Get effective permeability for a physical region tag at given omega.\n"
             "Evaluates dispersive models if present.")
        .def_readwrite("pml_sigma", &MaxwellParams::pml_sigma, "PML conductivity.")
        .def_readwrite("pml_regions", &MaxwellParams::pml_regions, "Set of physical region tags for PML.")
        .def_readwrite("use_abc", &MaxwellParams::use_abc, "Flag to enable absorbing boundary condition.")
        .def_readwrite("use_port_abc", &MaxwellParams::use_port_abc, "Flag to enable port-specific ABC.")
        // By value: a read is a new enumeration object, not a view of the member.
        .def_property(
            "port_abc_type", [](const MaxwellParams& p) { return p.port_abc_type; },
            [](MaxwellParams& p, PortABCType type) { p.port_abc_type = type; }, "Port ABC formulation type.")
        .def_readwrite("port_weight_scale", &MaxwellParams::port_weight_scale, "Port weight scaling factor.")
        .def_readwrite("port_abc_scale", &MaxwellParams::port_abc_scale, "ABC coefficient scale (0.5 optimal).")
        .def_readwrite("use_eigenmode_excitation", &MaxwellParams::use_eigenmode_excitation,
                       "Use eigenmode excitation.");

    // No constructor is bound, so objects of this class come from assemble_maxwell. A and b use
    // reference_internal, which tells pybind11 to refer to the member rather than take ownership,
    // and ties the result's lifetime to the assembly object.
    py::class_<MaxwellAssembly>(m, "MaxwellAssembly", "Assembled Maxwell system (A, b).")
        .def_property_readonly(
            "A", [](MaxwellAssembly& s) -> SpMatC& { return s.A; }, py::return_value_policy::reference_internal,
            "System matrix A.")
        .def_property_readonly(
            "b", [](MaxwellAssembly& s) -> VecC& { return s.b; }, py::return_value_policy::reference_internal,
            "RHS vector b.");
}

// Registers only the assembly function; the types it uses are bound in register_maxwell_params.
void register_maxwell_assembly(py::module_& m) {
    // ports defaults to an empty vector and active_port_idx to -1. pybind11 converts both defaults
    // when this line runs, so a call giving only mesh, params and bc receives those values.
    m.def("assemble_maxwell", &assemble_maxwell, py::arg("mesh"), py::arg("params"), py::arg("bc"),
          py::arg("ports") = std::vector<WavePort>(), py::arg("active_port_idx") = -1,
          "Assembles the 3D Maxwell system.");
}

}  // namespace korvane::python
