// libFuzzer target of the Gmsh reader. Every accepted mesh must keep the
// reader's invariants (edge keys, first-appearance numbering, orientations,
// index maps, finite coordinates), and every refusal must be one of the
// reader's documented errors; anything else aborts.
#include "core/gmsh_text.hpp"
#include "korvane/mesh.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>

using namespace korvane;

namespace {

// The path appears only in error messages; the message checks below rebuild the expected text with
// it.
const std::string kPath = "fuzz.msh";
// 2^32 − 1, the largest node ID counted as in range.
constexpr std::int64_t kMaxNodeId = 4294967295LL;

// Aborting instead of throwing keeps the catch in LLVMFuzzerTestOneInput from swallowing the
// failure, so libFuzzer records the input as a crash.
void require(bool holds, const char* invariant) {
    if (holds) return;
    std::fprintf(stderr, "broken invariant: %s\n", invariant);
    std::abort();
}

// "Node ID out of range: " followed by an ID outside 0..2^32-1 in decimal.
bool is_out_of_range_message(std::string_view message) {
    constexpr std::string_view prefix = "Node ID out of range: ";
    // substr clamps to the message length, so a shorter message simply fails the comparison.
    if (message.substr(0, prefix.size()) != prefix) return false;
    const std::string_view digits = message.substr(prefix.size());
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    // The whole remainder must parse and the ID must really lie outside the range: "4294967296"
    // passes, while "12" and "99x" fail, as does a number too large for int64, because from_chars
    // reports an error for it.
    return ec == std::errc() && end == digits.data() + digits.size() && (id < 0 || id > kMaxNodeId);
}

// "Malformed mesh file: " + kPath + " (line N)", N a line of the text, or
// + " (unexpected end of file)".
bool is_malformed_message(std::string_view message, std::string_view text) {
    const std::string prefix = "Malformed mesh file: " + kPath + " (";
    if (message.substr(0, prefix.size()) != prefix || message.back() != ')') return false;
    // The place is the text between the prefix and the closing parenthesis.
    const std::string_view place = message.substr(prefix.size(), message.size() - prefix.size() - 1);
    if (place == "unexpected end of file") return true;
    constexpr std::string_view line = "line ";
    if (place.substr(0, line.size()) != line) return false;
    const std::string_view digits = place.substr(line.size());
    std::int64_t number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    const auto lines = static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    return ec == std::errc() && end == digits.data() + digits.size() && number >= 1 && number <= lines;
}

bool is_documented(const std::string& message, std::string_view text) {
    return is_malformed_message(message, text) ||
           message == "Unsupported mesh format (Gmsh format 2 ASCII is read): " + kPath ||
           is_out_of_range_message(message);
}

// The local edges of one element against the global numbering; `next` is the
// position the next new edge must take (numbering by first appearance).
template <std::size_t N>
void check_element(const Mesh& mesh, const Element& element, ElemType type, const int (&local)[N][2],
                   std::size_t& next) {
    require(element.type == type, "element type matches its list");
    for (std::size_t i = 0; i < N; ++i) {
        // local[i] names the two conn slots of local edge i.
        const std::int64_t u = element.conn[local[i][0]];
        const std::int64_t v = element.conn[local[i][1]];
        require(u >= 0 && u <= kMaxNodeId && v >= 0 && v <= kMaxNodeId, "element node IDs in 0..2^32-1");
        const std::int32_t position = element.edges[i];
        // A position equals next only when the edge is new; one already seen lies below next. For
        // example, a tet with edges 0..5 followed by a triangle reusing edge 2 and adding one
        // yields positions 2 then 6.
        require(position >= 0 && static_cast<std::size_t>(position) <= next, "edges numbered by first appearance");
        if (static_cast<std::size_t>(position) == next) ++next;
        require(static_cast<std::size_t>(position) < mesh.edges.size(), "edge position inside edges");
        const Edge& edge = mesh.edges[position];
        require(edge.n0 == std::min(u, v) && edge.n1 == std::max(u, v), "edge joins the local edge's nodes");
        // +1 when the local edge runs from the smaller ID, matching edge.n0 ≤ edge.n1, and −1
        // otherwise.
        require(element.edge_orient[i] == (u < v ? 1 : -1), "orientation from the node IDs");
    }
    // Slots past N are unused and must hold zeros.
    for (std::size_t i = N; i < 6; ++i) require(element.edges[i] == 0 && element.edge_orient[i] == 0, "unused entries 0");
    if (type == ElemType::Tri3) require(element.conn[3] == 0, "fourth triangle node 0");
}

void check_mesh(const Mesh& mesh) {
    for (const Node& node : mesh.nodes) require(node.xyz.allFinite(), "finite coordinates");
    for (const auto& [id, position] : mesh.nodeIndex) {
        require(position >= 0 && static_cast<std::size_t>(position) < mesh.nodes.size(), "node position inside nodes");
        require(mesh.nodes[position].id == id, "node index names a node of its ID");
    }
    for (std::size_t i = 0; i < mesh.nodes.size(); ++i) {
        const auto it = mesh.nodeIndex.find(mesh.nodes[i].id);
        // With duplicate node IDs the index must point at the last node of that ID, so the
        // position is at least i for each node.
        require(it != mesh.nodeIndex.end() && static_cast<std::size_t>(it->second) >= i, "index names the last node");
    }
    // Together with the loop below, this makes edgeIndex and edges match one to one.
    require(mesh.edgeIndex.size() == mesh.edges.size(), "one index entry per edge");
    for (std::size_t i = 0; i < mesh.edges.size(); ++i) {
        const Edge& edge = mesh.edges[i];
        require(edge.n0 <= edge.n1, "edge runs from the smaller ID");
        const auto it = mesh.edgeIndex.find(edge_key(edge.n0, edge.n1));
        require(it != mesh.edgeIndex.end() && it->second == static_cast<std::int32_t>(i), "edge key names its edge");
    }
    std::size_t next = 0;
    // Tets are walked before triangles with one shared counter, so first-appearance numbering is
    // checked across both lists in that order.
    for (const Element& tet : mesh.tets) check_element(mesh, tet, ElemType::Tet4, kTetEdges, next);
    for (const Element& tri : mesh.tris) check_element(mesh, tri, ElemType::Tri3, kTriEdges, next);
    // next reaches edges.size() only if some element first reached every edge.
    require(next == mesh.edges.size(), "every edge belongs to an element");
}

}  // namespace

// The reader's warnings (skipped elements) would flood the fuzzer's log.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // With badbit set, every later write to std::cerr does nothing.
    std::cerr.setstate(std::ios::badbit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        // Only runtime_error is caught; any other exception escapes, and libFuzzer reports it.
        check_mesh(detail::read_gmsh_text(text, kPath));
    } catch (const std::runtime_error& error) {
        // A refusal counts as documented only if its text matches one of the three accepted forms
        // exactly.
        if (!is_documented(error.what(), text)) {
            std::fprintf(stderr, "undocumented failure: %s\n", error.what());
            std::abort();
        }
    }
    return 0;
}
