#pragma once
// The WR-90 guides of the C++ benchmarks: box meshes from make_box_mesh.py
// with PEC side walls (tag 4) and TE10 ports on the end faces (tags 2 and 3).

#include "korvane/constants.hpp"
#include "korvane/mesh.hpp"
#include "korvane/params.hpp"
#include "korvane/pec.hpp"
#include "korvane/port_modes.hpp"
#include "korvane/wave_port.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::bench {

constexpr double kWidth = 22.86e-3;
constexpr double kHeight = 10.16e-3;

struct Guide {
    Mesh mesh;
    BC bc;
    std::vector<WavePort> ports;
    MaxwellParams params;
};

// The guide of the mesh file at `path`, driven at freq (Hz).
inline Guide load_guide(const std::string& path, double freq) {
    Guide g;
    g.mesh = load_gmsh_v2(path);
    g.bc = build_edge_pec(g.mesh, 4);
    const RectWaveguidePort guide{kWidth, kHeight};
    for (const std::int32_t tag : {2, 3}) {
        const PortSurfaceMesh surface = extract_surface_mesh(g.mesh, tag);
        PortMode mode = solve_te10_mode(guide, freq);
        populate_te10_field(surface, guide, mode);
        g.ports.push_back(build_wave_port(g.mesh, surface, mode));
    }
    g.params.omega = 2.0 * kPi * freq;
    return g;
}

}  // namespace korvane::bench
