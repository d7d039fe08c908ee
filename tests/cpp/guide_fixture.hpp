#pragma once
// Rectangular guides with PEC walls and TE10 wave ports, for the
// S-parameter tests and the C++ benchmarks (no test framework needed).

#include "korvane/mesh.hpp"
#include "korvane/params.hpp"
#include "korvane/pec.hpp"
#include "korvane/port_modes.hpp"
#include "korvane/wave_port.hpp"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace korvane::testing_support {

constexpr double kWr90Width = 22.86e-3;
constexpr double kWr90Height = 10.16e-3;

struct Guide {
    Mesh mesh;
    MaxwellParams params;
    BC bc;
    std::vector<WavePort> ports;
};

// PEC edges of every listed wall tag.
inline BC pec_walls(const Mesh& mesh, std::initializer_list<std::int32_t> tags) {
    BC bc;
    for (const std::int32_t tag : tags) {
        const BC wall = build_edge_pec(mesh, tag);
        bc.dirichlet_edges.insert(wall.dirichlet_edges.begin(), wall.dirichlet_edges.end());
    }
    return bc;
}

// Analytic TE10 wave port of the face tagged port_tag at freq (Hz).
inline WavePort te10_port(const Mesh& mesh, std::int32_t port_tag, double freq) {
    const RectWaveguidePort guide{kWr90Width, kWr90Height};
    const PortSurfaceMesh surface = extract_surface_mesh(mesh, port_tag);
    PortMode mode = solve_te10_mode(guide, freq);
    populate_te10_field(surface, guide, mode);
    return build_wave_port(mesh, surface, mode);
}

inline Guide wr90_guide(Mesh mesh, std::initializer_list<std::int32_t> wall_tags,
                        std::initializer_list<std::int32_t> port_tags, double freq) {
    Guide guide;
    guide.params.omega = 2.0 * 3.141592653589793 * freq;
    guide.bc = pec_walls(mesh, wall_tags);
    for (const std::int32_t tag : port_tags) guide.ports.push_back(te10_port(mesh, tag, freq));
    guide.mesh = std::move(mesh);
    return guide;
}

}  // namespace korvane::testing_support
