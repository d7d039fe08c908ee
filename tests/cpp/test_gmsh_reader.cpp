/*
 * Tests the Gmsh format 2 ASCII reader load_gmsh_v2 by writing text to temporary files and loading
 * it into a Mesh. The first tests cover several things: records kept per element kind with their
 * first tag as phys; the global edge list with edgeIndex and each element's edge numbers; accepted
 * syntax and headers; and the exact message, with path and line number, for each malformed input.
 * The second half builds box meshes in several element orders and node-ID schemes and compares the
 * reader's edge numbering with an ordered-map reference in numbering_mismatch. Further tests check
 * that the index hash maps spread keys that would pile into one bucket under an identity hash.
 */
#include "korvane/mesh.hpp"

#include "expect_message.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

using korvane::load_gmsh_v2;
using korvane::Mesh;
using korvane::testing_support::message_of;

namespace {

// Writes `text` to a temporary file and reads it back as a mesh.
Mesh load_text(const std::string& text, std::string* path_out = nullptr) {
    // Parameterized test names contain '/', which is replaced so that the name can serve as a file
    // name; each test then writes a file of its own.
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) c = c == '/' ? '_' : c;
    const std::string path = testing::TempDir() + "korvane_reader_" + name + ".msh";
    std::ofstream(path, std::ios::binary) << text;
    // The path is handed out before loading, so fault tests still know it when the reader throws.
    if (path_out) *path_out = path;
    return load_gmsh_v2(path);
}

// Five nodes, one line element, one triangle on nodes 1 2 3 and two tetrahedra sharing face 2 3 4.
// Each element record holds its ID, type, tag count, tags, then node IDs.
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
    // A line keeps its nodes as written (3 then 1, not sorted). Its first tag becomes phys, or 0
    // when it has no tags, and lines add no global edges.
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
        // Each global edge stores its smaller node ID first, and edgeIndex maps its key back to
        // the edge's position.
        EXPECT_LT(edge.n0, edge.n1);
        EXPECT_EQ(mesh.edgeIndex.at(korvane::edge_key(edge.n0, edge.n1)), static_cast<int>(i));
    }
    // The shared face (2,3,4) shares its three edges.
    EXPECT_EQ(mesh.tets[1].edges[0], mesh.tets[0].edges[3]);  // (2,3)
    EXPECT_EQ(mesh.tets[1].edges[1], mesh.tets[0].edges[4]);  // (2,4)
    EXPECT_EQ(mesh.tets[1].edges[3], mesh.tets[0].edges[5]);  // (3,4)
    // Triangle 1 2 3 starts with edge (1,2), which is also the first edge of the first
    // tetrahedron.
    EXPECT_EQ(mesh.tris[0].edges[0], mesh.tets[0].edges[0]);
}

TEST(GmshReader, CrlfLineEndsReadAsTheSameMesh) {
    std::string crlf;
    // Puts a carriage return before each line feed, so every line ends in CRLF.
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
    // Only the four-node tetrahedron is kept; the point and the ten-node tetrahedron are skipped.
    ASSERT_EQ(mesh.tets.size(), 1u);
    EXPECT_EQ(mesh.tets[0].phys, 3);
    ASSERT_EQ(mesh.nodes.size(), 1u);
    // Exponents are read with either letter case.
    EXPECT_DOUBLE_EQ(mesh.nodes[0].xyz.z(), 250.0);
    EXPECT_DOUBLE_EQ(mesh.nodes[0].xyz.y(), -1e-3);
}

struct FaultCase {
    const char* name;
    const char* text;
    // The whole message, "{path}" standing for the file's path.
    const char* message;
};

class GmshReaderFault : public testing::TestWithParam<FaultCase> {};

