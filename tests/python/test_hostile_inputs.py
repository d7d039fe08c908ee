"""Hostile input: each case runs in an interpreter of its own, must end
normally (no signal, no sanitizer report) and must give exactly the expected
exception or result."""
import json
import os
import shutil
import signal
import sys
from dataclasses import dataclass

import pytest

from conftest import SLIVER_PORT, TWO_TETS, run_python, unit_tet_mesh

NOT_INITIALISED = "{} object is not initialised (__init__ was not called)"
NON_FINITE_OMEGA = ("ValueError", "Angular frequency must be finite")
HEADER = "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n"

PRELUDE = """
import json, math, os, resource, signal, sys
import numpy as np
import pykorvane as k
from pykorvane import materials
tmp = sys.argv[1]
path = os.path.join(tmp, "kept.msh")

def mesh_file(text):
    with open(path, "w") as f:
        f.write(text)
    return path

def kept(name, text="earlier result\\n"):
    kept_path = os.path.join(tmp, name)
    with open(kept_path, "w") as f:
        f.write(text)
    return kept_path

def params_at(omega):
    params = k.MaxwellParams()
    params.omega = omega
    return params
"""

RUN = """
try:
    result = {call}
except BaseException as error:
    outcome = [type(error).__name__, str(error)]
else:
    outcome = ["returned", repr(result)]
print(json.dumps([outcome, repr({after})]))
"""


@dataclass
class Case:
    id: str
    call: str
    # (exception type name, message), or ("returned", repr of the result);
    # {tmp} in the message stands for the case's folder.
    outcome: tuple
    setup: str = ""
    # evaluated after the call, whatever it did, and compared by its repr
    after: str = "None"
    after_repr: str = "None"
    stderr: str = ""


def mesh(text):
    return f"mesh = k.load_gmsh(mesh_file({text!r}))\n"


# A coplanar fourth node: the tetrahedron with element ID 7 has volume 0.
FLAT_TET = "$Nodes\n4\n1 0 0 0\n2 1 0 0\n3 0 1 0\n4 1 1 0\n$EndNodes\n$Elements\n1\n7 4 2 1 1 1 2 3 4\n$EndElements\n"
ONE_TET = unit_tet_mesh("4 2 1 1 1 2 3 4")


def unsupported(case_id, header):
    return Case(
        case_id,
        f"k.load_gmsh(mesh_file({header + ONE_TET!r}))",
        ("RuntimeError", "Unsupported mesh format (Gmsh format 2 ASCII is read): {tmp}/kept.msh"),
    )


def malformed(case_id, text, place):
    """The reader's failure on text, naming place: "line N" or "unexpected end of file"."""
    return Case(
        case_id,
        f"k.load_gmsh(mesh_file({text!r}))",
        ("RuntimeError", f"Malformed mesh file: {{tmp}}/kept.msh ({place})"),
    )


