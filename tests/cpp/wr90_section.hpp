#pragma once
// The small WR-90 section of the S-parameter tests: a box mesh written
// inline, walls and ports as guide_fixture.hpp makes them.

#include "box_mesh.hpp"
#include "guide_fixture.hpp"
#include "mesh_fixtures.hpp"

#include <array>

namespace korvane::testing_support {

// A 12 mm WR-90 section of cells (3 x 2 x 4 unless given) with shuffled
// node IDs: walls tagged 11 to 14, faces z = 0 (tag 15) and z = 12 mm (tag 16).
inline Mesh small_wr90_mesh(std::array<int, 3> cells = {3, 2, 4}) {
    BoxShape shape;
    shape.cells = cells;
    shape.size = {kWr90Width, kWr90Height, 12e-3};
    shape.shuffle_ids = true;
    return mesh_from_text(box_mesh_text(shape));
}

// That section with walls 11 to 14 PEC and TE10 ports on the faces 15 and
// 16, at freq (Hz).
inline Guide small_wr90_section(double freq, std::array<int, 3> cells = {3, 2, 4}) {
    return wr90_guide(small_wr90_mesh(cells), {11, 12, 13, 14}, {15, 16}, freq);
}

}  // namespace korvane::testing_support
