#pragma once
// WR-90 sections of the S-parameter tests: box meshes written inline, walls
// and ports as guide_fixture.hpp makes them.

#include "box_mesh.hpp"
#include "guide_fixture.hpp"
#include "mesh_fixtures.hpp"

#include <array>

namespace korvane::testing_support {

// A WR-90 section `length` long (metres) of `cells` box cells with shuffled
// node IDs: walls tagged 11 to 14, faces z = 0 (tag 15) and z = length (tag 16).
inline Mesh wr90_section_mesh(std::array<int, 3> cells, double length) {
    BoxShape shape;
    shape.cells = cells;
    shape.size = {kWr90Width, kWr90Height, length};
    shape.shuffle_ids = true;
    return mesh_from_text(box_mesh_text(shape));
}

// That section with walls 11 to 14 PEC and TE10 ports on the faces 15 and
// 16, at freq (Hz).
inline Guide wr90_section(std::array<int, 3> cells, double length, double freq) {
    return wr90_guide(wr90_section_mesh(cells, length), {11, 12, 13, 14}, {15, 16}, freq);
}

// The small section: 12 mm in 3 x 2 x 4 cells unless given.
inline Mesh small_wr90_mesh(std::array<int, 3> cells = {3, 2, 4}) { return wr90_section_mesh(cells, 12e-3); }

inline Guide small_wr90_section(double freq, std::array<int, 3> cells = {3, 2, 4}) {
    return wr90_section(cells, 12e-3, freq);
}

}  // namespace korvane::testing_support