CASES = [
    # NaN and infinite S-matrices are not passive; the SVD never sees them.
    Case("passive_nan", "k.is_passive(np.array([[0.5, math.nan], [0, 0.5]]))", ("returned", "False")),
    Case("passive_inf", "k.is_passive(np.array([[complex(0, math.inf)]]))", ("returned", "False")),
    Case(
        "check_passivity_nan",
        "k.check_passivity(np.full((3, 3), math.nan))",
        ("returned", "False"),
        stderr="WARNING: S-parameters violate passivity! Max singular value = nan (should be <= 1)\n",
    ),
    # Objects never initialised.
    Case(
        "validate_uninitialised_mesh",
        "k.validate_mesh(k.Mesh.__new__(k.Mesh))",
        ("TypeError", NOT_INITIALISED.format("pykorvane.Mesh")),
    ),
    Case(
        "uninitialised_debye",
        "materials.DebyeMaterial.__new__(materials.DebyeMaterial).eval_eps(1.0)",
        ("TypeError", NOT_INITIALISED.format("pykorvane.materials.DebyeMaterial")),
    ),
    Case(
        "uninitialised_model_shared",
        "k.MaxwellParams().set_eps_model(1, materials.DrudeMaterial.__new__(materials.DrudeMaterial))",
        ("TypeError", NOT_INITIALISED.format("pykorvane.materials.DrudeMaterial")),
    ),
    Case(
        "uninitialised_vector_solved",
        "k.solve_linear(k.assemble_maxwell(k.Mesh(), k.MaxwellParams(), k.BC()).A, k.VecC.__new__(k.VecC))",
        ("TypeError", NOT_INITIALISED.format("pykorvane.VecC")),
    ),
    Case(
        "uninitialised_enum",
        "k.ElemType.__new__(k.ElemType).value",
        ("TypeError", NOT_INITIALISED.format("pykorvane.ElemType")),
    ),
    # Node IDs at multiples of 20753, the bucket count of a standard map
    # reserved for 20,000 entries, as the reader reserves it.
    Case(
        "node_ids_at_bucket_multiples",
        "k.load_gmsh(mesh_file(crafted)).num_nodes()",
        ("returned", "20000"),
        setup="crafted = '$Nodes\\n20000\\n' + ''.join(f'{(i + 1) * 20753} 0 0 0\\n' for i in range(20000))"
        " + '$EndNodes\\n'\n",
    ),
    # Garbage read as a mesh.
    unsupported("format_41", "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n$Entities\n0 0 0 1\n$EndEntities\n"),
    unsupported("format_22_binary", "$MeshFormat\n2.2 1 8\n\x01\x00\x00\x00\n$EndMeshFormat\n"),
    Case("without_format_section", f"k.load_gmsh(mesh_file({TWO_TETS!r})).num_edges()", ("returned", "9")),
    malformed("fractional_id", HEADER + "$Nodes\n1\n1.5 0 0 0\n$EndNodes\n", "line 6"),
    malformed("letters_after_number", HEADER + "$Nodes\n1\n0abc 0 0 0\n$EndNodes\n", "line 6"),
    malformed("nan_coordinate", HEADER + "$Nodes\n1\n1 0 nan 0\n$EndNodes\n", "line 6"),
    malformed("infinite_coordinate", HEADER + "$Nodes\n1\n1 inf 0 0\n$EndNodes\n", "line 6"),
    malformed("missing_end_nodes", HEADER + "$Nodes\n1\n1 0 0 0\n$Elements\n1\n1 15 2 0 1 1\n$EndElements\n",
              "line 7"),
    # the $Nodes standing where $EndElements belongs, after the four node lines
    malformed("missing_end_elements", ONE_TET.replace("$EndElements\n", "$Nodes\n0\n$EndNodes\n"), "line 11"),
    malformed("truncated_element_section", ONE_TET[: ONE_TET.index("$EndElements")], "unexpected end of file"),
    # Paths with a NUL byte.
    Case(
        "load_gmsh_nul_path",
        "k.load_gmsh(mesh_file(text) + '\\0x')",
        ("ValueError", "embedded null byte"),
        setup=f"text = {TWO_TETS!r}\n",
    ),
    Case(
        "write_touchstone_nul_path",
        "k.write_touchstone(os.path.join(tmp, 'out.s1p\\0.txt'), [1e9], [k.SParams2()])",
        ("ValueError", "embedded null byte"),
        after="sorted(os.listdir(tmp))",
        after_repr="[]",
    ),
    Case(
        "write_touchstone_nport_nul_path",
        "k.write_touchstone_nport(os.path.join(tmp, 'out.s1p\\0.txt'), [1e9], [np.zeros((1, 1))])",
        ("ValueError", "embedded null byte"),
        after="sorted(os.listdir(tmp))",
        after_repr="[]",
    ),
    # A rewrite that fails part-way (a file-size limit, like a full disk).
    Case(
        "failed_rewrite_keeps_old_file",
        "k.write_touchstone_nport(target, [1e9 + i for i in range(200)], [np.full((4, 4), 0.1 + 0.2j)] * 200)",
        ("RuntimeError", "Cannot open file for writing: {tmp}/result.s4p (File too large)"),
        setup="target = kept('result.s4p')\nsignal.signal(signal.SIGXFSZ, signal.SIG_IGN)\n"
        "resource.setrlimit(resource.RLIMIT_FSIZE, (4096, resource.getrlimit(resource.RLIMIT_FSIZE)[1]))\n",
        after="(sorted(os.listdir(tmp)), open(target).read())",
        after_repr=repr((["result.s4p"], "earlier result\n")),
    ),
    # Non-finite angular frequency.
    Case("assemble_nan_omega", "k.assemble_maxwell(mesh, params_at(math.nan), k.BC())", NON_FINITE_OMEGA,
         setup=mesh(TWO_TETS)),
    Case("sparams_inf_omega", "k.calculate_sparams(mesh, params_at(math.inf), k.BC(), [])", NON_FINITE_OMEGA,
         setup=mesh(TWO_TETS)),
    Case("eigenmode_sparams_nan_omega", "k.calculate_sparams_eigenmode(mesh, params_at(math.nan), k.BC(), [])",
         NON_FINITE_OMEGA, setup=mesh(TWO_TETS)),
    Case("periodic_sparams_nan_omega",
         "k.calculate_sparams_periodic(mesh, params_at(-math.inf), k.BC(), k.PeriodicBC(), [])", NON_FINITE_OMEGA,
         setup=mesh(TWO_TETS)),
    Case("normalize_nan_omega", "k.normalize_port_weights(mesh, params_at(math.nan), k.BC(), [])", NON_FINITE_OMEGA,
         setup=mesh(TWO_TETS)),
    Case("port_eigens_nan_omega",
         "k.solve_port_eigens(k.extract_surface_mesh(mesh, 2).mesh, 1, math.nan, 1, 1, k.ModePolarization.TE)",
         NON_FINITE_OMEGA, setup=mesh(SLIVER_PORT)),
    # A flat port triangle leaves the other weights finite.
    Case(
        "zero_area_port_triangle",
        "bool(np.isfinite(k.build_wave_port(mesh, surface, mode).weights.to_numpy()).all())",
        ("returned", "True"),
        setup=mesh(SLIVER_PORT) + "surface = k.extract_surface_mesh(mesh, 2)\nrect = k.RectWaveguidePort(0.01, 0.01)\n"
        "mode = k.solve_te10_mode(rect, 20e9)\nk.populate_te10_field(surface, rect, mode)\n",
    ),
    # Tetrahedra of zero volume.
    Case("flat_tetrahedron", "k.assemble_maxwell(mesh, params_at(1e10), k.BC())",
         ("RuntimeError", "Degenerate tetrahedron: 7"), setup=mesh(FLAT_TET)),
    Case("repeated_node", "k.assemble_maxwell(mesh, params_at(1e10), k.BC())",
         ("RuntimeError", "Degenerate tetrahedron: 1"), setup=mesh(unit_tet_mesh("4 2 1 1 1 2 3 3"))),
    # Touchstone values no reader accepts; S from a port with Z0 = 0 is NaN.
    Case(
        "touchstone_zero_reference_impedance",
        "k.write_touchstone_nport(target, [1e9], [np.zeros((2, 2))], opts)",
        ("RuntimeError", "Reference impedance must be positive and finite"),
        setup="target = kept('result.s2p')\nopts = k.TouchstoneOptions()\nopts.z0 = 0.0\n",
        after="open(target).read()",
        after_repr=repr("earlier result\n"),
    ),
    Case(
        "touchstone_nan_frequency",
        "k.write_touchstone(target, [math.nan], [k.SParams2()])",
        ("RuntimeError", "Frequency must be finite: 0"),
        setup="target = kept('result.s2p')\n",
        after="open(target).read()",
        after_repr=repr("earlier result\n"),
    ),
    Case(
        "touchstone_nan_sparameters",
        "k.write_touchstone_nport(target, [1e9, 2e9], [np.zeros((1, 1)), np.array([[complex(math.nan, 0)]])])",
        ("RuntimeError", "S-parameters must be finite at frequency 1"),
        setup="target = kept('result.s1p')\n",
        after="open(target).read()",
        after_repr=repr("earlier result\n"),
    ),
]


