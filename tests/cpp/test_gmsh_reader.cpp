#include "korvane/mesh.hpp"

#include "expect_message.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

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
        FaultCase{"FormatFour", "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n$Nodes\n1 1 1 1\n1\n1 0 0 0\n$EndNodes\n",
                  "Unsupported mesh format (Gmsh format 2 ASCII is read): "},
        FaultCase{"FormatOne", "$MeshFormat\n1 0 8\n$EndMeshFormat\n", "Unsupported mesh format"},
        FaultCase{"BinaryFile", "$MeshFormat\n2.2 1 8\n$EndMeshFormat\n", "Unsupported mesh format"},
        FaultCase{"FormatLineWithoutNumbers", "$MeshFormat\n$EndMeshFormat\n", "Malformed mesh file: "},
        FaultCase{"FractionalId", "$Nodes\n1\n1.5 0 0 0\n$EndNodes\n", "Malformed mesh file: "},
        FaultCase{"LettersAfterNumber", "$Nodes\n1\n0abc 0 0 0\n$EndNodes\n", "Malformed mesh file: "},
        FaultCase{"LettersAfterNodeId", "$Elements\n1\n1 4 0 1 2 3 4x\n$EndElements\n", "Malformed mesh file: "},
        FaultCase{"PlusMinus", "$Nodes\n1\n+-1 0 0 0\n$EndNodes\n", "Malformed mesh file: "},
        FaultCase{"NanCoordinate", "$Nodes\n1\n1 nan 0 0\n$EndNodes\n", "Malformed mesh file: "},
        FaultCase{"InfiniteCoordinate", "$Nodes\n1\n1 0 -infinity 0\n$EndNodes\n", "Malformed mesh file: "},
        FaultCase{"OverflowingCoordinate", "$Nodes\n1\n1 0 0 1e999\n$EndNodes\n", "Malformed mesh file: "},
        FaultCase{"MissingEndNodes", "$Nodes\n1\n1 0 0 0\n$Elements\n1\n1 15 2 0 1 1\n$EndElements\n",
                  "Malformed mesh file: "},
        FaultCase{"MissingEndElements", "$Elements\n1\n1 4 0 1 2 3 4\n$Nodes\n0\n$EndNodes\n",
                  "Malformed mesh file: "},
        FaultCase{"MissingEndAfterSkippedType", "$Elements\n1\n1 15 2 0 1 1\n", "Malformed mesh file: "},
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

TEST(GmshReader, FormatTwoHeadersAreRead) {
    for (const char* header : {"2.2 0 8", "2 0 8", "2.0 0 8\r", "2.1 0 8 trailing words"}) {
        const Mesh mesh = load_text("$MeshFormat\n" + std::string(header) +
                                    "\n$EndMeshFormat\n$Nodes\n1\n7 0.5 +1 -2\n$EndNodes\n");
        ASSERT_EQ(mesh.nodes.size(), 1u) << header;
        EXPECT_EQ(mesh.nodes[0].xyz, Eigen::Vector3d(0.5, 1.0, -2.0)) << header;
    }
}

TEST(GmshReader, NumbersEndAtBlanksTabsAndLineEnds) {
    const Mesh mesh = load_text("$Nodes\n2\n1\t0 0 0   \n2 1\r\n0 0\n$EndNodes\n$Elements\n0\n$EndElements");
    ASSERT_EQ(mesh.nodes.size(), 2u);
    EXPECT_EQ(mesh.nodes[1].xyz.x(), 1.0);
}

TEST(GmshReader, FormatAndSyntaxMessagesNameThePath) {
    const std::pair<const char*, const char*> cases[] = {
        {"$MeshFormat\n4.1 0 8\n$EndMeshFormat\n", "Unsupported mesh format (Gmsh format 2 ASCII is read): "},
        {"$Nodes\n2\n1 0 0 0\n", "Malformed mesh file: "},
    };
    for (const auto& [text, message] : cases) {
        std::string path;
        const std::string thrown = message_of<std::runtime_error>([&] { load_text(text, &path); });
        EXPECT_EQ(thrown, message + path);
    }
}

TEST(GmshReader, PathWithNulByteIsRefused) {
    std::string path;
    load_text(kTwoTets, &path);
    EXPECT_EQ(message_of<std::invalid_argument>([&] { load_gmsh_v2(path + std::string(1, '\0') + "x"); }),
              "embedded null byte");
}

// IDs in arithmetic progression with the bucket count as step all fall into
// one bucket under an identity hash; the mesh's maps spread them.
TEST(GmshReader, IndexMapsSpreadMultiplesOfTheirBucketCount) {
    constexpr std::int64_t kCount = 20000;
    decltype(Mesh::nodeIndex) nodes;
    nodes.reserve(kCount);
    const auto node_step = static_cast<std::int64_t>(nodes.bucket_count());
    for (std::int64_t k = 1; k <= kCount; ++k) nodes.emplace(k * node_step, 0);
    decltype(Mesh::edgeIndex) edges;
    edges.reserve(kCount);
    const auto edge_step = static_cast<std::int64_t>(edges.bucket_count());
    for (std::int64_t k = 1; k <= kCount; ++k) edges.emplace(korvane::edge_key(edge_step, k * edge_step), 0);
    const auto largest_bucket = [](const auto& map) {
        std::size_t largest = 0;
        for (std::size_t b = 0; b < map.bucket_count(); ++b) largest = std::max(largest, map.bucket_size(b));
        return largest;
    };
    // Uniform hashing puts at most about 8 of 20,000 keys into one of ~20,000 buckets.
    EXPECT_LE(largest_bucket(nodes), 10u);
    EXPECT_LE(largest_bucket(edges), 10u);
}
