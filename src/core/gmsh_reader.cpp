// Gmsh v2 ASCII reader and global edge numbering.
#include "korvane/mesh.hpp"

#include "core/edge_slots.hpp"
#include "core/gmsh_text.hpp"
#include "core/node_rows.hpp"
#include "detail.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {
namespace {

constexpr std::int64_t kMaxNodeId = 4294967295LL;

// Smallest possible text of one node record: reservations are bounded by the
// bytes that actually follow a count.
constexpr std::size_t kMinNodeRecordBytes = 8;  // "1 0 0 0\n"

std::string read_whole_file(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) throw std::runtime_error("Failed to open mesh file: " + path);
    std::string text;
    char chunk[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) text.append(chunk, got);
    if (std::ferror(file.get())) throw std::runtime_error("Failed to open mesh file: " + path);
    return text;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A read position in the file text. Numbers are whitespace-separated across
// lines, and each must end at a blank, a line end or the end of the text; a
// carriage return before a line feed is ignored everywhere.
class Cursor {
public:
    Cursor(std::string_view text, const std::string& path)
        : begin_(text.data()), pos_(text.data()), end_(text.data() + text.size()), path_(path) {}

    // Next whole line without its line end; false at the end of the text.
    bool next_line(std::string_view& line) {
        if (pos_ == end_) return false;
        const char* eol = static_cast<const char*>(std::memchr(pos_, '\n', end_ - pos_));
        const char* stop = eol ? eol : end_;
        line = std::string_view(pos_, stop - pos_);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos_ = eol ? eol + 1 : end_;
        return true;
    }

    // Discards the rest of the current line, its line feed included.
    void skip_line() {
        const char* eol = static_cast<const char*>(std::memchr(pos_, '\n', end_ - pos_));
        pos_ = eol ? eol + 1 : end_;
    }

    template <class Number>
    Number read_number() {
        skip_space();
        token_ = pos_;
        if (pos_ != end_ && *pos_ == '+') {
            ++pos_;
            if (pos_ != end_ && *pos_ == '-') malformed_at(token_);  // "+-1" is no number
        }
        Number value{};
        auto [ptr, ec] = std::from_chars(pos_, end_, value);
        if (ec != std::errc() || (ptr != end_ && !is_space(*ptr))) malformed_at(token_);
        pos_ = ptr;
        return value;
    }

    // A finite double: stream extraction, whose rules the reader follows,
    // takes no NaN or infinity.
    double read_double() {
        const double value = read_number<double>();
        if (!std::isfinite(value)) malformed_at(token_);
        return value;
    }

    // The next line must be exactly `marker`.
    void expect_line(std::string_view marker) {
        const char* start = pos_;
        std::string_view line;
        if (!next_line(line) || line != marker) malformed_at(start);
    }

    std::int32_t read_count() {
        const auto count = read_number<std::int32_t>();
        if (count < 0) malformed_at(token_);
        return count;
    }

    std::size_t bytes_left() const { return static_cast<std::size_t>(end_ - pos_); }
    const char* position() const { return pos_; }
    const char* end() const { return end_; }

private:
    void skip_space() {
        while (pos_ != end_ && is_space(*pos_)) ++pos_;
    }

    // The token or line at `where` could not be read: the error names its
    // 1-based line, or the end of the text when nothing is left there.
    [[noreturn]] void malformed_at(const char* where) const {
        const std::string place =
            where == end_ ? "unexpected end of file"
                          : "line " + std::to_string(std::count(begin_, where, '\n') + 1);
        throw std::runtime_error("Malformed mesh file: " + path_ + " (" + place + ")");
    }

