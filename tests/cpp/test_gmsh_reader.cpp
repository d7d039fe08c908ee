#include "korvane/mesh.hpp"

#include "expect_message.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

using korvane::load_gmsh_v2;
using korvane::Mesh;
using korvane::testing_support::message_of;

namespace {

// Writes `text` to a temporary file and reads it back as a mesh.
Mesh load_text(const std::string& text, std::string* path_out = nullptr) {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) c = c == '/' ? '_' : c;
    const std::string path = testing::TempDir() + "korvane_reader_" + name + ".msh";
    std::ofstream(path, std::ios::binary) << text;
    if (path_out) *path_out = path;
    return load_gmsh_v2(path);
}

const std::string kTwoTets =
    "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n"
    "$Nodes\n5\n1 0 0 0\n2 1 0 0\n3 0 1 0\n4 0 0 1\n5 1 1 1\n$EndNodes\n"
    "$Elements\n4\n"
    "1 1 2 9 1 1 2\n"
    "2 2 2 5 1 1 2 3\n"
    "3 4 2 7 12 1 2 3 4\n"
    "4 4 2 8 12 2 3 4 5\n"
    "$EndElements\n";

}  // namespace

TEST(GmshReader, LinesKeepFileOrderAndTags) {
    const Mesh mesh = load_text(
        "$Nodes\n3\n1 0 0 0\n2 1 0 0\n3 0 1 0\n$EndNodes\n"
        "$Elements\n2\n1 1 1 4 3 1\n2 1 0 2 3\n$EndElements\n");
    ASSERT_EQ(mesh.lines.size(), 2u);
    EXPECT_EQ(mesh.lines[0].n0, 3);
    EXPECT_EQ(mesh.lines[0].n1, 1);
    EXPECT_EQ(mesh.lines[0].phys, 4);
    EXPECT_EQ(mesh.lines[1].phys, 0);
    EXPECT_TRUE(mesh.edges.empty());
}

TEST(GmshReader, EdgeIndexKeysEveryEdgeOnce) {
    const Mesh mesh = load_text(kTwoTets);
    // 6 + 3 new edges; the boundary triangle adds none.
    ASSERT_EQ(mesh.edges.size(), 9u);
    ASSERT_EQ(mesh.edgeIndex.size(), 9u);
    for (std::size_t i = 0; i < mesh.edges.size(); ++i) {
        const auto& edge = mesh.edges[i];
        EXPECT_LT(edge.n0, edge.n1);
        EXPECT_EQ(mesh.edgeIndex.at(korvane::edge_key(edge.n0, edge.n1)), static_cast<int>(i));
    }
    // The shared face (2,3,4) shares its three edges.
    EXPECT_EQ(mesh.tets[1].edges[0], mesh.tets[0].edges[3]);  // (2,3)
    EXPECT_EQ(mesh.tets[1].edges[1], mesh.tets[0].edges[4]);  // (2,4)
    EXPECT_EQ(mesh.tets[1].edges[3], mesh.tets[0].edges[5]);  // (3,4)
    EXPECT_EQ(mesh.tris[0].edges[0], mesh.tets[0].edges[0]);
}

TEST(GmshReader, CrlfLineEndsReadAsTheSameMesh) {
    std::string crlf;
    for (char c : kTwoTets) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    const Mesh lf = load_text(kTwoTets);
    const Mesh dos = load_text(crlf);
    ASSERT_EQ(dos.nodes.size(), lf.nodes.size());
    ASSERT_EQ(dos.tets.size(), lf.tets.size());
    ASSERT_EQ(dos.tris.size(), lf.tris.size());
    ASSERT_EQ(dos.lines.size(), lf.lines.size());
    ASSERT_EQ(dos.edges.size(), lf.edges.size());
    for (std::size_t i = 0; i < lf.tets.size(); ++i) EXPECT_EQ(dos.tets[i].edges, lf.tets[i].edges);
}

TEST(GmshReader, SkippedTypesAndLaterSections) {
    // A point (15) and a ten-node tetrahedron (11), the latter last in its
    // section; a $Nodes section after $EndElements is still read.
    const Mesh mesh = load_text(
        "$Elements\n3\n"
        "1 15 2 0 1 1\n"
        "2 4 1 3 10 20 30 40\n"
        "3 11 2 0 1 10 20 30 40 50 60 70 80 90 100\n"
        "$EndElements\n"
        "$Nodes\n1\n10 0.5 -1e-3 2.5E+2\n$EndNodes\n");
    ASSERT_EQ(mesh.tets.size(), 1u);
    EXPECT_EQ(mesh.tets[0].phys, 3);
    ASSERT_EQ(mesh.nodes.size(), 1u);
    EXPECT_DOUBLE_EQ(mesh.nodes[0].xyz.z(), 250.0);
    EXPECT_DOUBLE_EQ(mesh.nodes[0].xyz.y(), -1e-3);
}

struct FaultCase {
    const char* name;
    const char* text;
    const char* message_start;
};

class GmshReaderFault : public testing::TestWithParam<FaultCase> {};

TEST_P(GmshReaderFault, RaisesItsMessage) {
    const std::string message = message_of<std::runtime_error>([] { load_text(GetParam().text); });
    EXPECT_EQ(message.rfind(GetParam().message_start, 0), 0u) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GmshReaderFault,
    testing::Values(
        FaultCase{"TruncatedNodes", "$Nodes\n3\n1 0 0 0\n2 1 0 0\n", "Malformed mesh file: "},
        FaultCase{"TextForNumber", "$Nodes\n1\n1 0 x 0\n$EndNodes\n", "Malformed mesh file: "},
        FaultCase{"NegativeCount", "$Elements\n-2\n$EndElements\n", "Malformed mesh file: "},
        FaultCase{"HugeCountNoData", "$Elements\n2000000000\n1 4 0 1 2 3 4\n", "Malformed mesh file: "},
        FaultCase{"NegativeTagCount", "$Elements\n1\n1 4 -1 1 2 3 4\n$EndElements\n", "Malformed mesh file: "},
        FaultCase{"CountOverflow", "$Nodes\n99999999999\n$EndNodes\n", "Malformed mesh file: "},
        FaultCase{"TetNodeAboveRange", "$Elements\n1\n1 4 0 1 2 3 4294967296\n$EndElements\n",
                  "Node ID out of range: 4294967296"},
        FaultCase{"TriNodeNegative", "$Elements\n1\n1 2 0 -1 2 3\n$EndElements\n", "Node ID out of range: -1"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

TEST(GmshReader, LargestNodeIdsKeepEdgesDistinct) {
    // Near 2^32 a signed key would alias; these three edges stay distinct.
    const Mesh mesh = load_text("$Elements\n1\n1 2 0 4294967295 4294967294 1\n$EndElements\n");
    ASSERT_EQ(mesh.edges.size(), 3u);
    EXPECT_EQ(mesh.edges[0].n0, 4294967294LL);
    EXPECT_EQ(mesh.edges[0].n1, 4294967295LL);
}

TEST(GmshReader, MissingFileNamesThePath) {
    const std::string path = "/nonexistent/dir/mesh.msh";
    EXPECT_EQ(message_of<std::runtime_error>([&] { load_gmsh_v2(path); }), "Failed to open mesh file: " + path);
}

TEST(GmshReader, MalformedMessageNamesThePath) {
    std::string path;
    const std::string message = message_of<std::runtime_error>([&] { load_text("$Nodes\n2\n1 0 0 0\n", &path); });
    EXPECT_EQ(message, "Malformed mesh file: " + path);
}