# A command run by root without override rights (no capabilities), so that
# the file modes decide what it may open, as for an ordinary user.
WITHOUT_OVERRIDE_RIGHTS = ("--bounding-set=-all", "--inh-caps=-all")


def run_case(code, tmp_path, override_rights=True):
    """Runs code in a new interpreter, with tmp_path as its argument; without
    override_rights, root's capabilities are dropped first."""
    args = ("-c", code, str(tmp_path))
    executable = sys.executable
    if not override_rights and os.geteuid() == 0:
        executable = shutil.which("setpriv")
        if executable is None:
            pytest.skip("needs setpriv (util-linux) to drop root's override rights")
        args = WITHOUT_OVERRIDE_RIGHTS + (sys.executable,) + args
    # One BLAS thread: dozens of short interpreters need no thread pools.
    done = run_python(*args, executable=executable, timeout=300, OPENBLAS_NUM_THREADS="1")
    if done.returncode < 0:
        pytest.fail(f"ended by {signal.Signals(-done.returncode).name}\n{done.stderr}")
    assert done.returncode == 0, done.stderr
    return done.stdout, done.stderr


@pytest.mark.parametrize("case", CASES, ids=lambda case: case.id)
def test_hostile_input(case, tmp_path):
    stdout, stderr = run_case(PRELUDE + case.setup + RUN.format(call=case.call, after=case.after), tmp_path)
    outcome, after = json.loads(stdout.splitlines()[-1])
    kind, expected = case.outcome
    assert (outcome[0], outcome[1]) == (kind, expected.replace("{tmp}", str(tmp_path)))
    assert after == case.after_repr
    assert stderr == case.stderr


