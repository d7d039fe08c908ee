import pytest

import pykorvane as k


def test_options_defaults():
    options = k.SolveOptions()
    assert (options.use_bicgstab, options.tolerance, options.max_iterations, options.verbose) == (True, 1e-10, 10000, False)


@pytest.mark.parametrize(
    "name, value, stored",
    [("tolerance", 1, 1.0), ("max_iterations", -1, -1), ("use_bicgstab", 0, False), ("verbose", None, False)],
)
def test_options_convert_on_write(name, value, stored):
    options = k.SolveOptions()
    setattr(options, name, value)
    assert getattr(options, name) == stored and type(getattr(options, name)) is type(stored)


@pytest.mark.parametrize(
    "name, value", [("max_iterations", 2**31), ("max_iterations", 2.0), ("tolerance", "1e-3"), ("verbose", "yes")]
)
def test_options_reject_without_change(name, value):
    options = k.SolveOptions()
    before = getattr(options, name)
    with pytest.raises(TypeError):
        setattr(options, name, value)
    assert getattr(options, name) == before