TEST_P(GmshReaderFault, RaisesItsMessage) {
    std::string path;
    // load_text reports the path before the reader throws, so the expected message can be
    // completed.
    const std::string message = message_of<std::runtime_error>([&] { load_text(GetParam().text, &path); });
    std::string expected = GetParam().message;
    // Only the first {path} is replaced; the placeholder is six characters long.
    if (const auto at = expected.find("{path}"); at != std::string::npos) expected.replace(at, 6, path);
    EXPECT_EQ(message, expected);
}

constexpr const char* kEndOfFile = "Malformed mesh file: {path} (unexpected end of file)";
constexpr const char* kLine2 = "Malformed mesh file: {path} (line 2)";
constexpr const char* kLine3 = "Malformed mesh file: {path} (line 3)";
constexpr const char* kLine4 = "Malformed mesh file: {path} (line 4)";
constexpr const char* kUnsupported = "Unsupported mesh format (Gmsh format 2 ASCII is read): {path}";

// Line numbers start at 1 and name the line that holds the bad token or the misplaced marker, even
// after blank lines. A count of 2000000000 is accepted and then runs out of records, while
// 99999999999 is refused at its own line. Format versions 1 and 4 and the binary flag are
// unsupported, and a header line with no numbers is a syntax error. Element node IDs are checked,
// so 4294967296 and −1 are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, GmshReaderFault,
    testing::Values(
        FaultCase{"TruncatedNodes", "$Nodes\n3\n1 0 0 0\n2 1 0 0\n", kEndOfFile},
        FaultCase{"TextForNumber", "$Nodes\n1\n1 0 x 0\n$EndNodes\n", kLine3},
        FaultCase{"NegativeCount", "$Elements\n-2\n$EndElements\n", kLine2},
        FaultCase{"HugeCountNoData", "$Elements\n2000000000\n1 4 0 1 2 3 4\n", kEndOfFile},
        FaultCase{"NegativeTagCount", "$Elements\n1\n1 4 -1 1 2 3 4\n$EndElements\n", kLine3},
        FaultCase{"CountOverflow", "$Nodes\n99999999999\n$EndNodes\n", kLine2},
        FaultCase{"FormatFour", "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n$Nodes\n1 1 1 1\n1\n1 0 0 0\n$EndNodes\n",
                  kUnsupported},
        FaultCase{"FormatOne", "$MeshFormat\n1 0 8\n$EndMeshFormat\n", kUnsupported},
        FaultCase{"BinaryFile", "$MeshFormat\n2.2 1 8\n$EndMeshFormat\n", kUnsupported},
        FaultCase{"FormatLineWithoutNumbers", "$MeshFormat\n$EndMeshFormat\n", kLine2},
        FaultCase{"FractionalId", "$Nodes\n1\n1.5 0 0 0\n$EndNodes\n", kLine3},
        FaultCase{"LettersAfterNumber", "$Nodes\n1\n0abc 0 0 0\n$EndNodes\n", kLine3},
        FaultCase{"LettersAfterNodeId", "$Elements\n1\n1 4 0 1 2 3 4x\n$EndElements\n", kLine3},
        FaultCase{"PlusMinus", "$Nodes\n1\n+-1 0 0 0\n$EndNodes\n", kLine3},
        FaultCase{"NanCoordinate", "$Nodes\n1\n1 nan 0 0\n$EndNodes\n", kLine3},
        FaultCase{"InfiniteCoordinate", "$Nodes\n1\n1 0 -infinity 0\n$EndNodes\n", kLine3},
        FaultCase{"OverflowingCoordinate", "$Nodes\n1\n1 0 0 1e999\n$EndNodes\n", kLine3},
        // the line of the section marker that stands where the end marker belongs
        FaultCase{"MissingEndNodes", "$Nodes\n1\n1 0 0 0\n$Elements\n1\n1 15 2 0 1 1\n$EndElements\n", kLine4},
        FaultCase{"MissingEndElements", "$Elements\n1\n1 4 0 1 2 3 4\n$Nodes\n0\n$EndNodes\n", kLine4},
        FaultCase{"MissingEndAfterSkippedType", "$Elements\n1\n1 15 2 0 1 1\n", kEndOfFile},
        FaultCase{"MissingEndMarkerAtEndOfText", "$Nodes\n1\n1 0 0 0\n", kEndOfFile},
        // The blank line where the marker belongs is the one named.
        FaultCase{"BlankLineBeforeEndMarker", "$Nodes\n1\n1 0 0 0\n\n$EndNodes\n", kLine4},
        FaultCase{"BlanksAtEndOfText", "$Nodes\n1\n1 0 0 0\n   \n", kLine4},
        // a bad token after blank lines: its own line, not the line the read began on
        FaultCase{"TokenAfterBlankLines", "$Nodes\n1\n1 0 0\n\n\nx\n$EndNodes\n",
                  "Malformed mesh file: {path} (line 6)"},
        FaultCase{"NanAfterBlankLines", "$Nodes\n1\n1 0\n\nnan 0\n$EndNodes\n",
                  "Malformed mesh file: {path} (line 5)"},
        FaultCase{"NegativeCountAfterBlankLine", "$Elements\n\n-2\n", kLine3},
        FaultCase{"CrlfLineEnds", "$Nodes\r\n1\r\n1 0 x 0\r\n$EndNodes\r\n", kLine3},
        // lines counted through an earlier section and a skipped record
        FaultCase{"LaterSection",
                  "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n1\n1 0 0 0\n$EndNodes\n"
                  "$Elements\n2\n1 15 2 0 1 1\n2 4 0 1 2 y 4\n$EndElements\n",
                  "Malformed mesh file: {path} (line 11)"},
        FaultCase{"TetNodeAboveRange", "$Elements\n1\n1 4 0 1 2 3 4294967296\n$EndElements\n",
                  "Node ID out of range: 4294967296"},
        FaultCase{"TriNodeNegative", "$Elements\n1\n1 2 0 -1 2 3\n$EndElements\n", "Node ID out of range: -1"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

TEST(GmshReader, LargestNodeIdsKeepEdgesDistinct) {
    // Near 2^32 a signed key would alias; these three edges stay distinct.
    const Mesh mesh = load_text("$Elements\n1\n1 2 0 4294967295 4294967294 1\n$EndElements\n");
    // The triangle's nodes 4294967295, 4294967294 and 1 give three edges, and the first is stored
    // as (4294967294, 4294967295).
    ASSERT_EQ(mesh.edges.size(), 3u);
    EXPECT_EQ(mesh.edges[0].n0, 4294967294LL);
    EXPECT_EQ(mesh.edges[0].n1, 4294967295LL);
}

TEST(GmshReader, MissingFileNamesThePath) {
    const std::string path = "/nonexistent/dir/mesh.msh";
    EXPECT_EQ(message_of<std::runtime_error>([&] { load_gmsh_v2(path); }), "Failed to open mesh file: " + path);
}

TEST(GmshReader, FormatTwoHeadersAreRead) {
    // A major version of 2 is accepted with or without a minor part, and with a trailing carriage
    // return or trailing words.
    for (const char* header : {"2.2 0 8", "2 0 8", "2.0 0 8\r", "2.1 0 8 trailing words"}) {
        const Mesh mesh = load_text("$MeshFormat\n" + std::string(header) +
                                    "\n$EndMeshFormat\n$Nodes\n1\n7 0.5 +1 -2\n$EndNodes\n");
        ASSERT_EQ(mesh.nodes.size(), 1u) << header;
        // A leading plus sign is read as part of the number.
        EXPECT_EQ(mesh.nodes[0].xyz, Eigen::Vector3d(0.5, 1.0, -2.0)) << header;
    }
}

TEST(GmshReader, NumbersEndAtBlanksTabsAndLineEnds) {
    // Node 2's record is split over two lines, so numbers are read across line ends as well as
    // past tabs and trailing blanks.
    const Mesh mesh = load_text("$Nodes\n2\n1\t0 0 0   \n2 1\r\n0 0\n$EndNodes\n$Elements\n0\n$EndElements");
    ASSERT_EQ(mesh.nodes.size(), 2u);
    EXPECT_EQ(mesh.nodes[1].xyz.x(), 1.0);
}

TEST(GmshReader, FormatAndSyntaxMessagesNameThePath) {
    struct Case {
        const char* text;
        const char* before_path;
        const char* after_path;
    };
    const Case cases[] = {
        {"$MeshFormat\n4.1 0 8\n$EndMeshFormat\n", "Unsupported mesh format (Gmsh format 2 ASCII is read): ", ""},
        {"$Nodes\n2\n1 0 0 0\n", "Malformed mesh file: ", " (unexpected end of file)"},
    };
    for (const auto& [text, before_path, after_path] : cases) {
        std::string path;
        const std::string thrown = message_of<std::runtime_error>([&] { load_text(text, &path); });
        EXPECT_EQ(thrown, before_path + path + after_path);
    }
}

TEST(GmshReader, PathWithNulByteIsRefused) {
    std::string path;
    // Loading a valid file first makes sure the path exists, so the refusal comes from the null
    // byte alone.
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
    // After reserve, the bucket count is the step, so every key would land in bucket 0 under an
    // identity hash.
    const auto node_step = static_cast<std::int64_t>(nodes.bucket_count());
    for (std::int64_t k = 1; k <= kCount; ++k) nodes.emplace(k * node_step, 0);
    decltype(Mesh::edgeIndex) edges;
    edges.reserve(kCount);
    const auto edge_step = static_cast<std::int64_t>(edges.bucket_count());
    // Every edge key shares the smaller node edge_step, and the larger nodes are successive
    // multiples of edge_step.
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

namespace {

using Tet = std::array<std::int64_t, 4>;
using Tri = std::array<std::int64_t, 3>;

// Elements and node records of a file, connectivity as node IDs.
struct ElementLists {
    std::vector<Tet> tets;
    std::vector<Tri> tris;
    // Node IDs of the $Nodes records in writing order; an empty list leaves the section out.
    std::vector<std::int64_t> node_ids;
};

// Cells lists each cube's six tetrahedra together. Types lists path 0 of every cube, then path 1,
// and so on. Shuffled shuffles both the tetrahedra and the triangles.
enum class ElementOrder { Cells, Types, Shuffled };

constexpr int kBoxCells = 8;
// 9 × 9 × 9 = 729 grid nodes.
constexpr std::int64_t kBoxNodes = (kBoxCells + 1) * (kBoxCells + 1) * (kBoxCells + 1);

// A box of kBoxCells^3 cubes, each split into the six tetrahedra of the
// paths from its corner 000 to 111, listed cell by cell, kind by kind (one
// path for every cell, then the next) or shuffled; the bottom faces carry
// triangles split along the other diagonal, so triangles add edges of their
// own. Grid node g has ID id(g).
ElementLists box_lists(ElementOrder order, std::int64_t (*id)(std::int64_t)) {
    constexpr int n = kBoxCells;
    // Grid index g = i + 9(j + 9k), passed through id.
    const auto node = [&](int i, int j, int k) { return id(i + (n + 1) * (j + (n + 1) * k)); };
    // Each path is an order of the three axes; stepping along it from corner 000 reaches 111 in
    // three steps.
    const int paths[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    ElementLists lists;
    std::vector<std::array<Tet, 6>> cells;
    for (int k = 0; k < n; ++k) {
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                std::array<Tet, 6>& cell = cells.emplace_back();
                for (int p = 0; p < 6; ++p) {
                    int c[3] = {i, j, k};
                    cell[p][0] = node(c[0], c[1], c[2]);
                    for (int step = 0; step < 3; ++step) {
                        // For path {0, 2, 1} in cell (0,0,0), the grid nodes are 0, 1, 82 and 91.
                        ++c[paths[p][step]];
                        cell[p][step + 1] = node(c[0], c[1], c[2]);
                    }
                }
                if (k == 0) {
                    // The tetrahedra's bottom faces use the diagonal from (i, j) to (i+1, j+1).
                    // These triangles use the diagonal from (i+1, j) to (i, j+1), so each bottom
                    // square adds one edge.
                    lists.tris.push_back({node(i + 1, j, 0), node(i, j + 1, 0), node(i, j, 0)});
                    lists.tris.push_back({node(i + 1, j, 0), node(i + 1, j + 1, 0), node(i, j + 1, 0)});
                }
            }
        }
    }
    for (const auto& cell : cells) lists.tets.insert(lists.tets.end(), cell.begin(), cell.end());
    if (order == ElementOrder::Types) {
        lists.tets.clear();
        for (int p = 0; p < 6; ++p) {
            for (const auto& cell : cells) lists.tets.push_back(cell[p]);
        }
    } else if (order == ElementOrder::Shuffled) {
        // A fixed seed gives the same shuffled order on every run.
        std::mt19937 random(2024);
        std::shuffle(lists.tets.begin(), lists.tets.end(), random);
        std::shuffle(lists.tris.begin(), lists.tris.end(), random);
    }
    // Node records come in grid order, whatever the element order.
    for (std::int64_t g = 0; g < kBoxNodes; ++g) lists.node_ids.push_back(id(g));
    return lists;
}

std::string gmsh_text(const ElementLists& lists) {
    std::ostringstream out;
    out << "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n";
    // With no node IDs, the $Nodes section is left out.
    if (!lists.node_ids.empty()) {
        out << "$Nodes\n" << lists.node_ids.size() << '\n';
        for (const std::int64_t id : lists.node_ids) out << id << " 0 0 0\n";
        out << "$EndNodes\n";
    }
    // Triangles are written before tetrahedra, yet the reference numbers tetrahedron edges first.
    // A match therefore shows that the reader numbers edges by element kind, not by file position.
    out << "$Elements\n" << lists.tets.size() + lists.tris.size() << '\n';
    std::int64_t element = 0;
    // Triangles carry type 2 and tags 5 5; tetrahedra carry type 4 and tags 1 1.
    for (const Tri& tri : lists.tris) out << ++element << " 2 2 5 5 " << tri[0] << ' ' << tri[1] << ' ' << tri[2] << '\n';
    for (const Tet& tet : lists.tets) {
        out << ++element << " 4 2 1 1 " << tet[0] << ' ' << tet[1] << ' ' << tet[2] << ' ' << tet[3] << '\n';
    }
    out << "$EndElements\n";
    return out.str();
}

// The numbering rule with an ordered map: each tetrahedron's six edges in
// file order, then each triangle's three, an edge numbered when first seen.
// Returns the first disagreement with the mesh, or "" when there is none.
std::string numbering_mismatch(const Mesh& mesh, const ElementLists& lists) {
    if (mesh.tets.size() != lists.tets.size() || mesh.tris.size() != lists.tris.size()) return "element counts";
    // Keys are (smaller ID, larger ID) pairs, mapped to the position the edge got when first seen.
    std::map<std::pair<std::int64_t, std::int64_t>, std::int32_t> positions;
    std::vector<korvane::Edge> edges;
    // check compares an element's node IDs, then numbers its local edges in order and compares
    // their positions and orientations, returning the first difference.
    const auto check = [&](const korvane::Element& element, const auto& conn, const auto& local,
                           const std::string& name) -> std::string {
        for (std::size_t k = 0; k < conn.size(); ++k) {
            if (element.conn[k] != conn[k]) return name + ": conn";
        }
        for (std::size_t i = 0; i < std::size(local); ++i) {
            const std::int64_t u = conn[local[i][0]], v = conn[local[i][1]];
            // try_emplace adds a pair only when it is new, giving it the next position; an
            // existing pair keeps its first position.
            const auto [it, added] = positions.try_emplace({std::min(u, v), std::max(u, v)}, edges.size());
            if (added) edges.push_back({std::min(u, v), std::max(u, v)});
            if (element.edges[i] != it->second) {
                return name + " edge " + std::to_string(i) + ": " + std::to_string(element.edges[i]) + " instead of " +
                       std::to_string(it->second);
            }
            // Orientation is +1 when the local edge runs from the lower to the higher ID and −1
            // otherwise, including for an edge whose two ends are equal.
            if (element.edge_orient[i] != (u < v ? 1 : -1)) return name + " orientation " + std::to_string(i);
        }
        return "";
    };
    for (std::size_t t = 0; t < lists.tets.size(); ++t) {
        const std::string found = check(mesh.tets[t], lists.tets[t], korvane::kTetEdges, "tet " + std::to_string(t));
        if (!found.empty()) return found;
    }
    for (std::size_t t = 0; t < lists.tris.size(); ++t) {
        const std::string found = check(mesh.tris[t], lists.tris[t], korvane::kTriEdges, "tri " + std::to_string(t));
        if (!found.empty()) return found;
    }
    // After the per-element checks, the global edge list and edgeIndex must agree with the
    // reference in size, node pairs and positions.
    if (mesh.edges.size() != edges.size()) return "edge count";
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if (mesh.edges[e].n0 != edges[e].n0 || mesh.edges[e].n1 != edges[e].n1) return "edge " + std::to_string(e);
    }
    if (mesh.edgeIndex.size() != positions.size()) return "edge index size";
    for (const auto& [nodes, position] : positions) {
        const auto it = mesh.edgeIndex.find(korvane::edge_key(nodes.first, nodes.second));
        if (it == mesh.edgeIndex.end() || it->second != position) return "edge index of edge " + std::to_string(position);
    }
    return "";
}

// Bucket count of a standard map keyed like edgeIndex, reserved for the box's edges.
std::int64_t box_edge_buckets() {
    std::unordered_map<std::uint64_t, std::int32_t> map;
    // The tetrahedra's edges: 3·8·81 = 1944 along the axes, 3·64·9 = 1728 face diagonals and 512
    // cube diagonals, 4184 in all.
    map.reserve(3 * kBoxCells * (kBoxCells + 1) * (kBoxCells + 1) + 3 * kBoxCells * kBoxCells * (kBoxCells + 1) +
                kBoxCells * kBoxCells * kBoxCells);
    return static_cast<std::int64_t>(map.bucket_count());
}

// A permutation of 1..kBoxNodes, so that some nodes have up to fourteen
// higher neighbours.
std::int64_t shuffled_id(std::int64_t g) {
    // The permutation is built once with a fixed seed, so every call reads the same one.
    static const std::vector<std::int64_t> ids = [] {
        std::vector<std::int64_t> all(kBoxNodes);
        std::iota(all.begin(), all.end(), 1);
        std::shuffle(all.begin(), all.end(), std::mt19937(7));
        return all;
    }();
    return ids[g];
}

struct NumberingCase {
    const char* name;
    ElementOrder order;
    std::int64_t (*id)(std::int64_t);
};

class GmshReaderNumbering : public testing::TestWithParam<NumberingCase> {};

TEST_P(GmshReaderNumbering, MatchesTheMapReference) {
    // Builds the box with this case's order and ID scheme, loads its text and expects no
    // disagreement.
    const ElementLists lists = box_lists(GetParam().order, GetParam().id);
    EXPECT_EQ(numbering_mismatch(load_text(gmsh_text(lists)), lists), "");
}

// The ID schemes cover IDs from 0, IDs counting down from 4294967295, multiples of 8, of 2^20 and
// of the bucket count from box_edge_buckets, and scattered 32-bit IDs, each paired with an element
// order.
INSTANTIATE_TEST_SUITE_P(
    Cases, GmshReaderNumbering,
    testing::Values(
        NumberingCase{"CellOrder", ElementOrder::Cells, [](std::int64_t g) { return g + 1; }},
        NumberingCase{"TypeByTypeOrder", ElementOrder::Types, [](std::int64_t g) { return g + 1; }},
        NumberingCase{"ShuffledOrder", ElementOrder::Shuffled, [](std::int64_t g) { return g + 1; }},
        NumberingCase{"ShuffledIds", ElementOrder::Cells, shuffled_id},
        NumberingCase{"IdsFromZero", ElementOrder::Types, [](std::int64_t g) { return g; }},
        NumberingCase{"IdsBelowTwoToThe32", ElementOrder::Cells, [](std::int64_t g) { return 4294967295 - g; }},
        NumberingCase{"MultiplesOfEight", ElementOrder::Types, [](std::int64_t g) { return 8 * (g + 1); }},
        NumberingCase{"MultiplesOfTwoToThe20", ElementOrder::Types, [](std::int64_t g) { return (g + 1) << 20; }},
        NumberingCase{"MultiplesOfABucketCount", ElementOrder::Types,
                      [](std::int64_t g) { return (g + 1) * box_edge_buckets(); }},
        // Scattered over 0..2^32-1: g -> g * 2654435761 mod 2^32 is one to one.
        NumberingCase{"SparseIds", ElementOrder::Shuffled,
                      [](std::int64_t g) { return (g * std::int64_t{2654435761}) & std::int64_t{0xffffffff}; }}),
    [](const testing::TestParamInfo<NumberingCase>& info) { return info.param.name; });

// A fan of tetrahedra and triangles round node 1, named without node records:
// node 1 has over a thousand higher neighbours, far more than one line of
// slots holds, on dense IDs and on sparse ones.
TEST(GmshReaderNumbering, NodeWithManyHigherNeighbours) {
    for (const std::int64_t apex : {1000LL, 3000000000LL}) {
        ElementLists lists;
        for (std::int64_t i = 0; i < 600; ++i) {
            // Node 1 joins nodes 2..602 and apex..apex+600, 1202 higher neighbours in all, through
            // tetrahedra and triangles.
            lists.tets.push_back({1, 2 + i, 3 + i, apex + i});
            lists.tris.push_back({apex + i + 1, 1, 2 + i});
        }
        lists.tets.push_back({602, 1, 2, 602});  // a repeated node: the edge (602, 602)
        const Mesh mesh = load_text(gmsh_text(lists));
        // The text has no $Nodes section, so there are no node records, yet elements and edges are
        // still built from their IDs.
        EXPECT_TRUE(mesh.nodes.empty());
        EXPECT_EQ(numbering_mismatch(mesh, lists), "") << apex;
    }
}

// Node records take no part in the numbering: negative and repeated IDs,
// and IDs no element names, leave it as it is.
TEST(GmshReaderNumbering, NodeRecordsLeaveItAlone) {
    ElementLists lists = box_lists(ElementOrder::Cells, [](std::int64_t g) { return g + 1; });
    // Prepends −5, 7 and 2^40 and appends another 7, so ID 7 has three records.
    lists.node_ids.insert(lists.node_ids.begin(), {-5, 7, 1LL << 40});
    lists.node_ids.push_back(7);
    const Mesh mesh = load_text(gmsh_text(lists));
    EXPECT_EQ(numbering_mismatch(mesh, lists), "");
    // For a repeated ID, nodeIndex keeps the position of its last record.
    EXPECT_EQ(mesh.nodeIndex.at(7), static_cast<std::int32_t>(lists.node_ids.size()) - 1);
    // −5 is the first record, at position 0.
    EXPECT_EQ(mesh.nodeIndex.at(-5), 0);
}

}  // namespace
