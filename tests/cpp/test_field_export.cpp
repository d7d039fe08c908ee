/*
 * Checks that the VTK field export turns edge coefficients into per-cell fields.
 * constant_field_values gives each global edge the line integral of a constant complex field.
 * exported writes the values with export_fields_vtk to one temporary file and reads the text back,
 * and cell_array pulls one named cell array out of that text. The tests cover a constant field
 * coming back in every cell, a single edge basis function at a centroid, the rule that picks a
 * cell's phase, and the messages for a solution shorter than the edge list.
 */
#include "korvane/field_export.hpp"

#include "analysis/cell_fields.hpp"
#include "box_mesh.hpp"
#include "expect_message.hpp"
#include "mesh_fixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using Eigen::Vector3cd;
using Eigen::Vector3d;
using korvane::Mesh;
using korvane::VecC;
using korvane::testing_support::BoxShape;
using korvane::testing_support::box_mesh_text;
using korvane::testing_support::corner_tet;
using korvane::testing_support::mesh_from_text;
using korvane::testing_support::message_of;
using cd = std::complex<double>;

namespace {

// Edge values of the constant field E0: its line integral along each global
// edge, from node n0 to node n1.
VecC constant_field_values(const Mesh& mesh, const Vector3cd& E0) {
    VecC values(mesh.edges.size());
    for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
        // Edge ends are node IDs, so nodeIndex turns them into positions in nodes; at() throws for
        // an ID with no node record.
        const Vector3d step = mesh.nodes[mesh.nodeIndex.at(mesh.edges[e].n1)].xyz -
                              mesh.nodes[mesh.nodeIndex.at(mesh.edges[e].n0)].xyz;
        // The products are written out by hand because Eigen's dot conjugates its first argument,
        // which would spoil the complex line integral.
        values[e] = E0[0] * step[0] + E0[1] * step[1] + E0[2] * step[2];
    }
    return values;
}

std::string exported(const Mesh& mesh, const VecC& solution, const korvane::VTKExportOptions& options) {
    // Every call writes the same file name, so each export overwrites the previous one before it
    // is read back.
    const std::string path = testing::TempDir() + "korvane_field_export.vtu";
    korvane::export_fields_vtk(mesh, solution, path, options);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The values of the named cell array of an XML field file, in file order.
std::vector<double> cell_array(const std::string& file, const std::string& name) {
    const std::size_t header = file.find("Name=\"" + name + "\"");
    EXPECT_NE(header, std::string::npos) << name;
    // The numbers start on the line after the DataArray header and run to its closing tag; they
    // are read as whitespace-separated doubles.
    const std::size_t first = file.find('\n', header) + 1;
    std::istringstream values(file.substr(first, file.find("</DataArray>", first) - first));
    std::vector<double> out;
    for (double v; values >> v;) out.push_back(v);
    return out;
}

korvane::VTKExportOptions every_array() {
    korvane::VTKExportOptions options;
    options.export_real = options.export_imag = true;
    return options;
}

}  // namespace

TEST(FieldExport, ConstantFieldComesBackInEveryCell) {
    BoxShape shape;
    shape.cells = {2, 3, 2};
    shape.size = {0.02286, 0.01016, 0.03};
    shape.shuffle_ids = true;
    const Mesh mesh = mesh_from_text(box_mesh_text(shape));
    const Vector3cd E0(cd(0.3, -1.2), cd(-2.5, 0.0), cd(0.0, 4.75));
    const std::string file = exported(mesh, constant_field_values(mesh, E0), every_array());
    const std::vector<double> real = cell_array(file, "E_real"), imag = cell_array(file, "E_imag");
    const std::vector<double> magnitude = cell_array(file, "E_magnitude"), phase = cell_array(file, "E_phase_rad");
    // The real and imaginary arrays hold three components per tetrahedron, and the magnitude array
    // holds one value per tetrahedron.
    ASSERT_EQ(real.size(), 3 * mesh.tets.size());
    ASSERT_EQ(imag.size(), 3 * mesh.tets.size());
    ASSERT_EQ(magnitude.size(), mesh.tets.size());
    for (std::size_t t = 0; t < mesh.tets.size(); ++t) {
        for (int c = 0; c < 3; ++c) {
            // The file holds nine significant digits.
            EXPECT_NEAR(real[3 * t + c], E0[c].real(), 1e-8 * E0.norm()) << t;
            EXPECT_NEAR(imag[3 * t + c], E0[c].imag(), 1e-8 * E0.norm()) << t;
        }
        EXPECT_NEAR(magnitude[t], E0.norm(), 1e-8 * E0.norm());
        // The z component is largest in modulus (4.75 against 2.5 and about 1.24), so the phase is
        // its argument, π/2.
        EXPECT_NEAR(phase[t], std::arg(E0[2]), 1e-8);
    }
}

