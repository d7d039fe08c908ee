/*
 * Computes active reflection coefficients, active impedances and scan loss of an array from its
 * coupling S-matrix, either for one excitation or for a sweep of steering angles, and finds the
 * angles where a port's VSWR exceeds a threshold. Excitations are plane-wave phase tapers made by
 * steer. The sweep fills the columns of an incident matrix for up to kScanBlock angles and
 * multiplies them by S in one BLAS call on a single thread. It then forms each port's Gamma from
 * the reflected and incident entries, and complete_active_impedance finishes each result.
 * find_scan_blindness reads the sweep's results.
 */
#include "korvane/active_impedance.hpp"

#include "core/single_blas_thread.hpp"
#include "detail.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace korvane {

namespace {

using Complex = std::complex<double>;

// Scan angles per matrix product of the sweep: wide enough for an efficient
// product, small enough that the two work blocks stay in cache.
constexpr std::size_t kScanBlock = 256;

// reflected = S·incident over the first `width` columns, by the BLAS (which
// picks its kernels for the running CPU); S is square with a row per port.
void reflected_waves(const MatC& S, const MatC& incident, Eigen::Index width, MatC& reflected) {
    // The matrices are column-major and their leading dimensions come from outerStride, so Eigen's
    // storage is passed as it is; width limits the product to the filled columns of a partial last
    // block.
    const auto ports = static_cast<blasint>(S.rows());
    // With no ports the leading dimensions would be 0, and BLAS requires at least 1, so the call
    // is skipped.
    if (ports == 0) return;
    const Complex one = 1.0, zero = 0.0;
    // alpha = 1 and beta = 0, so reflected is overwritten rather than added to.
    cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, ports, static_cast<blasint>(width), ports, &one, S.data(),
                static_cast<blasint>(S.outerStride()), incident.data(), static_cast<blasint>(incident.outerStride()),
                &zero, reflected.data(), static_cast<blasint>(reflected.outerStride()));
}

// a_n = exp(−j k0 r̂·p_n) into `excitation`, one entry per position.
void steer(const std::vector<Eigen::Vector3d>& positions, const Eigen::Vector3d& direction, double k0,
           Eigen::Ref<VecC> excitation) {
    // Each entry has unit magnitude: for k0 = 2π, direction (0,0,1) and position (0,0,0.25), the
    // phase is −π/2 and the entry is −j. The caller must size excitation to positions.size().
    for (std::size_t n = 0; n < positions.size(); ++n) {
        excitation(static_cast<Eigen::Index>(n)) = std::polar(1.0, -k0 * direction.dot(positions[n]));
    }
}

// Z_active and the scan loss of `result` from its Gamma_active and the
// incident waves.
void complete_active_impedance(ActiveImpedanceResult& result, const Eigen::Ref<const VecC>& incident, double z0) {
    const VecC& gamma = result.Gamma_active;
    result.Z_active.resize(gamma.size());
    double incident_power = 0.0;
    double reflected_power = 0.0;
    for (Eigen::Index k = 0; k < gamma.size(); ++k) {
        // Z = z0(1+Γ)/(1−Γ); for example z0 = 50 and Γ = 0.2 give 50·1.2/0.8 = 75 ohms.
        const Complex one_minus_gamma = 1.0 - gamma(k);
        // Γ = 1 is an open circuit.
        result.Z_active(k) =
            detail::modulus_below(one_minus_gamma, 1e-12) ? Complex(1e12, 0.0) : z0 * (1.0 + gamma(k)) / one_minus_gamma;
        // Powers are weighted by |a_k|², so the scan loss is −10·log10(1 − Σ|a|²|Γ|² / Σ|a|²);
        // with |a| = 1 everywhere and every |Γ| = 0.5 the ratio is 0.25, which gives about 1.25
        // dB.
        const double power = std::norm(incident(k));
        incident_power += power;
        reflected_power += power * std::norm(gamma(k));
    }
    // The 1e-20 floor caps the loss at 200 dB when all power is reflected; an excitation with no
    // power gives 0 dB instead of dividing by zero.
    result.scan_loss_db =
        incident_power > 1e-20 ? -10.0 * std::log10(std::max(1.0 - reflected_power / incident_power, 1e-20)) : 0.0;
}

}  // namespace

VecC uniform_scan_excitation(std::int32_t num_elements, const std::vector<Eigen::Vector3d>& positions, double theta,
                             double phi, double k0) {
    // Needed because steer writes one entry per position into a vector sized num_elements.
    if (static_cast<std::int64_t>(positions.size()) != num_elements) {
        throw std::runtime_error("Position vector size must match num_elements");
    }
    VecC excitation(num_elements);
    steer(positions, detail::unit_direction(theta, phi), k0, excitation);
    return excitation;
}

