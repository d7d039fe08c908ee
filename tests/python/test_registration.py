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
    Func(
        "assemble_scalar_helmholtz",
        "Assembles the scalar Helmholtz system.",
        "mesh: pykorvane.Mesh, params: pykorvane.ScalarHelmholtzParams, bc: pykorvane.BC",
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

MATERIALS = "pykorvane.materials"


def eval_eps(cls, doc=""):
    return Method("eval_eps", doc, f"self: {MATERIALS}.{cls}, omega: {FLOAT}")


SUBMODULE_REGISTRY = [
    Cls(
        "DispersiveMaterial",
        "Base class for dispersive material models.\nUse subclasses DebyeMaterial, LorentzMaterial, or DrudeMaterial.",
        [
            eval_eps("DispersiveMaterial", "Evaluate complex permittivity at angular frequency omega (rad/s)."),
            Method(
                "eval_mu",
                "Evaluate complex permeability at angular frequency omega (rad/s).\n"
                "Returns 1.0 for non-magnetic materials (default).",
                f"self: {MATERIALS}.DispersiveMaterial, omega: {FLOAT}",
            ),
        ],
        constructible=False,
        module=MATERIALS,
    ),
    Cls(
        "DebyeMaterial",
        "Debye relaxation model for polar dielectrics.\n\n"
        "Formula: eps(omega) = eps_inf + (eps_s - eps_inf) / (1 + j*omega*tau)\n\n"
        "Example (water at 20C):\n"
        "    water = DebyeMaterial(eps_static=80.1, eps_inf=4.9, tau=9.3e-12)",
        [
            eval_eps("DebyeMaterial"),
            ro("eps_static", "Static (DC) permittivity"),
            ro("eps_inf", "High-frequency permittivity"),
            ro("tau", "Relaxation time constant (seconds)"),
        ],
        module=MATERIALS,
    ),
    Cls(
        "LorentzMaterial",
        "Multi-pole Lorentz oscillator model for resonant materials.\n\n"
        "Formula: eps(omega) = eps_inf + Sum_k [ delta_eps_k * omega0_k^2 /\n"
        + " " * 39
        + "(omega0_k^2 - omega^2 + j*gamma_k*omega) ]\n\n"
        "Example:\n"
        "    mat = LorentzMaterial(eps_inf=1.0)\n"
        "    mat.add_pole(delta_eps=5.0, omega0=2*pi*10e9, gamma=2*pi*0.5e9)",
        [
            Method(
                "add_pole",
                "Add a Lorentz pole.\n\nArgs:\n"
                "    delta_eps: Oscillator strength (permittivity contribution)\n"
                "    omega0: Resonance angular frequency (rad/s, must be > 0)\n"
                "    gamma: Damping factor (rad/s, must be >= 0)",
                f"self: {MATERIALS}.LorentzMaterial, delta_eps: {FLOAT}, omega0: {FLOAT}, gamma: {FLOAT}",
            ),
            eval_eps("LorentzMaterial"),
            ro("eps_inf", "High-frequency permittivity"),
            ro("num_poles", "Number of Lorentz poles"),
        ],
        module=MATERIALS,
    ),
    Cls(
        "DrudeMaterial",
        "Drude free-electron model for metals and plasmas.\n\n"
        "Formula: eps(omega) = 1 - omega_p^2 / (omega^2 + j*gamma*omega)\n\n"
        "Example (gold-like):\n"
        "    gold = DrudeMaterial(omega_p=1.37e16, gamma=4.05e13)",
        [
            eval_eps("DrudeMaterial"),
            ro("omega_p", "Plasma frequency (rad/s)"),
            ro("gamma", "Collision/damping frequency (rad/s)"),
        ],
        module=MATERIALS,
    ),
    Cls(
        "DrudeLorentzMaterial",
        "Combined Drude-Lorentz model for realistic metals.\n\n"
        "Combines free-electron (Drude) and bound-electron (Lorentz) contributions.\n\n"
        "Example:\n"
        "    gold = DrudeLorentzMaterial(eps_inf=1.0, omega_p=1.37e16, gamma_d=4.05e13)\n"
        "    gold.add_lorentz_pole(delta_eps=2.0, omega0=4e15, gamma=1e14)",
        [
            Method(
                "add_lorentz_pole",
                "Add a Lorentz pole for interband transitions.",
                f"self: {MATERIALS}.DrudeLorentzMaterial, delta_eps: {FLOAT}, omega0: {FLOAT}, gamma: {FLOAT}",
            ),
            eval_eps("DrudeLorentzMaterial"),
            ro("eps_inf", ""),
            ro("omega_p", ""),
            ro("gamma_d", ""),
        ],
        module=MATERIALS,
    ),
]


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
    return pykorvane.materials if getattr(entry, "module", "") == MATERIALS else pykorvane


def test_module_attributes_in_registration_order():
    names = [name for name in vars(pykorvane) if not name.startswith("__")]
    expected = [entry.name for entry in REGISTRY]
    if SUBMODULE_REGISTRY:
        expected.append("materials")
    assert names == expected


def test_submodule_attributes_in_registration_order():
    names = [name for name in vars(pykorvane.materials) if not name.startswith("__")]
    assert names == [entry.name for entry in SUBMODULE_REGISTRY]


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
