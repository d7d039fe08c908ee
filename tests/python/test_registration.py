"""Inventory of everything the module registers, in registration order."""
import re
from dataclasses import dataclass, field

import pytest

import pykorvane


@dataclass
class Prop:
    name: str
    doc: str
    writable: bool = False


@dataclass
class Method:
    name: str
    doc: str
    args: object  # the argument list of the generated signature line; a tuple of them for overloads


@dataclass
class Cls:
    name: str
    doc: str
    members: list = field(default_factory=list)
    constructible: bool = True
    module: str = "pykorvane"


@dataclass
class Enum:
    name: str
    members: dict


@dataclass
class Func:
    name: str
    doc: str
    args: str


def ro(name, doc):
    return Prop(name, doc)


def rw(name, doc):
    return Prop(name, doc, writable=True)


# How generated signature lines show an integer and a float parameter.
INT = "typing.SupportsInt | typing.SupportsIndex"
FLOAT = "typing.SupportsFloat | typing.SupportsIndex"

REGISTRY = [
    # Mesh
    Cls("Node", "Mesh node with position.", [ro("id", "Node ID"), ro("xyz", "Node position (x, y, z)")]),
    Cls(
        "Element",
        "Mesh element (triangle or tetrahedron).",
        [
            ro("id", "Element ID"),
            ro("type", "Element type"),
            ro("conn", "Node connectivity"),
            ro("phys", "Physical group tag"),
            ro("edges", "Edge indices"),
            ro("edge_orient", "Edge orientations"),
        ],
    ),
    Enum("ElemType", {"Tri3": 2, "Tet4": 4}),
    Cls(
        "Mesh",
        "Represents a 3D mesh.",
        [
            ro("nodes", "List of mesh nodes."),
            ro("tets", "List of tetrahedra."),
            ro("tris", "List of triangles."),
            ro("edges", "List of edges."),
            ro("nodeIndex", "Map from node ID to index."),
            Method("num_nodes", "", "self: pykorvane.Mesh"),
            Method("num_tets", "", "self: pykorvane.Mesh"),
            Method("num_tris", "", "self: pykorvane.Mesh"),
            Method("num_edges", "", "self: pykorvane.Mesh"),
        ],
    ),
    Cls("Edge", "Mesh edge connecting two nodes.", [ro("n0", "First node ID"), ro("n1", "Second node ID")]),
    Func("load_gmsh", "Loads a mesh from a Gmsh v2 .msh file.", "arg0: str"),
    # Tags and PEC sets
    Cls("BC", "Boundary condition definitions.", [ro("dirichlet_nodes", ""), ro("dirichlet_edges", "")]),
    Func(
        "build_scalar_pec",
        "Build scalar PEC BC from mesh surface tag.\nPrints a warning if no nodes are found (check tag value).",
        f"mesh: pykorvane.Mesh, pec_tag: {INT}",
    ),
    Func(
        "build_edge_pec",
        "Build edge-based PEC BC from mesh surface tag.\nPrints a warning if no edges are found (check tag value).",
        f"mesh: pykorvane.Mesh, pec_tag: {INT}",
    ),
    Cls(
        "PhysicalTagInfo",
        "Information about physical tags in a mesh.",
        [ro("volume_tags", "Tags from tetrahedra (3D regions)"), ro("surface_tags", "Tags from triangles (2D surfaces)")],
    ),
    Func(
        "list_physical_tags",
        "List all unique physical tags in the mesh.\nReturns PhysicalTagInfo with volume_tags and surface_tags.",
        "mesh: pykorvane.Mesh",
    ),
    Func("has_surface_tag", "Check if a surface tag exists in the mesh.", f"mesh: pykorvane.Mesh, tag: {INT}"),
    Func("has_volume_tag", "Check if a volume tag exists in the mesh.", f"mesh: pykorvane.Mesh, tag: {INT}"),
    # Sparse matrix, vector and scalar assembly
    Cls(
        "ScalarHelmholtzParams",
        "Parameters for the scalar Helmholtz equation.",
        [rw("k0", "Wavenumber"), rw("eps_r", "Relative permittivity")],
    ),
    Cls(
        "SpMatC",
        "Sparse matrix with complex coefficients.",
        [
            ro("shape", ""),
            Method("coeff", "", f"self: pykorvane.SpMatC, arg0: {INT}, arg1: {INT}"),
            Method("to_dense", "", "self: pykorvane.SpMatC"),
            Method("nnz", "", "self: pykorvane.SpMatC"),
        ],
        constructible=False,
    ),
    Cls(
        "VecC",
        "Vector with complex coefficients.",
        [
            Method("__len__", "", "self: pykorvane.VecC"),
            Method(
                "__getitem__",
                "",
                (f"self: pykorvane.VecC, arg0: {INT}", f"self: pykorvane.VecC, arg0: collections.abc.Sequence[{INT}]"),
            ),
            Method("to_numpy", "", "self: pykorvane.VecC"),
        ],
        constructible=False,
    ),
    Cls(
        "ScalarAssembly",
        "Assembled scalar system (A, b).",
        [ro("A", "System matrix A."), ro("b", "RHS vector b.")],
        constructible=False,
    ),
    # Linear solver
    Cls(
        "SolveOptions",
        "Options for the linear solver.",
        [
            rw("use_bicgstab", "Use BiCGSTAB solver."),
            rw("tolerance", "Convergence tolerance."),
            rw("max_iterations", "Maximum iterations."),
            rw("verbose", "Print progress to stderr."),
        ],
    ),
    Cls(
        "SolveResult",
        "Results from a linear solve.",
        [
            ro("method", "Solver method used."),
            ro("iters", "Number of iterations."),
            ro("residual", "Final residual error."),
            ro("converged", "Whether the solver converged."),
            ro("error_message", "Error message if not converged."),
            ro("x", "Solution vector x."),
        ],
        constructible=False,
    ),
    Func(
        "solve_linear",
        "Solves a complex linear system Ax=b.",
        "A: pykorvane.SpMatC, b: pykorvane.VecC, options: pykorvane.SolveOptions = <pykorvane.SolveOptions object>",
    ),
]

