#pragma once
// Meshes for the tests: inline Gmsh text and the files under tests/data.

#include "korvane/mesh.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace korvane::testing_support {

// Writes Gmsh v2 text to a temporary file named after the running test and
// reads it back.
inline Mesh mesh_from_text(const std::string& text) {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) c = c == '/' ? '_' : c;
    const std::string path = testing::TempDir() + "korvane_fixture_" + name + ".msh";
    std::ofstream(path, std::ios::binary) << text;
    return load_gmsh_v2(path);
}

// A mesh file shipped under tests/data.
inline Mesh data_mesh(const std::string& file) { return load_gmsh_v2(std::string(KORVANE_TEST_DATA) + "/" + file); }

}  // namespace korvane::testing_support
