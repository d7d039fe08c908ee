// Times export_fields_vtk and export_fields_vtk_legacy of a TE10-like field
// on one mesh, prints "name value" lines, and leaves the .vtu file for the
// Python peer.
// usage: korvane_bench_field_export MESH OUT_DIR REPEATS

#include "korvane/constants.hpp"
#include "korvane/field_export.hpp"
#include "korvane/mesh.hpp"

#include "bench_support.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <iostream>
#include <string>

using namespace korvane;
using namespace korvane::bench;

namespace {

// Edge values of E = ŷ sin(πx/a) exp(-jβz) over the mesh's bounding box
// (a its width in x), by the midpoint rule along each edge.
VecC te10_edge_values(const Mesh& mesh) {
    double x_min = 1e300, x_max = -1e300;
    for (const Node& node : mesh.nodes) {
        x_min = std::min(x_min, node.xyz.x());
        x_max = std::max(x_max, node.xyz.x());
    }
    const double a = x_max - x_min, beta = 2.0 * kPi / (4.0 * a);
    VecC values(mesh.edges.size());
    for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
        const Eigen::Vector3d p0 = mesh.nodes[mesh.nodeIndex.at(mesh.edges[e].n0)].xyz;
        const Eigen::Vector3d p1 = mesh.nodes[mesh.nodeIndex.at(mesh.edges[e].n1)].xyz;
        const Eigen::Vector3d mid = 0.5 * (p0 + p1);
        values[e] = std::sin(kPi * (mid.x() - x_min) / a) * std::exp(std::complex<double>(0.0, -beta * mid.z())) *
                    (p1.y() - p0.y());
    }
    return values;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: korvane_bench_field_export MESH OUT_DIR REPEATS\n";
        return 2;
    }
    const std::string out = argv[2];
    const int repeats = std::stoi(argv[3]);
    const Mesh mesh = load_gmsh_v2(argv[1]);
    const VecC solution = te10_edge_values(mesh);
    print("tets", static_cast<double>(mesh.tets.size()));
    print("nodes", static_cast<double>(mesh.nodes.size()));
    print("legacy_s", best_seconds(repeats, [&] { export_fields_vtk_legacy(mesh, solution, out + "/field.vtk"); }));
    print("xml_s", best_seconds(repeats, [&] { export_fields_vtk(mesh, solution, out + "/field.vtu"); }));
    return 0;
}
