// Python face of the mesh model and the Gmsh reader.
#include "opaque_types.hpp"
#include "registration.hpp"
#include "views.hpp"

#include "korvane/mesh.hpp"

namespace py = pybind11;

namespace korvane::python {

// Element is bound before ElemType. This works because the type getter converts the enumeration
// only when it is read, which is after this function has finished.
void register_mesh(py::module_& m) {
    py::class_<Node>(m, "Node", "Mesh node with position.")
        .def(py::init<>())
        .def_readonly("id", &Node::id, "Node ID")
        .def_readonly("xyz", &Node::xyz, "Node position (x, y, z)");

    // Every field is read-only, so elements can be inspected but not edited from Python. A
    // default-constructed Element stays as constructed.
    py::class_<Element>(m, "Element", "Mesh element (triangle or tetrahedron).")
        .def(py::init<>())
        .def_readonly("id", &Element::id, "Element ID")
        .def_property_readonly("type", [](const Element& e) { return e.type; }, "Element type")
        .def_readonly("conn", &Element::conn, "Node connectivity")
        .def_readonly("phys", &Element::phys, "Physical group tag")
        .def_readonly("edges", &Element::edges, "Edge indices")
        .def_readonly("edge_orient", &Element::edge_orient, "Edge orientations");

    py::enum_<ElemType>(m, "ElemType")
        .value("Tri3", ElemType::Tri3)
        .value("Tet4", ElemType::Tet4);

    // Each list property passes both the vector and self to list_of_views. The num_ methods return
    // the vector sizes directly, so num_tets() gives a count without building a list. No property
    // has a setter, so the mesh contents cannot be replaced from Python.
    py::class_<Mesh>(m, "Mesh", "Represents a 3D mesh.")
        .def(py::init<>())
        .def_property_readonly(
            "nodes", [](py::object self) { return list_of_views(self.cast<Mesh&>().nodes, self); },
            "List of mesh nodes.")
        .def_property_readonly(
            "tets", [](py::object self) { return list_of_views(self.cast<Mesh&>().tets, self); },
            "List of tetrahedra.")
        .def_property_readonly(
            "tris", [](py::object self) { return list_of_views(self.cast<Mesh&>().tris, self); },
            "List of triangles.")
        .def_property_readonly(
            "edges", [](py::object self) { return list_of_views(self.cast<Mesh&>().edges, self); },
            "List of edges.")
        .def_readonly("nodeIndex", &Mesh::nodeIndex, "Map from node ID to index.")
        .def("num_nodes", [](const Mesh& mesh) { return mesh.nodes.size(); })
        .def("num_tets", [](const Mesh& mesh) { return mesh.tets.size(); })
        .def("num_tris", [](const Mesh& mesh) { return mesh.tris.size(); })
        .def("num_edges", [](const Mesh& mesh) { return mesh.edges.size(); });

    // Both node fields are read-only.
    py::class_<Edge>(m, "Edge", "Mesh edge connecting two nodes.")
        .def(py::init<>())
        .def_readonly("n0", &Edge::n0, "First node ID")
        .def_readonly("n1", &Edge::n1, "Second node ID");

    // No py::arg names are given, so the arguments can be passed only by position. The Python name
    // load_gmsh calls load_gmsh_v2.
    m.def("load_gmsh", &load_gmsh_v2, "Loads a mesh from a Gmsh v2 .msh file.");
}

}  // namespace korvane::python