# The eleven result-file writers: each as a call writing `target`, and the
# start of its failure message (the path and the reason follow).
WRITING, VTK_EXPORT = "Cannot open file for writing: ", "Cannot open file for VTK export: "
WRITERS = {
    "write_touchstone": ("k.write_touchstone(target, [1e9], [k.SParams2()])", WRITING),
    "write_touchstone_nport": ("k.write_touchstone_nport(target, [1e9], [np.zeros((2, 2))])", WRITING),
    "export_array_package_json": ("k.export_array_package_json(target, k.ArrayPackage())", WRITING),
    "export_patterns_csv": ("k.export_patterns_csv(target, [k.EmbeddedPattern()])", WRITING),
    "export_coupling_csv": ("k.export_coupling_csv(target, np.eye(2, dtype=complex))", WRITING),
    "export_scan_csv": ("k.export_scan_csv(target, [k.ActiveImpedanceResult()])", WRITING),
    "export_fields_vtk": ("k.export_fields_vtk(mesh, solution, target)", VTK_EXPORT),
    "export_fields_vtk_legacy": ("k.export_fields_vtk_legacy(mesh, solution, target)", VTK_EXPORT),
    "write_pattern_csv": ("k.write_pattern_csv(target, 0.0, [k.NTFPoint2D()])", WRITING),
    "write_pattern_3d_csv": ("k.write_pattern_3d_csv(target, k.FFPattern3D())", WRITING),
    "write_pattern_3d_vtk": ("k.write_pattern_3d_vtk(target, k.FFPattern3D())", WRITING),
}

# Writes (through `write`) a read-only file and a symbolic link to it, a
# writable file and a new file in a folder where nothing can be created, and
# a writable file; prints each outcome, the entries of the first two folders
# and whether the writable file was rewritten.
PROTECTED_TARGETS = f"""
mesh = k.load_gmsh(mesh_file({TWO_TETS!r}))
solution = k.assemble_maxwell(mesh, k.MaxwellParams(), k.BC()).b

def entries(folder):
    listing = []
    for name in sorted(os.listdir(os.path.join(tmp, folder))):
        entry = os.path.join(tmp, folder, name)
        kind = os.readlink(entry) if os.path.islink(entry) else oct(os.stat(entry).st_mode & 0o777)
        with open(entry) as f:
            listing.append([name, kind, f.read()])
    return listing

def outcome(target):
    try:
        write(os.path.join(tmp, target))
    except BaseException as error:
        return [type(error).__name__, str(error)]
    return ["returned"]

for folder in ("read_only", "locked", "open"):
    os.mkdir(os.path.join(tmp, folder))
for target, mode in (("read_only/result", 0o444), ("locked/result", 0o644), ("open/result", 0o644)):
    os.chmod(kept(target), mode)
os.symlink("result", os.path.join(tmp, "read_only", "link"))
os.chmod(os.path.join(tmp, "locked"), 0o555)
targets = ("read_only/result", "read_only/link", "locked/result", "locked/new", "open/result")
outcomes = {{target: outcome(target) for target in targets}}
after = {{folder: entries(folder) for folder in ("read_only", "locked")}}
os.chmod(os.path.join(tmp, "locked"), 0o755)
print(json.dumps([outcomes, after, entries("open")[0][2] != "earlier result\\n"]))
"""


