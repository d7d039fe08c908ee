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

// A mesh file shipped with the examples under examples/data.
inline Mesh example_mesh(const std::string& file) {
    return load_gmsh_v2(std::string(KORVANE_EXAMPLE_DATA) + "/" + file);
}

// One tetrahedron (tag 1) with legs of `leg` metres along x, y and z from
// node 1 at the origin.
inline std::string corner_tet(double leg = 1.0) {
    const std::string s = std::to_string(leg);
    return "$Nodes\n4\n1 0 0 0\n2 " + s + " 0 0\n3 0 " + s + " 0\n4 0 0 " + s +
           "\n$EndNodes\n$Elements\n1\n1 4 2 1 1 1 2 3 4\n$EndElements\n";
}

// Unit square port face at z = 0.25 (tag 2), split along the diagonal 1-3,
// closed by two tetrahedra with apex 5. Triangle 1 (tag 9) and triangle 4
// (tag 3, in the plane x = 0) are other faces.
inline std::string square_port(bool clockwise) {
    const std::string port = clockwise ? "2 2 2 2 1 1 3 2\n3 2 2 2 1 1 4 3\n" : "2 2 2 2 1 1 2 3\n3 2 2 2 1 1 3 4\n";
    return "$Nodes\n5\n1 0 0 0.25\n2 1 0 0.25\n3 1 1 0.25\n4 0 1 0.25\n5 0 0 1.25\n$EndNodes\n"
           "$Elements\n6\n1 2 2 9 1 1 2 5\n" +
           port + "4 2 2 3 1 1 4 5\n5 4 2 1 1 1 2 3 5\n6 4 2 1 1 1 3 4 5\n$EndElements\n";
}

}  // namespace korvane::testing_support