SUBMODULE_REGISTRY = []


def _split_doc(doc):
    """(argument list, docstring) of a generated single-signature __doc__;
    (tuple of argument lists, docstring of the first) of an overloaded one.
    Object addresses in shown defaults are dropped."""
    doc = re.sub(r" at 0x[0-9a-f]+>", ">", doc)
    header, _, rest = doc.partition("\n")
    if rest.startswith("Overloaded function."):
        blocks = re.split(r"^\d+\. ", rest, flags=re.M)[1:]
        signatures = [_split_doc(block) for block in blocks]
        return tuple(args for args, _ in signatures), signatures[0][1]
    args = re.match(r"^\w+\((.*)\) ->", header).group(1)
    return args, rest.strip("\n")


def _module_of(entry):
    return pykorvane.materials if getattr(entry, "module", "") == "pykorvane.materials" else pykorvane


def test_module_attributes_in_registration_order():
    names = [name for name in vars(pykorvane) if not name.startswith("__")]
    expected = [entry.name for entry in REGISTRY]
    if SUBMODULE_REGISTRY:
        expected.append("materials")
    assert names == expected


def _ids(entry):
    return entry.name


@pytest.mark.parametrize("entry", [e for e in REGISTRY + SUBMODULE_REGISTRY if isinstance(e, Cls)], ids=_ids)
def test_class(entry):
    cls = getattr(_module_of(entry), entry.name)
    assert cls.__doc__ == entry.doc
    assert cls.__module__ == entry.module
    own = [name for name in vars(cls) if any(name == m.name for m in entry.members)]
    assert own == [m.name for m in entry.members]
    for member in entry.members:
        attribute = vars(cls)[member.name]
        if isinstance(member, Prop):
            assert isinstance(attribute, property)
            assert attribute.__doc__ == member.doc
            assert (attribute.fset is not None) == member.writable
        else:
            args, doc = _split_doc(attribute.__doc__)
            assert (args, doc) == (member.args, member.doc)
    if not entry.constructible:
        with pytest.raises(TypeError, match=re.escape(f"{entry.module}.{entry.name}: No constructor defined!")):
            cls()


@pytest.mark.parametrize("entry", [e for e in REGISTRY if isinstance(e, Enum)], ids=_ids)
def test_enumeration(entry):
    enum = getattr(pykorvane, entry.name)
    assert {name: member.value for name, member in enum.__members__.items()} == entry.members
    assert list(enum.__members__) == list(entry.members)


@pytest.mark.parametrize("entry", [e for e in REGISTRY if isinstance(e, Func)], ids=_ids)
def test_function(entry):
    args, doc = _split_doc(getattr(pykorvane, entry.name).__doc__)
    assert (args, doc) == (entry.args, entry.doc)
