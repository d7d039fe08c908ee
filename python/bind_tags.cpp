// Python face of the physical tags and the PEC set builders.
#include "opaque_types.hpp"
#include "registration.hpp"

#include "korvane/mesh.hpp"
#include "korvane/pec.hpp"
#include "korvane/tags.hpp"

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace py = pybind11;

namespace korvane::python {
namespace {

// The set's entries in its own iteration order, as a list.
std::vector<std::int32_t> entries_of(const std::unordered_set<std::int32_t>& set) {
    // The list is not sorted; it follows the set's internal iteration order.
    return std::vector<std::int32_t>(set.begin(), set.end());
}

}  // namespace

void register_tags(py::module_& m) {
    // Only read views of the two sets are exposed, and each read builds a new Python list, so
    // editing that list leaves the BC unchanged. A BC built in Python starts with empty sets.
    py::class_<BC>(m, "BC", "Boundary condition definitions.")
        .def(py::init<>())
        .def_property_readonly("dirichlet_nodes", [](const BC& bc) { return entries_of(bc.dirichlet_nodes); })
        .def_property_readonly("dirichlet_edges", [](const BC& bc) { return entries_of(bc.dirichlet_edges); });

    // The docstring follows the keyword arguments here; pybind11 accepts these extras in any
    // order.
    m.def("build_scalar_pec", &build_scalar_pec, py::arg("mesh"), py::arg("pec_tag"),
          "Build scalar PEC BC from mesh surface tag.\n"
          "Prints a warning if no nodes are found (check tag value).");
    m.def("build_edge_pec", &build_edge_pec, py::arg("mesh"), py::arg("pec_tag"),
          "Build edge-based PEC BC from mesh surface tag.\n"
          "Prints a warning if no edges are found (check tag value).");

    // Each read of these fields converts the container into a new Python object, so changes made
    // to it in Python are not stored.
    py::class_<PhysicalTagInfo>(m, "PhysicalTagInfo", "Information about physical tags in a mesh.")
        .def(py::init<>())
        .def_readonly("volume_tags", &PhysicalTagInfo::volume_tags, "Tags from tetrahedra (3D regions)")
        .def_readonly("surface_tags", &PhysicalTagInfo::surface_tags, "Tags from triangles (2D surfaces)");

    m.def("list_physical_tags", &list_physical_tags, py::arg("mesh"),
          "List all unique physical tags in the mesh.\n"
          "Returns PhysicalTagInfo with volume_tags and surface_tags.");
    // The mesh and the tag are passed straight to the library function, and its result is returned
    // as it is.
    m.def("has_surface_tag", &has_surface_tag, py::arg("mesh"), py::arg("tag"),
          "Check if a surface tag exists in the mesh.");
    m.def("has_volume_tag", &has_volume_tag, py::arg("mesh"), py::arg("tag"),
          "Check if a volume tag exists in the mesh.");
}

}  // namespace korvane::python
