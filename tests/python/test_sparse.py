"""SpMatC, VecC and the scalar assembly as Python sees them."""
import gc

import numpy as np
import pytest

import pykorvane as kv
from conftest import TWO_TET_RECORDS, five_node_mesh, unit_tet_mesh

# The two tetrahedra; the triangle tagged 2 holds nodes 1, 2, 3.
TAGGED_FACE = five_node_mesh(*TWO_TET_RECORDS, "2 2 2 2 1 2 3")

ONE_TET = unit_tet_mesh("4 2 1 1 1 2 3 4")


@pytest.fixture
def mesh(write_mesh):
    return kv.load_gmsh(write_mesh(TAGGED_FACE))


@pytest.fixture
def system(mesh):
    return kv.assemble_scalar_helmholtz(mesh, kv.ScalarHelmholtzParams(), kv.build_scalar_pec(mesh, 2))


def test_params_defaults_and_conversion():
    params = kv.ScalarHelmholtzParams()
    assert (params.k0, params.eps_r) == (0.0, 1.0)
    params.k0 = 2
    assert params.k0 == 2.0 and type(params.k0) is float


@pytest.mark.parametrize("pec_tag", [2, 99])
def test_scalar_system_is_the_identity(mesh, pec_tag):
    bc = kv.build_scalar_pec(mesh, pec_tag)
    system = kv.assemble_scalar_helmholtz(mesh=mesh, params=kv.ScalarHelmholtzParams(), bc=bc)
    assert system.A.shape == (5, 5) and system.A.nnz() == 5
    assert np.array_equal(system.A.to_dense(), np.eye(5))
    assert len(system.b) == 5 and not system.b.to_numpy().any()


def test_node_position_outside_the_mesh_raises(write_mesh):
    five = kv.load_gmsh(write_mesh(TAGGED_FACE.replace("1 2 3\n$End", "3 4 5\n$End")))
    bc = kv.build_scalar_pec(five, 2)
    assert sorted(bc.dirichlet_nodes) == [2, 3, 4]
    four = kv.load_gmsh(write_mesh(ONE_TET))
    with pytest.raises(IndexError, match="^Node position out of range: 4$"):
        kv.assemble_scalar_helmholtz(four, kv.ScalarHelmholtzParams(), bc)


@pytest.mark.parametrize("argument", ["mesh", "params", "bc"])
def test_assembly_rejects_none(mesh, argument):
    arguments = dict(mesh=mesh, params=kv.ScalarHelmholtzParams(), bc=kv.BC())
    arguments[argument] = None
    with pytest.raises(TypeError):
        kv.assemble_scalar_helmholtz(**arguments)


def test_dense_copy_matches_coefficients(system):
    dense = system.A.to_dense()
    assert dense.dtype == np.complex128 and dense.flags.c_contiguous and dense.flags.owndata
    assert all(system.A.coeff(i, j) == dense[i, j] for i in range(5) for j in range(5))
    dense[0, 0] = 7
    assert system.A.coeff(0, 0) == 1


@pytest.mark.parametrize("row", [-1, 5, 2**31 - 1])
def test_coeff_outside_the_rows_is_zero(system, row):
    assert system.A.coeff(row, 0) == 0j


@pytest.mark.parametrize("col", [-1, 5])
def test_coeff_outside_the_columns_raises(system, col):
    with pytest.raises(IndexError):
        system.A.coeff(0, col)


@pytest.mark.parametrize("arguments", [(0.0, 0), (0, 2**31), (0,)])
def test_coeff_rejects_other_arguments(system, arguments):
    with pytest.raises(TypeError):
        system.A.coeff(*arguments)


@pytest.mark.parametrize("index", [0, 4, -1, -5, np.int64(2)])
def test_vector_index_in_range(system, index):
    assert system.b[index] == 0j


@pytest.mark.parametrize("index", [5, -6])
def test_vector_index_out_of_range(system, index):
    with pytest.raises(IndexError) as error:
        system.b[index]
    assert str(error.value) == ""


@pytest.mark.parametrize("indices, size", [([0, 4], 2), ((0, 2), 2), ([], 0), (np.array([3, 3, 1]), 3)])
def test_vector_index_list(system, indices, size):
    picked = system.b[indices]
    assert picked.dtype == np.complex128 and picked.shape == (size,)


@pytest.mark.parametrize("indices", [[-1], [0, 5]])
def test_vector_index_list_does_not_wrap(system, indices):
    with pytest.raises(IndexError) as error:
        system.b[indices]
    assert str(error.value) == ""


@pytest.mark.parametrize("index", [slice(1, 3), 1.0, "0", 2**31])
def test_vector_rejects_other_indices(system, index):
    with pytest.raises(TypeError):
        system.b[index]


def test_vector_iterates_and_copies(system):
    assert list(system.b) == [0j] * 5
    copy = system.b.to_numpy()
    assert copy.shape == (5,) and copy.flags.owndata
    copy[:] = 3
    assert system.b[0] == 0j
    with pytest.raises(TypeError):
        system.b[0] = 1


def test_views_share_and_keep_the_owner_alive(mesh):
    system = kv.assemble_scalar_helmholtz(mesh, kv.ScalarHelmholtzParams(), kv.BC())
    matrix, vector = system.A, system.b
    assert system.A is matrix and system.b is vector
    del system
    gc.collect()
    assert matrix.shape == (5, 5) and matrix.coeff(4, 4) == 1 and len(vector) == 5


@pytest.mark.parametrize("name", ["A", "b"])
def test_system_members_are_read_only(system, name):
    with pytest.raises(AttributeError):
        setattr(system, name, getattr(system, name))
    with pytest.raises(AttributeError):
        system.A.shape = (1, 1)