def write_protected_targets(call, tmp_path, override_rights):
    code = PRELUDE + f"def write(target):\n    {call}\n" + PROTECTED_TARGETS
    stdout, _ = run_case(code, tmp_path, override_rights)
    return json.loads(stdout.splitlines()[-1])


@pytest.mark.parametrize("call, failure", WRITERS.values(), ids=WRITERS.keys())
def test_writers_keep_files_the_caller_may_not_write(call, failure, tmp_path):
    outcomes, after, rewritten = write_protected_targets(call, tmp_path, override_rights=False)

    def refused(target, reason=""):
        return ["RuntimeError", f"{failure}{tmp_path}/{target}{reason}"]

    assert outcomes == {
        "read_only/result": refused("read_only/result", " (Permission denied)"),
        "read_only/link": refused("read_only/link", " (Permission denied)"),
        "locked/result": refused("locked/result", " (cannot create a temporary file in its folder)"),
        "locked/new": refused("locked/new", " (Permission denied)"),
        "open/result": ["returned"],
    }
    earlier = "earlier result\n"
    assert after == {
        "read_only": [["link", "result", earlier], ["result", "0o444", earlier]],
        "locked": [["result", "0o644", earlier]],
    }
    assert rewritten


# Each writer's call on /dev/full: every write(2) to it fails with ENOSPC.
FULL_DISK = f"""
import stat
mesh = k.load_gmsh(mesh_file({TWO_TETS!r}))
solution = k.assemble_maxwell(mesh, k.MaxwellParams(), k.BC()).b
target = "/dev/full"
"""


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="needs /dev/full")
@pytest.mark.parametrize("call, failure", WRITERS.values(), ids=WRITERS.keys())
def test_writers_report_a_full_disk(call, failure, tmp_path):
    code = PRELUDE + FULL_DISK + RUN.format(call=call, after="stat.S_ISCHR(os.stat(target).st_mode)")
    stdout, stderr = run_case(code, tmp_path)
    outcome, after = json.loads(stdout.splitlines()[-1])
    assert outcome == ["RuntimeError", f"{failure}/dev/full (No space left on device)"]
    assert after == "True"  # still the device
    assert stderr == ""


@pytest.mark.skipif(os.geteuid() != 0, reason="needs root")
@pytest.mark.parametrize("call", [call for call, _ in WRITERS.values()], ids=WRITERS.keys())
def test_root_writes_every_file(call, tmp_path):
    outcomes, after, rewritten = write_protected_targets(call, tmp_path, override_rights=True)
    assert outcomes == dict.fromkeys(outcomes, ["returned"])
    # each file rewritten, keeping its permission bits
    assert [(name, kind) for name, kind, _ in after["read_only"]] == [("link", "result"), ("result", "0o444")]
    assert [name for name, _, _ in after["locked"]] == ["new", "result"]
    assert after["locked"][1][1] == "0o644"
    assert rewritten and "earlier result\n" not in {text for folder in after.values() for _, _, text in folder}


# Every class of the module and of its submodule, each object made without
# __init__ and then used: through a property, or a method for the two
# classes that have none.
EVERY_CLASS = """
import json
import pykorvane as k
from pykorvane import materials
USES = {"VecC": len, "DispersiveMaterial": lambda obj: obj.eval_eps(1.0)}
outcomes = {}
for module in (k, materials):
    for name, cls in vars(module).items():
        if not isinstance(cls, type):
            continue
        obj = cls.__new__(cls)
        prop = next(n for n, v in vars(cls).items() if isinstance(v, property) and n != "__doc__") \\
            if name not in USES else None
        try:
            USES[name](obj) if prop is None else getattr(obj, prop)
        except BaseException as error:
            outcomes[f"{module.__name__}.{name}"] = [type(error).__name__, str(error)]
        else:
            outcomes[f"{module.__name__}.{name}"] = ["returned", ""]
print(json.dumps(outcomes))
"""


def test_every_class_refuses_objects_never_initialised(tmp_path):
    stdout, _ = run_case(EVERY_CLASS, tmp_path)
    outcomes = json.loads(stdout)
    assert {"pykorvane.Mesh", "pykorvane.ElemType", "pykorvane.materials.DispersiveMaterial"} <= outcomes.keys()
    assert outcomes == {name: ["TypeError", NOT_INITIALISED.format(name)] for name in outcomes}