TEST(FieldExport, OneEdgeValueGivesTheBasisFunctionAtTheCentroid) {
    const Mesh mesh = mesh_from_text(corner_tet());
    const korvane::Element& tet = mesh.tets[0];
    const korvane::TetVertices verts = {Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0), Vector3d(0, 0, 1)};
    for (int i = 0; i < 6; ++i) {
        VecC solution = VecC::Zero(mesh.edges.size());
        solution[tet.edges[i]] = 1.0;
        const auto [a, b] = korvane::kTetEdges[i];
        // Every barycentric coordinate is 1/4 at the centroid, so λa∇λb − λb∇λa reduces to (∇λb −
        // ∇λa)/4, signed by the edge's orientation in this tet.
        const Vector3d expected = tet.edge_orient[i] *
                                  (korvane::compute_grad_lambda(verts, b) - korvane::compute_grad_lambda(verts, a)) / 4;
        const korvane::CellFields cells = korvane::centroid_fields(mesh, solution);
        EXPECT_EQ(cells.field[0], expected.cast<cd>()) << "local edge " << i;
    }
}

TEST(FieldExport, PhaseIsThatOfTheLargestComponentFirstOnTies) {
    const Mesh mesh = mesh_from_text(corner_tet());
    struct Case {
        Vector3cd E0;
        double phase;
    };
    const double pi = 3.141592653589793;
    // Ties go to the earlier component: (1, i, 0) gives 0 and (0, i, −i) gives π/2. An all-zero
    // field gives phase 0.
    for (const Case& c : {Case{{cd(1, 0), cd(0, 1), cd(0, 0)}, 0.0}, Case{{cd(0, 0), cd(0, 1), cd(0, -1)}, pi / 2},
                          Case{{cd(1, 0), cd(0, 2), cd(0, 0)}, pi / 2}, Case{{cd(0, 0), cd(0, 0), cd(-3, 0)}, pi},
                          Case{{cd(0, 0), cd(0, 0), cd(0, 0)}, 0.0}}) {
        const std::string file = exported(mesh, constant_field_values(mesh, c.E0), {});
        EXPECT_NEAR(cell_array(file, "E_phase_rad").at(0), c.phase, 1e-8) << c.E0.transpose();
    }
}

TEST(FieldExport, EdgePositionOutsideTheSolution) {
    const Mesh mesh = mesh_from_text(corner_tet());
    const korvane::TetVertices verts = {Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0), Vector3d(0, 0, 1)};
    // Five values for a tetrahedron whose sixth edge has position 5, so the per-point
    // interpolation and the whole-mesh pass must each refuse it with their own exception.
    const VecC short_solution = VecC::Zero(5);
    EXPECT_EQ(message_of<std::out_of_range>(
                  [&] { korvane::interpolate_edge_field(verts, mesh.tets[0], short_solution, Vector3d::Zero()); }),
              "Edge position out of range: 5");
    EXPECT_EQ(message_of<std::runtime_error>([&] { korvane::centroid_fields(mesh, short_solution); }),
              "Solution vector shorter than the number of mesh edges");
}
