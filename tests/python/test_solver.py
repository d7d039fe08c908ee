import gc

import pytest

import pykorvane as kv
from conftest import TWO_TETS, stderr_of, unit_tet_mesh


def test_options_defaults():
    options = kv.SolveOptions()
    assert (options.use_bicgstab, options.tolerance, options.max_iterations, options.verbose) == (True, 1e-10, 10000, False)


@pytest.mark.parametrize(
    "name, value, stored",
    [("tolerance", 1, 1.0), ("max_iterations", -1, -1), ("use_bicgstab", 0, False), ("verbose", None, False)],
)
def test_options_convert_on_write(name, value, stored):
    options = kv.SolveOptions()
    setattr(options, name, value)
    assert getattr(options, name) == stored and type(getattr(options, name)) is type(stored)


@pytest.mark.parametrize(
    "name, value", [("max_iterations", 2**31), ("max_iterations", 2.0), ("tolerance", "1e-3"), ("verbose", "yes")]
)
def test_options_reject_without_change(name, value):
    options = kv.SolveOptions()
    before = getattr(options, name)
    with pytest.raises(TypeError):
        setattr(options, name, value)
    assert getattr(options, name) == before


@pytest.fixture
def system(write_mesh):
    mesh = kv.load_gmsh(write_mesh(TWO_TETS))
    return kv.assemble_scalar_helmholtz(mesh, kv.ScalarHelmholtzParams(), kv.BC())


@pytest.mark.parametrize("use_bicgstab, method", [(True, "BiCGSTAB"), (False, "CG")])
def test_zero_right_hand_side(system, use_bicgstab, method):
    options = kv.SolveOptions()
    options.use_bicgstab = use_bicgstab
    result = kv.solve_linear(system.A, system.b, options)
    assert (result.method, result.converged, result.iters, result.residual, result.error_message) == (
        method, True, 0, 0.0, "")
    assert len(result.x) == 5 and not result.x.to_numpy().any()


def test_default_options_solve_quietly(system):
    result, written = stderr_of(kv.solve_linear, system.A, system.b)
    assert written == "" and result.method == "BiCGSTAB" and result.converged


def test_verbose_lines(system):
    options = kv.SolveOptions()
    options.verbose = True
    _, written = stderr_of(kv.solve_linear, system.A, system.b, options=options)
    assert written == (
        "Solver: Starting BiCGSTAB solve (N=5, nnz=5, tol=1.00e-10, max_iter=10000)\n"
        "Solver: BiCGSTAB CONVERGED in 0 iterations, residual=0.000000e+00\n"
    )


def test_solution_view_keeps_the_result_alive(system):
    result = kv.solve_linear(system.A, system.b)
    x = result.x
    assert result.x is x
    del result
    gc.collect()
    assert len(x) == 5 and x[-1] == 0j


def test_result_is_read_only(system):
    result = kv.solve_linear(system.A, system.b)
    with pytest.raises(AttributeError):
        result.iters = 3
    assert result.iters == 0


@pytest.mark.parametrize("arguments", [("A", None), ("b", None), ("options", None), ("b", "A")])
def test_wrong_arguments_raise_type_error_quietly(system, arguments):
    name, replacement = arguments
    call = dict(A=system.A, b=system.b, options=kv.SolveOptions())
    call[name] = None if replacement is None else call[replacement]
    with pytest.raises(TypeError):
        kv.solve_linear(**call)


def test_sizes_that_do_not_match_raise(system, write_mesh):
    four_nodes = kv.load_gmsh(write_mesh(unit_tet_mesh()))
    other = kv.assemble_scalar_helmholtz(four_nodes, kv.ScalarHelmholtzParams(), kv.BC())
    with pytest.raises(RuntimeError, match="^Matrix and right-hand side sizes do not match$"):
        kv.solve_linear(system.A, other.b)