    const char* begin_;
    const char* pos_;
    const char* token_ = nullptr;  // start of the number read last
    const char* end_;
    const std::string& path_;
};

std::int64_t checked_node_id(std::int64_t id) {
    if (id < 0 || id > kMaxNodeId) throw std::runtime_error("Node ID out of range: " + std::to_string(id));
    return id;
}

void read_nodes(Cursor& in, Mesh& mesh) {
    const std::int32_t count = in.read_count();
    const std::size_t expected = std::min<std::size_t>(count, in.bytes_left() / kMinNodeRecordBytes);
    mesh.nodes.reserve(mesh.nodes.size() + expected);
    mesh.nodeIndex.reserve(mesh.nodeIndex.size() + expected);
    for (std::int32_t i = 0; i < count; ++i) {
        Node node;
        node.id = in.read_number<std::int64_t>();
        for (int k = 0; k < 3; ++k) node.xyz[k] = in.read_double();
        mesh.nodeIndex[node.id] = static_cast<std::int32_t>(mesh.nodes.size());
        mesh.nodes.push_back(node);
    }
    in.skip_line();  // rest of the last record's line
    in.expect_line("$EndNodes");
}

// Record counts by type over the next `count` lines that exist, so the
// element vectors are reserved once. Only a reservation hint.
struct ElementCounts {
    std::size_t lines = 0, tris = 0, tets = 0;
};

ElementCounts estimate_element_counts(const Cursor& in, std::int32_t count) {
    ElementCounts counts;
    const char* p = in.position();
    const char* end = in.end();
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', end - p));
    p = eol ? eol + 1 : end;  // past the count line
    for (std::int32_t i = 0; i < count && p < end; ++i) {
        const char* newline = static_cast<const char*>(std::memchr(p, '\n', end - p));
        const char* stop = newline ? newline : end;
        std::int64_t id = 0;
        int type = 0;
        auto first = std::from_chars(p, stop, id);
        while (first.ptr < stop && is_space(*first.ptr)) ++first.ptr;
        std::from_chars(first.ptr, stop, type);
        counts.lines += type == 1;
        counts.tris += type == 2;
        counts.tets += type == 4;
        p = newline ? newline + 1 : end;
    }
    return counts;
}

// Elements the reader skips that a volume model may need: all but points
// (type 15) and lines of any order (1 is stored; 8, 26-28 and 62-66 are
// lines of higher order), most often a second-order mesh.
struct SkippedElements {
    std::size_t count = 0;
    // Type codes, a run of one type kept once; sorted and made distinct at the end.
    std::vector<std::int32_t> types;