ActiveImpedanceResult compute_active_impedance(const CouplingMatrix& coupling, const VecC& excitation) {
    if (coupling.S.rows() != excitation.size()) {
        throw std::runtime_error("Excitation size must match S-matrix dimension");
    }
    ActiveImpedanceResult result;
    result.Gamma_active = active_reflection(coupling.S, excitation);
    complete_active_impedance(result, excitation, coupling.z0);
    return result;
}

// The per-angle evaluation, with the products S·a of kScanBlock consecutive
// angles formed as one matrix product on one BLAS thread (equal to it up to
// rounding).
std::vector<ActiveImpedanceResult> active_impedance_scan(const CouplingMatrix& coupling,
                                                         const std::vector<Eigen::Vector3d>& positions,
                                                         const std::vector<double>& theta_rad,
                                                         const std::vector<double>& phi_rad, double k0) {
    // num_ports sizes the work matrices, so the rows of S are checked against it separately below.
    if (static_cast<std::int64_t>(positions.size()) != coupling.num_ports) {
        throw std::runtime_error("Position count must match number of ports");
    }
    std::vector<ActiveImpedanceResult> results;
    const std::size_t count = theta_rad.size() * phi_rad.size();
    // An empty theta or phi list returns before S is checked at all.
    if (count == 0) return results;
    // What the per-angle evaluation would reject at its first angle.
    const Eigen::Index ports = coupling.num_ports;
    if (coupling.S.rows() != ports) throw std::runtime_error("Excitation size must match S-matrix dimension");
    detail::require_square(coupling.S);

    results.reserve(count);
    // The work blocks are min(count, 256) columns wide, so a small sweep allocates only what it
    // uses.
    const std::size_t block = std::min(count, kScanBlock);
    MatC incident(ports, static_cast<Eigen::Index>(block));
    MatC reflected(ports, static_cast<Eigen::Index>(block));
    const detail::SingleBlasThread one_thread;
    for (std::size_t first = 0; first < count; first += block) {
        // The last block may be partial: count = 600 gives widths 256, 256 and 88.
        const auto width = static_cast<Eigen::Index>(std::min(block, count - first));
        for (Eigen::Index c = 0; c < width; ++c) {
            // phi varies fastest, so with 3 phi values angle 7 is theta[2] with phi[1].
            const std::size_t angle = first + static_cast<std::size_t>(c);
            ActiveImpedanceResult& result = results.emplace_back();
            result.theta = theta_rad[angle / phi_rad.size()];
            result.phi = phi_rad[angle % phi_rad.size()];
            steer(positions, detail::unit_direction(result.theta, result.phi), k0, incident.col(c));
        }
        // Only the first width columns are read afterwards; columns left over from the previous
        // block are ignored.
        reflected_waves(coupling.S, incident, width, reflected);
        for (Eigen::Index c = 0; c < width; ++c) {
            ActiveImpedanceResult& result = results[first + static_cast<std::size_t>(c)];
            result.Gamma_active.resize(ports);
            for (Eigen::Index k = 0; k < ports; ++k) {
                // Each port's Gamma for this angle is formed from its own reflected and incident
                // entries.
                result.Gamma_active(k) = detail::port_reflection(reflected(k, c), incident(k, c));
            }
            // The incident column is still intact here, since it is overwritten only in the next
            // block.
            complete_active_impedance(result, incident.col(c), coupling.z0);
        }
    }
    return results;
}

double active_vswr(std::complex<double> Gamma_active) {
    const double magnitude = std::abs(Gamma_active);
    // A magnitude within 1e-12 of 1 maps to 1e12 so the division never reaches zero; |Γ| = 0.5
    // gives 1.5/0.5 = 3.
    return magnitude >= 0.999999999999 ? 1e12 : (1.0 + magnitude) / (1.0 - magnitude);
}

std::map<std::int32_t, std::vector<double>> find_scan_blindness(const std::vector<ActiveImpedanceResult>& scan_results,
                                                               double vswr_threshold) {
    // The std::map returns ports in ascending index order; a port that is never blind gets no key.
    std::map<std::int32_t, std::vector<double>> blind_angles;
    for (const ActiveImpedanceResult& result : scan_results) {
        for (Eigen::Index k = 0; k < result.Gamma_active.size(); ++k) {
            if (active_vswr(result.Gamma_active(k)) > vswr_threshold) {
                // Only theta is recorded, so the same theta is appended once for each phi at which
                // that port exceeds the threshold.
                blind_angles[static_cast<std::int32_t>(k)].push_back(result.theta);
            }
        }
    }
    return blind_angles;
}

}  // namespace korvane
