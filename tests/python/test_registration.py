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
    doc: object  # a tuple of them for overloads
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
    doc: str = ""
    member_docs: dict = field(default_factory=dict)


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
COMPLEX = "complex | typing.SupportsComplex | typing.SupportsFloat | typing.SupportsIndex"
# A dense complex matrix parameter named S.
S_ARG = 'S: typing.Annotated[numpy.typing.ArrayLike, numpy.complex128, "[m, n]"]'
# Arguments of the S-parameter extraction functions.
SPARAMS_ARGS = "mesh: pykorvane.Mesh, params: pykorvane.MaxwellParams, bc: pykorvane.BC, ports: collections.abc.Sequence[pykorvane.WavePort]"
# A 3-vector parameter.
VEC3 = 'typing.Annotated[numpy.typing.ArrayLike, numpy.float64, "[3, 1]"]'
# A list of element positions.
POSITIONS = f"collections.abc.Sequence[{VEC3}]"
# The surface samples of the far-field transformations.
SAMPLE_ARGS = (
    f"r: collections.abc.Sequence[{VEC3}], n: collections.abc.Sequence[{VEC3}], "
    'E: collections.abc.Sequence[typing.Annotated[numpy.typing.ArrayLike, numpy.complex128, "[3, 1]"]], '
    'H: collections.abc.Sequence[typing.Annotated[numpy.typing.ArrayLike, numpy.complex128, "[3, 1]"]], '
    f"area: collections.abc.Sequence[{FLOAT}]"
)
# Arguments of the field writers.
FIELD_EXPORT_ARGS = (
    "mesh: pykorvane.Mesh, solution: pykorvane.VecC, filename: str, "
    "options: pykorvane.VTKExportOptions = <pykorvane.VTKExportOptions object>"
)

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
                ("", ""),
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
    # Maxwell parameters
    Enum(
        "PortABCType",
        {"None": 0, "Beta": 1, "BetaNorm": 2, "ImpedanceMatch": 3, "ModalAdmittance": 4},
        "ABC formulation variants for port boundary treatment.",
        {
            "None": "No port ABC",
            "Beta": "j*beta (propagation constant)",
            "BetaNorm": "j*beta/k0 (dimensionless)",
            "ImpedanceMatch": "j*beta*sqrt(Z0/eta0)",
            "ModalAdmittance": "j*omega*eps0/Z0",
        },
    ),
    Cls(
        "MaxwellParams",
        "Parameters for Maxwell's equations.",
        [
            rw("omega", "Angular frequency (rad/s)."),
            rw("eps_r", "Complex relative permittivity (global default)."),
            rw("mu_r", "Complex relative permeability (global default)."),
            rw(
                "eps_r_regions",
                "Region-based permittivity: maps physical tag to complex eps_r.\n"
                "Elements with unassigned tags use global eps_r.",
            ),
            rw(
                "mu_r_regions",
                "Region-based permeability: maps physical tag to complex mu_r.\n"
                "Elements with unassigned tags use global mu_r.",
            ),
            rw(
                "eps_models",
                "Dispersive permittivity models: maps physical tag to DispersiveMaterial.\n"
                "Takes precedence over eps_r_regions. Evaluated at current omega.",
            ),
            Method(
                "set_eps_model",
                "Set a dispersive permittivity model for a physical region.",
                f"self: pykorvane.MaxwellParams, phys_tag: {INT}, model: korvane::materials::DispersiveMaterial",
            ),
            rw(
                "mu_models",
                "Dispersive permeability models: maps physical tag to DispersiveMaterial.\n"
                "Takes precedence over mu_r_regions. Evaluated at current omega.",
            ),
            Method(
                "set_mu_model",
                "Set a dispersive permeability model for a physical region.",
                f"self: pykorvane.MaxwellParams, phys_tag: {INT}, model: korvane::materials::DispersiveMaterial",
            ),
            Method(
                "get_eps_r",
                (
                    "Get effective permittivity for a physical region tag (non-dispersive).",
                    "Get effective permittivity for a physical region tag at given omega.\n"
                    "Evaluates dispersive models if present.",
                ),
                (
                    f"self: pykorvane.MaxwellParams, phys_tag: {INT}",
                    f"self: pykorvane.MaxwellParams, phys_tag: {INT}, omega: {FLOAT}",
                ),
            ),
            Method(
                "get_mu_r",
                (
                    "Get effective permeability for a physical region tag (non-dispersive).",
                    "Get effective permeability for a physical region tag at given omega.\n"
                    "Evaluates dispersive models if present.",
                ),
                (
                    f"self: pykorvane.MaxwellParams, phys_tag: {INT}",
                    f"self: pykorvane.MaxwellParams, phys_tag: {INT}, omega: {FLOAT}",
                ),
            ),
            rw("pml_sigma", "PML conductivity."),
            rw("pml_regions", "Set of physical region tags for PML."),
            rw("use_abc", "Flag to enable absorbing boundary condition."),
            rw("use_port_abc", "Flag to enable port-specific ABC."),
            rw("port_abc_type", "Port ABC formulation type."),
            rw("port_weight_scale", "Port weight scaling factor."),
            rw("port_abc_scale", "ABC coefficient scale (0.5 optimal)."),
            rw("use_eigenmode_excitation", "Use eigenmode excitation."),
        ],
    ),
    Cls(
        "MaxwellAssembly",
        "Assembled Maxwell system (A, b).",
        [ro("A", "System matrix A."), ro("b", "RHS vector b.")],
        constructible=False,
    ),
    # Port modes, port surfaces and wave ports
    Enum("ModePolarization", {"TE": 0, "TM": 1}),
    Cls(
        "PortMode",
        "Modal solution for a port cross-section.",
        [rw(name, "") for name in ("pol", "fc", "kc", "omega", "eps", "mu", "beta", "Z0", "field")],
    ),
    Cls(
        "RectWaveguidePort",
        "Rectangular waveguide port dimensions.",
        [
            Method(
                "__init__",
                ("", ""),
                ("self: pykorvane.RectWaveguidePort", f"self: pykorvane.RectWaveguidePort, a: {FLOAT}, b: {FLOAT}"),
            ),
            rw("a", "Width in meters"),
            rw("b", "Height in meters"),
        ],
    ),
    Func(
        "solve_port_eigens",
        "Solve 2D eigenmode problem on port cross-section.",
        f"mesh: pykorvane.Mesh, num_modes: {INT}, omega: {FLOAT}, eps_r: {COMPLEX}, mu_r: {COMPLEX}, "
        "pol: pykorvane.ModePolarization",
    ),
    Func(
        "solve_te10_mode",
        "Compute analytical TE10 mode for rectangular waveguide.",
        f"port: pykorvane.RectWaveguidePort, freq: {FLOAT}",
    ),
    Func(
        "straight_waveguide_sparams",
        "Compute analytical S-parameters for straight waveguide section.",
        f"port: pykorvane.RectWaveguidePort, length: {FLOAT}, freq: {FLOAT}",
    ),
    Cls("PortSurfaceMesh", "Surface mesh extracted from a volume port.", [ro("mesh", ""), ro("volume_tri_indices", "")]),
    Cls(
        "WavePort",
        "Wave port definition with modal data.",
        [rw("surface_tag", ""), rw("mode", ""), rw("edges", ""), rw("weights", "")],
    ),
    Func("extract_surface_mesh", "Extract a surface mesh for a port.", f"mesh: pykorvane.Mesh, surface_tag: {INT}"),
    Func(
        "build_wave_port",
        "Project a modal field onto port edges.",
        "volume_mesh: pykorvane.Mesh, surface: pykorvane.PortSurfaceMesh, mode: pykorvane.PortMode",
    ),
    Func(
        "populate_te10_field",
        "Populate TE10 mode field on a surface mesh using analytical formula.",
        "surface: pykorvane.PortSurfaceMesh, port: pykorvane.RectWaveguidePort, mode: pykorvane.PortMode",
    ),
    # Maxwell assembly
    Func(
        "assemble_maxwell",
        "Assembles the 3D Maxwell system.",
        "mesh: pykorvane.Mesh, params: pykorvane.MaxwellParams, bc: pykorvane.BC, "
        "ports: collections.abc.Sequence[pykorvane.WavePort] = [], "
        f"active_port_idx: {INT} = -1",
    ),
    # S-parameter extraction
    Func("calculate_sparams", "Calculates S-parameters for a set of wave ports.", SPARAMS_ARGS),
    Func(
        "normalize_port_weights",
        "Normalize port weights so w^H A^-1 w = Z0 for proper S-parameter extraction.",
        SPARAMS_ARGS,
    ),
    Func(
        "calculate_sparams_eigenmode",
        "Calculate S-parameters using direct eigenmode excitation (more accurate).",
        SPARAMS_ARGS,
    ),
    # Edge-eigenvector port excitation
    Func(
        "compute_te_eigenvector",
        "Compute 3D FEM eigenvector for a TE mode with given cutoff wavenumber.",
        f"mesh: pykorvane.Mesh, pec_edges: collections.abc.Set[{INT}], target_kc_sq: {FLOAT}",
    ),
    Func(
        "build_wave_port_from_eigenvector",
        "Build wave port using 3D FEM eigenvector as weights.",
        "mesh: pykorvane.Mesh, surface: pykorvane.PortSurfaceMesh, "
        'eigenvector: typing.Annotated[numpy.typing.ArrayLike, numpy.float64, "[m, 1]"], mode: pykorvane.PortMode, '
        f"pec_edges: collections.abc.Set[{INT}]",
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
    # Touchstone and mesh quality
    Cls("SParams2", "2-port S-parameter data.", [rw("s11", ""), rw("s21", ""), rw("s12", ""), rw("s22", "")]),
    Func(
        "write_touchstone",
        "Writes S-parameters to a Touchstone file.",
        f"path: str, freq: collections.abc.Sequence[{FLOAT}], data: collections.abc.Sequence[pykorvane.SParams2]",
    ),
    Enum(
        "TouchstoneFormat",
        {"RI": 0, "MA": 1, "DB": 2},
        member_docs={"RI": "Real/Imaginary format", "MA": "Magnitude/Angle format", "DB": "dB/Angle format"},
    ),
    Cls(
        "TouchstoneOptions",
        "Options for Touchstone export.",
        [rw("format", "Output format (RI, MA, or DB)."), rw("z0", "Reference impedance in ohms.")],
    ),
    Func(
        "write_touchstone_nport",
        "Writes N-port S-parameters to a Touchstone file.",
        f"path: str, freq: collections.abc.Sequence[{FLOAT}], "
        'S_matrices: collections.abc.Sequence[typing.Annotated[numpy.typing.ArrayLike, numpy.complex128, "[m, n]"]], '
        "opts: pykorvane.TouchstoneOptions = <pykorvane.TouchstoneOptions object>",
    ),
    Func(
        "touchstone_extension",
        "Get appropriate Touchstone file extension for given port count.",
        f"num_ports: {INT}",
    ),
    Cls(
        "MeshQualityReport",
        "Mesh quality validation report.",
        [
            ro("num_degenerate_tets", ""),
            ro("num_inverted_tets", ""),
            ro("min_volume", ""),
            ro("max_aspect_ratio", ""),
            ro("bad_tet_indices", ""),
            Method("is_valid", "Returns true if mesh has no bad elements.", "self: pykorvane.MeshQualityReport"),
        ],
    ),
    Func("validate_mesh", "Validate mesh quality.", "mesh: pykorvane.Mesh"),
    # Network
    Cls(
        "CouplingMatrix",
        "Coupling matrix representation.",
        [
            ro("Z", "Impedance matrix."),
            ro("Y", "Admittance matrix."),
            ro("S", "Scattering matrix."),
            ro("frequency", "Operating frequency (Hz)."),
            ro("z0", "Reference impedance (ohms)."),
            ro("num_ports", "Number of ports."),
        ],
    ),
    Func(
        "compute_coupling",
        "Compute impedance/admittance matrices from S-parameters.",
        f'{S_ARG}, freq: {FLOAT}, z0: {FLOAT} = 50.0',
    ),
    Func(
        "mutual_coupling_db",
        "Convert S-parameters to mutual coupling in dB.",
        "cm: pykorvane.CouplingMatrix",
    ),
    Func(
        "active_reflection",
        "Compute active reflection coefficients for given excitation.",
        f"{S_ARG}, excitation: pykorvane.VecC",
    ),
    Func("is_passive", "Check if network is passive.", f"{S_ARG}, tolerance: {FLOAT} = 1e-06"),
    Func("check_passivity", "Check passivity and print warning if violated.", f"{S_ARG}, tolerance: {FLOAT} = 1e-06"),
    Func("is_lossless", "Check if network is lossless.", f"{S_ARG}, tolerance: {FLOAT} = 1e-06"),
    Func("is_reciprocal", "Check if network is reciprocal.", f"{S_ARG}, tolerance: {FLOAT} = 1e-06"),
    # Periodic boundary conditions
    Cls(
        "PeriodicPair",
        "Edge pair for periodic BC.",
        [rw("master_edge", ""), rw("slave_edge", ""), rw("master_orient", ""), rw("slave_orient", ""),
         rw("translation", "")],
    ),
    Cls(
        "PeriodicBC",
        "Periodic boundary condition specification.",
        [rw("pairs", ""), rw("period_vector", ""), rw("phase_shift", "")],
    ),
    Func(
        "build_periodic_pairs",
        "Build periodic edge pairs from mesh surface tags.",
        f"mesh: pykorvane.Mesh, master_tag: {INT}, slave_tag: {INT}, period_vector: {VEC3}, "
        f"tolerance: {FLOAT} = 1e-09",
    ),
    Func("validate_periodic_bc", "Validate periodic BC pairs.", "mesh: pykorvane.Mesh, pbc: pykorvane.PeriodicBC"),
    Func(
        "set_floquet_phase",
        "Set Floquet phase shift for transverse wave vector.",
        'pbc: pykorvane.PeriodicBC, k_transverse: typing.Annotated[numpy.typing.ArrayLike, numpy.float64, "[2, 1]"]',
    ),
    Func(
        "floquet_phase_from_angle",
        "Compute Floquet phase from incidence angles.",
        f"period_vector: {VEC3}, theta: {FLOAT}, phi: {FLOAT}, k0: {FLOAT}",
    ),
    Func("count_surface_edges", "Count edges on surface with given tag.", f"mesh: pykorvane.Mesh, surface_tag: {INT}"),
    Func(
        "assemble_maxwell_periodic",
        "Assemble Maxwell system with periodic BC.",
        "mesh: pykorvane.Mesh, params: pykorvane.MaxwellParams, bc: pykorvane.BC, pbc: pykorvane.PeriodicBC, "
        f"ports: collections.abc.Sequence[pykorvane.WavePort] = [], active_port_idx: {INT} = -1",
    ),
    Func(
        "calculate_sparams_periodic",
        "Calculate S-parameters with periodic BC.",
        "mesh: pykorvane.Mesh, params: pykorvane.MaxwellParams, bc: pykorvane.BC, pbc: pykorvane.PeriodicBC, "
        "ports: collections.abc.Sequence[pykorvane.WavePort]",
    ),
    # Active impedance and coupling analysis
    Cls(
        "ActiveImpedanceResult",
        "Active impedance calculation result.",
        [rw(name, "") for name in ("theta", "phi", "Z_active", "Gamma_active", "scan_loss_db")],
    ),
    Func(
        "uniform_scan_excitation",
        "Generate uniform phase excitation for scanning.",
        f"num_elements: {INT}, positions: {POSITIONS}, theta: {FLOAT}, phi: {FLOAT}, k0: {FLOAT}",
    ),
    Func(
        "compute_active_impedance",
        "Compute active impedance for given excitation.",
        "coupling: pykorvane.CouplingMatrix, excitation: pykorvane.VecC",
    ),
    Func(
        "active_impedance_scan",
        "Compute active impedance over scan angle sweep.",
        f"coupling: pykorvane.CouplingMatrix, positions: {POSITIONS}, theta_rad: collections.abc.Sequence[{FLOAT}], "
        f"phi_rad: collections.abc.Sequence[{FLOAT}], k0: {FLOAT}",
    ),
    Func("active_vswr", "Compute VSWR from active reflection coefficient.", f"Gamma_active: {COMPLEX}"),
    Cls(
        "CouplingCoefficient",
        "Coupling coefficient between ports.",
        [ro(name, "") for name in ("port_i", "port_j", "S_ij", "magnitude_db", "phase_deg", "distance")],
    ),
    Func(
        "extract_all_couplings",
        "Extract all coupling coefficients from S-matrix.",
        f"{S_ARG}, positions: {POSITIONS} = []",
    ),
    Cls(
        "CouplingStats",
        "Coupling statistics.",
        [
            ro(name, "")
            for name in ("max_coupling_db", "min_coupling_db", "mean_coupling_db", "std_coupling_db",
                         "max_coupling_i", "max_coupling_j")
        ],
    ),
    Func("compute_coupling_stats", "Compute coupling statistics on S-matrix.", S_ARG),
    Func(
        "find_scan_blindness",
        "Find scan blindness angles where active VSWR exceeds threshold.\n"
        "Returns a map of element index to vector of blindness angles (radians).",
        f"scan_results: collections.abc.Sequence[pykorvane.ActiveImpedanceResult], vswr_threshold: {FLOAT} = 10.0",
    ),
    Func(
        "coupling_vs_separation",
        "Compute coupling magnitude vs. element separation distance.\n"
        "Returns map from distance bin (mm) to average coupling (dB).",
        f"{S_ARG}, positions: {POSITIONS}",
    ),
    Func(
        "extract_nearest_neighbor_coupling",
        "Extract mutual coupling between nearest neighbors only.",
        f"{S_ARG}, positions: {POSITIONS}, max_neighbors: {INT} = 4",
    ),
    # Embedded patterns and array export
    Cls(
        "FFPoint2D",
        "Far-field point in 2D pattern cut.",
        [rw("theta", "Angle in radians"), rw("magnitude", "Field magnitude (linear)"), rw("phase", "Phase in radians")],
    ),
    Cls(
        "EmbeddedPattern",
        "Embedded element pattern for one port.",
        [
            rw("port_index", "Index of the active port"),
            rw("pattern_phi0", "E-plane cut (phi=0)"),
            rw("pattern_phi90", "H-plane cut (phi=90)"),
            rw("frequency", "Operating frequency (Hz)"),
            rw("element_position", "Element position"),
        ],
    ),
    Cls(
        "ArrayPatternConfig",
        "Configuration for embedded pattern computation.",
        [
            rw("theta_rad", "Theta angles for pattern cuts"),
            rw("phi_e_plane", "Phi angle for E-plane (usually 0)"),
            rw("phi_h_plane", "Phi angle for H-plane (usually pi/2)"),
            rw("k0", "Free-space wavenumber (rad/m)"),
            rw("huygens_radius", "Radius for Huygens surface (0=auto)"),
        ],
    ),
    Func(
        "compute_embedded_patterns",
        "Compute embedded element patterns for all ports.\nIncludes mutual coupling effects from other elements.",
        f"{SPARAMS_ARGS}, config: pykorvane.ArrayPatternConfig",
    ),
    Func(
        "compute_single_embedded_pattern",
        "Compute embedded pattern for a single port.\nOther ports are properly loaded.",
        f"{SPARAMS_ARGS}, active_port: {INT}, config: pykorvane.ArrayPatternConfig",
    ),
    Func("to_db", "Convert linear magnitude to dB.", f"linear: {FLOAT}"),
    Func(
        "normalize_pattern",
        "Normalize pattern to peak value of 1.0.",
        "pattern: collections.abc.Sequence[pykorvane.FFPoint2D]",
    ),
    Cls(
        "ArrayPackage",
        "Complete array characterization package.",
        [
            rw("model_name", "Model name"),
            rw("element_positions", "Element positions"),
            rw("frequencies", "Frequencies (Hz)"),
            rw("S_matrices", "S-matrices per frequency"),
            rw("embedded_patterns", "Embedded patterns [freq][port]"),
            rw("scan_data", "Scan data"),
            rw("reference_impedance", "Reference impedance (ohms)"),
        ],
    ),
    Func("export_array_package_json", "Export complete array package to JSON format.",
         "path: str, pkg: pykorvane.ArrayPackage"),
    Func(
        "export_patterns_csv",
        "Export embedded element patterns to CSV.\n"
        "Columns: port_index, theta_deg, phi0_mag, phi0_phase, phi90_mag, phi90_phase",
        "path: str, patterns: collections.abc.Sequence[pykorvane.EmbeddedPattern]",
    ),
    Func(
        "export_coupling_csv",
        "Export coupling matrix to CSV.\nColumns: port_i, port_j, S_real, S_imag, magnitude_db, phase_deg, distance",
        f"path: str, {S_ARG}, positions: {POSITIONS} = []",
    ),
    Func(
        "export_scan_csv",
        "Export scan angle sweep results to CSV.\n"
        "Columns: theta_deg, phi_deg, element_idx, Gamma_real, Gamma_imag, Z_real, Z_imag, VSWR",
        "path: str, scan_results: collections.abc.Sequence[pykorvane.ActiveImpedanceResult]",
    ),
    # Far field, pattern files and field export
    Cls(
        "NTFPoint2D",
        "Far-field point from near-to-far transformation.\nContains E_theta and E_phi complex far-field components.",
        [
            rw("theta_deg", "Polar angle in degrees"),
            rw("e_theta", "E_theta far-field component"),
            rw("e_phi", "E_phi far-field component"),
        ],
    ),
    Func(
        "stratton_chu_2d",
        "Compute far-field pattern using Stratton-Chu integral.\n"
        "The surface is represented by sample points with normals, E/H fields, and areas.",
        f"{SAMPLE_ARGS}, theta_rad: collections.abc.Sequence[{FLOAT}], phi_rad: {FLOAT}, k0: {FLOAT}",
    ),
    Func(
        "write_pattern_csv",
        "Write a 2D NTF pattern to CSV for visualization.",
        f"path: str, phi_deg: {FLOAT}, pattern: collections.abc.Sequence[pykorvane.NTFPoint2D]",
    ),
    Cls(
        "FFPattern3D",
        "3D far-field pattern over spherical (theta, phi) grid.\n"
        "Matrices are Ntheta x Nphi where theta varies along rows, phi along columns.",
        [
            ro("theta_grid", "Theta angles in radians (Ntheta x Nphi)"),
            ro("phi_grid", "Phi angles in radians (Ntheta x Nphi)"),
            ro("E_theta", "E_theta far-field component (complex)"),
            ro("E_phi", "E_phi far-field component (complex)"),
            Method("total_magnitude", "Get total electric field magnitude at each point", "self: pykorvane.FFPattern3D"),
            Method("power_pattern", "Get total power pattern (|E_theta|^2 + |E_phi|^2)", "self: pykorvane.FFPattern3D"),
            Method("pattern_dB", "Get pattern in dB relative to maximum (normalized)", "self: pykorvane.FFPattern3D"),
        ],
    ),
    Func(
        "stratton_chu_3d",
        "Compute full 3D far-field pattern using Stratton-Chu integral.\n"
        "Returns pattern sampled over spherical (theta, phi) grid.\n\n"
        "Args:\n"
        "    r: Surface sample point positions\n"
        "    n: Outward surface normals at each point\n"
        "    E: Tangential electric field at each point\n"
        "    H: Tangential magnetic field at each point\n"
        "    area: Surface patch area at each point\n"
        "    theta_rad: Vector of theta angles (0 to pi)\n"
        "    phi_rad: Vector of phi angles (0 to 2*pi)\n"
        "    k0: Free-space wavenumber (2*pi/lambda)",
        f"{SAMPLE_ARGS}, theta_rad: collections.abc.Sequence[{FLOAT}], phi_rad: collections.abc.Sequence[{FLOAT}], "
        f"k0: {FLOAT}",
    ),
    Func(
        "compute_directivity",
        "Compute directivity from 3D far-field pattern.\n"
        "D = 4*pi * U_max / P_rad where U is radiation intensity.\n\n"
        "Returns: Directivity (dimensionless, linear scale)",
        "pattern: pykorvane.FFPattern3D",
    ),
    Func(
        "compute_max_gain",
        "Compute maximum gain from 3D pattern with radiation efficiency.\n"
        "G_max = efficiency * D_max\n\n"
        "Args:\n"
        "    pattern: 3D far-field pattern\n"
        "    efficiency: Radiation efficiency (0 to 1, default 1.0)\n\n"
        "Returns: Maximum gain (dimensionless, linear scale)",
        f"pattern: pykorvane.FFPattern3D, efficiency: {FLOAT} = 1.0",
    ),
    Func(
        "compute_hpbw",
        "Compute half-power beamwidth in E-plane and H-plane.\n\n"
        "Returns: Tuple of (E-plane HPBW, H-plane HPBW) in degrees",
        "pattern: pykorvane.FFPattern3D",
    ),
    Func(
        "write_pattern_3d_csv",
        "Export 3D pattern to CSV file.\n"
        "Columns: theta_deg, phi_deg, E_theta_mag, E_theta_phase, E_phi_mag, E_phi_phase, total_dB",
        "path: str, pattern: pykorvane.FFPattern3D",
    ),
    Func(
        "write_pattern_3d_vtk",
        "Export 3D pattern to VTK file for ParaView visualization.\n"
        "Creates a spherical surface colored by pattern magnitude.",
        f"path: str, pattern: pykorvane.FFPattern3D, radius: {FLOAT} = 1.0",
    ),
    Cls(
        "VTKExportOptions",
        "Options for VTK field export.",
        [
            rw("export_magnitude", "Export E-field magnitude (default: true)"),
            rw("export_phase", "Export E-field phase in radians (default: true)"),
            rw("export_real", "Export E-field real part (default: false)"),
            rw("export_imag", "Export E-field imaginary part (default: false)"),
            rw("export_vector", "Export E-field as 3D vector (default: true)"),
        ],
    ),
    Func(
        "export_fields_vtk",
        "Export E-field solution to VTK XML Unstructured Grid (.vtu) format.\n"
        "The field is computed at element centroids from edge solution.\n"
        "Open the output file in ParaView to visualize fields.",
        FIELD_EXPORT_ARGS,
    ),
    Func(
        "export_fields_vtk_legacy",
        "Export E-field solution to legacy VTK format (.vtk).\nCompatible with older visualization tools.",
        FIELD_EXPORT_ARGS,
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
            Method(
                "__init__",
                "Create Debye material.\n\nArgs:\n"
                "    eps_static: Static (DC) relative permittivity\n"
                "    eps_inf: High-frequency relative permittivity\n"
                "    tau: Relaxation time in seconds (must be > 0)",
                f"self: {MATERIALS}.DebyeMaterial, eps_static: {FLOAT}, eps_inf: {FLOAT}, tau: {FLOAT}",
            ),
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
                "__init__",
                ("Create Lorentz material with eps_inf=1.0", "Create Lorentz material with specified eps_inf"),
                (f"self: {MATERIALS}.LorentzMaterial", f"self: {MATERIALS}.LorentzMaterial, eps_inf: {FLOAT}"),
            ),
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
            Method(
                "__init__",
                "Create Drude material.\n\nArgs:\n"
                "    omega_p: Plasma frequency in rad/s (must be > 0)\n"
                "    gamma: Collision/damping frequency in rad/s (must be >= 0)",
                f"self: {MATERIALS}.DrudeMaterial, omega_p: {FLOAT}, gamma: {FLOAT}",
            ),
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
                "__init__",
                "Create Drude-Lorentz material.\n\nArgs:\n"
                "    eps_inf: High-frequency permittivity (background)\n"
                "    omega_p: Plasma frequency in rad/s\n"
                "    gamma_d: Drude damping in rad/s",
                f"self: {MATERIALS}.DrudeLorentzMaterial, eps_inf: {FLOAT}, omega_p: {FLOAT}, gamma_d: {FLOAT}",
            ),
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
    (tuple of argument lists, tuple of docstrings) of an overloaded one.
    Object addresses in shown defaults are dropped."""
    doc = re.sub(r" at 0x[0-9a-f]+>", ">", doc)
    header, _, rest = doc.partition("\n")
    if rest.startswith("Overloaded function."):
        blocks = re.split(r"^\d+\. ", rest, flags=re.M)[1:]
        signatures = [_split_doc(block) for block in blocks]
        return tuple(args for args, _ in signatures), tuple(doc for _, doc in signatures)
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
    listed = [m.name for m in entry.members]
    own = [name for name in vars(cls) if not name.startswith("_") or name in listed]
    assert own == listed
    if entry.constructible and "__init__" not in listed:
        assert _split_doc(cls.__init__.__doc__) == (f"self: {entry.module}.{entry.name}", "")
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
    head, _, listing = enum.__doc__.partition("Members:")
    assert head.strip() == entry.doc
    listed = re.findall(r"^  (\w+)(?: : (.*))?$", listing, flags=re.M)
    assert listed == [(name, entry.member_docs.get(name, "")) for name in entry.members]


@pytest.mark.parametrize("entry", [e for e in REGISTRY if isinstance(e, Func)], ids=_ids)
def test_function(entry):
    args, doc = _split_doc(getattr(pykorvane, entry.name).__doc__)
    assert (args, doc) == (entry.args, entry.doc)
