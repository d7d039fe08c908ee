#pragma once
// Settings of a frequency-domain Maxwell solve apart from mesh, PEC set and ports.

#include "korvane/materials.hpp"

#include <Eigen/Core>

#include <complex>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace korvane {

// Formulation of the absorbing loading on port edges.
enum class PortABCType : std::int32_t {
    None = 0,             // no port ABC
    Beta = 1,             // j β (propagation constant)
    BetaNorm = 2,         // j β / k0 (dimensionless)
    ImpedanceMatch = 3,   // j β sqrt(Z0 / η0)
    ModalAdmittance = 4,  // j ω ε0 / Z0
};

// Graded PML of one region.
struct PMLRegionSpec {
    // Maximum conductivity along x, y, z, in units of angular frequency (rad/s).
    Eigen::Vector3d sigma_max = Eigen::Vector3d::Zero();
    // Layer thickness along x, y, z (m).
    Eigen::Vector3d thickness = Eigen::Vector3d::Zero();
    // Polynomial grading order.
    double order = 0.0;
};

using MaterialModel = std::shared_ptr<materials::DispersiveMaterial>;

struct MaxwellParams {
    // Angular frequency (rad/s).
    double omega = 0.0;

    // Materials. A region's value is its model (when non-null, frequency
    // lookup only), else its constant, else the global value.
    std::complex<double> eps_r = 1.0;
    std::complex<double> mu_r = 1.0;
    std::unordered_map<std::int32_t, std::complex<double>> eps_r_regions;
    std::unordered_map<std::int32_t, std::complex<double>> mu_r_regions;
    std::unordered_map<std::int32_t, MaterialModel> eps_models;
    std::unordered_map<std::int32_t, MaterialModel> mu_models;

    // Uniform PML: conductivity (rad/s) of the listed regions.
    double pml_sigma = 0.0;
    std::unordered_set<std::int32_t> pml_regions;
    // Graded PML per region; takes precedence over pml_regions.
    std::unordered_map<std::int32_t, PMLRegionSpec> pml_region_specs;
    // Keep the graded profile above its floors.
    bool pml_sigma_floor = true;

    // First-order absorbing boundary on the triangles that bound one
    // tetrahedron and are no port face.
    bool use_abc = false;
    // Absorbing loading on port edges, and its formulation.
    bool use_port_abc = false;
    PortABCType port_abc_type = PortABCType::Beta;

    // Port weight scaling; stored only, read by no computation.
    double port_weight_scale = 1.0;
    // Scale of the port loading in the eigenmode S-parameter extraction.
    double port_abc_scale = 0.5;
    // Eigenmode excitation switch; stored only, read by no computation.
    bool use_eigenmode_excitation = false;

    // Relative permittivity of a region from eps_r_regions, else eps_r; models are not consulted.
    std::complex<double> get_eps_r(std::int32_t tag) const;
    // Relative permittivity of a region at omega (rad/s): its eps_models entry's eval_eps, else get_eps_r(tag).
    std::complex<double> get_eps_r(std::int32_t tag, double omega) const;
    // Relative permeability of a region from mu_r_regions, else mu_r; models are not consulted.
    std::complex<double> get_mu_r(std::int32_t tag) const;
    // Relative permeability of a region at omega (rad/s): its mu_models entry's eval_mu, else get_mu_r(tag).
    std::complex<double> get_mu_r(std::int32_t tag, double omega) const;
};

}  // namespace korvane