    void add(std::int32_t type) {
        const bool point_or_line =
            type == 15 || type == 8 || (type >= 26 && type <= 28) || (type >= 62 && type <= 66);
        if (point_or_line) return;
        ++count;
        if (types.empty() || types.back() != type) types.push_back(type);
    }
};

void warn_about_skipped(SkippedElements skipped, const std::string& path) {
    if (skipped.count == 0) return;
    std::sort(skipped.types.begin(), skipped.types.end());
    skipped.types.erase(std::unique(skipped.types.begin(), skipped.types.end()), skipped.types.end());
    detail::warn(path + ": " + std::to_string(skipped.count) + " elements of Gmsh types " +
                 detail::comma_separated(skipped.types) +
                 " skipped; only 3-node triangles and 4-node tetrahedra are read");
}

Element read_element_nodes(Cursor& in, std::int64_t id, ElemType type, std::int32_t phys, int node_count) {
    Element element;
    element.id = id;
    element.type = type;
    element.phys = phys;
    for (int k = 0; k < node_count; ++k) element.conn[k] = checked_node_id(in.read_number<std::int64_t>());
    return element;
}

void read_elements(Cursor& in, Mesh& mesh, SkippedElements& skipped) {
    const std::int32_t count = in.read_count();
    const ElementCounts expected = estimate_element_counts(in, count);
    mesh.lines.reserve(mesh.lines.size() + expected.lines);
    mesh.tris.reserve(mesh.tris.size() + expected.tris);
    mesh.tets.reserve(mesh.tets.size() + expected.tets);
    bool line_consumed = false;
    for (std::int32_t i = 0; i < count; ++i) {
        const auto id = in.read_number<std::int64_t>();
        const auto type = in.read_number<std::int32_t>();
        const auto tag_count = in.read_count();
        std::int32_t phys = 0;
        for (std::int32_t t = 0; t < tag_count; ++t) {
            const auto tag = in.read_number<std::int32_t>();
            if (t == 0) phys = tag;
        }
        line_consumed = false;
        switch (type) {
            case 1: {
                LineElement line;
                line.n0 = in.read_number<std::int64_t>();
                line.n1 = in.read_number<std::int64_t>();
                line.phys = phys;
                mesh.lines.push_back(line);
                break;
            }
            case 2: mesh.tris.push_back(read_element_nodes(in, id, ElemType::Tri3, phys, 3)); break;
            case 4: mesh.tets.push_back(read_element_nodes(in, id, ElemType::Tet4, phys, 4)); break;
            default:
                skipped.add(type);
                in.skip_line();
                line_consumed = true;
        }
    }
    if (!line_consumed) in.skip_line();
    in.expect_line("$EndElements");
}

// The header line "version file-type data-size": format 2.x, ASCII (0).
void check_mesh_format(Cursor& in, const std::string& path) {
    const double version = in.read_double();
    const auto file_type = in.read_number<std::int32_t>();
    if (version < 2.0 || version >= 3.0 || file_type != 0) {
        throw std::runtime_error("Unsupported mesh format (Gmsh format 2 ASCII is read): " + path);
    }
    in.skip_line();
}

// Numbers the N local edges of one element: each edge is looked up on its
// node IDs through the row of its lower node.
template <std::size_t N>
void number_element_edges(Mesh& mesh, const detail::NodeRows& rows, detail::EdgeSlots& slots, Element& element,
                          const int (&local)[N][2]) {
    constexpr int kVertices = N == 6 ? 4 : 3;
    std::int32_t row[kVertices];
    for (int k = 0; k < kVertices; ++k) row[k] = rows(element.conn[k]);
    for (std::size_t i = 0; i < N; ++i) {
        const auto [a, b] = local[i];
        const std::int64_t u = element.conn[a];
        const std::int64_t v = element.conn[b];
        const bool forward = u < v;
        const std::int64_t lo = forward ? u : v;
        const std::int64_t hi = forward ? v : u;
        const auto next = static_cast<std::int32_t>(mesh.edges.size());
        const std::int32_t position = slots.find_or_add(forward ? row[a] : row[b], lo, hi, next);
        if (position == next) mesh.edges.push_back(Edge{lo, hi});
        element.edges[i] = position;
        element.edge_orient[i] = forward ? 1 : -1;
    }
}

// The edge index holds each numbered edge under its key. The keys are first
// sorted roughly by bucket (into 8192 runs), so that the bucket array and the
// links between entries are written in passing rather than at random (twice
// as fast on a million edges).
void index_edges(Mesh& mesh) {
    auto& index = mesh.edgeIndex;
    const std::size_t count = mesh.edges.size();
    index.reserve(count);
    const auto key = [&](std::size_t i) { return edge_key(mesh.edges[i].n0, mesh.edges[i].n1); };
    constexpr std::uint64_t kGroups = 1 << 13;
    const std::uint64_t buckets = index.bucket_count();
    std::vector<std::uint16_t> group(count);
    std::vector<std::int32_t> start(kGroups + 1, 0);
    for (std::size_t i = 0; i < count; ++i) {
        group[i] = static_cast<std::uint16_t>(index.bucket(key(i)) * kGroups / buckets);
        ++start[group[i] + 1];
    }
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<std::uint64_t> keys(count);
    std::vector<std::int32_t> positions(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t at = start[group[i]]++;
        keys[at] = key(i);
        positions[at] = static_cast<std::int32_t>(i);
    }
    for (std::size_t k = 0; k < count; ++k) index.emplace(keys[k], positions[k]);
}

// Every element's edges and orientations, and the edges in numbering order.
void number_edges(Mesh& mesh) {
    // About 7 edges per 6 tetrahedra in a volume mesh, 3 per 2 triangles on a surface.
    mesh.edges.reserve(mesh.tets.size() * 7 / 6 + (mesh.tets.empty() ? mesh.tris.size() * 3 / 2 : 0));
    const detail::NodeRows rows(mesh);
    detail::EdgeSlots slots(rows.size());
    // Gmsh lists the tetrahedra of a volume in no spatial order: the lines
    // of a later tetrahedron are fetched while this one is numbered.
    constexpr std::size_t kAhead = 8;
    for (std::size_t t = 0; t < mesh.tets.size(); ++t) {
        if (t + kAhead < mesh.tets.size()) {
            for (const std::int64_t id : mesh.tets[t + kAhead].conn) slots.prefetch(rows(id));
        }
        number_element_edges(mesh, rows, slots, mesh.tets[t], kTetEdges);
    }
    for (Element& tri : mesh.tris) number_element_edges(mesh, rows, slots, tri, kTriEdges);
}

}  // namespace

namespace detail {

Mesh read_gmsh_text(std::string_view text, const std::string& path) {
    Cursor in(text, path);
    Mesh mesh;
    SkippedElements skipped;
    std::string_view line;
    while (in.next_line(line)) {
        if (line == "$MeshFormat") check_mesh_format(in, path);
        else if (line == "$Nodes") read_nodes(in, mesh);
        else if (line == "$Elements") read_elements(in, mesh, skipped);
    }
    number_edges(mesh);
    index_edges(mesh);
    warn_about_skipped(skipped, path);
    return mesh;
}

}  // namespace detail

Mesh load_gmsh_v2(const std::string& path) {
    detail::check_path(path);
    return detail::read_gmsh_text(read_whole_file(path), path);
}

}  // namespace korvane
