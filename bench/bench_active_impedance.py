"""Active impedance of a 256-element array over 91 x 361 scan angles:
pykorvane.active_impedance_scan against NumPy evaluating the same formulas,
once looping over the angles (S @ a per angle) and once as one batched product
over all angles. NumPy runs on one BLAS thread, as the module does.
Run through bench/run_active_impedance.sh.
"""
import os

os.environ["OPENBLAS_NUM_THREADS"] = "1"  # before NumPy loads its BLAS

import argparse
import resource

import numpy as np

import pykorvane as k
from bench_support import best_time

FREQUENCY = 10e9
Z0 = 50.0


def planar_array(side, spacing):
    """side x side elements in the z = 0 plane, spacing in m."""
    x, y = np.meshgrid(np.arange(side) * spacing, np.arange(side) * spacing, indexing="ij")
    return np.column_stack([x.ravel(), y.ravel(), np.zeros(side * side)])


def array_s_matrix(positions, k0):
    """A passive S-matrix with free-space-like coupling exp(-j k0 d) / (k0 d)
    between elements and a mismatch of 0.2 on the diagonal."""
    d = np.linalg.norm(positions[:, None, :] - positions[None, :, :], axis=-1)
    np.fill_diagonal(d, 1.0)
    S = 0.5 * np.exp(-1j * k0 * d) / (k0 * d)
    np.fill_diagonal(S, 0.2 * np.exp(0.3j))
    return S * (0.95 / max(1.0, np.linalg.svd(S, compute_uv=False)[0]))


def active_quantities(a, b, z0):
    """Γ, Z and scan loss (dB) of incident waves a and reflected waves b = S a,
    ports on the last axis, with the clamps of the library."""
    driven = np.abs(a) >= 1e-20
    gamma = np.where(driven, b / np.where(driven, a, 1.0), 0.0)
    one_minus = 1.0 - gamma
    is_open = np.abs(one_minus) < 1e-12
    Z = np.where(is_open, 1e12, z0 * (1.0 + gamma) / np.where(is_open, 1.0, one_minus))
    power = a.real**2 + a.imag**2
    p_inc = power.sum(axis=-1)
    p_refl = (power * (gamma.real**2 + gamma.imag**2)).sum(axis=-1)
    lit = p_inc > 1e-20
    ratio = p_refl / np.where(lit, p_inc, 1.0)
    loss = np.where(lit, -10.0 * np.log10(np.maximum(1.0 - ratio, 1e-20)), 0.0)
    return gamma, Z, loss


def directions(thetas, phis):
    """Unit vectors towards every (theta, phi), theta-major, shape (angles, 3)."""
    t, p = np.meshgrid(thetas, phis, indexing="ij")
    t, p = t.ravel(), p.ravel()
    return np.column_stack([np.sin(t) * np.cos(p), np.sin(t) * np.sin(p), np.cos(t)])


def numpy_per_angle(S, positions, thetas, phis, k0):
    results = []
    for theta in thetas:
        for phi in phis:
            r = np.array([np.sin(theta) * np.cos(phi), np.sin(theta) * np.sin(phi), np.cos(theta)])
            a = np.exp(-1j * k0 * (positions @ r))
            gamma, Z, loss = active_quantities(a, S @ a, Z0)
            results.append((theta, phi, Z, gamma, float(loss)))
    return results


def numpy_batched(S, positions, thetas, phis, k0):
    A = np.exp(-1j * k0 * (directions(thetas, phis) @ positions.T))
    return active_quantities(A, A @ S.T, Z0)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--side", type=int, default=16, help="elements per side of the square array")
    parser.add_argument("--theta", type=int, default=91, help="theta steps over 0..90 degrees")
    parser.add_argument("--phi", type=int, default=361, help="phi steps over 0..360 degrees")
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()

    k0 = 2 * np.pi * FREQUENCY / 299792458.0
    positions = planar_array(args.side, np.pi / k0)  # half a wavelength apart
    S = array_s_matrix(positions, k0)
    coupling = k.compute_coupling(S, FREQUENCY, Z0)
    thetas = list(np.radians(np.linspace(0.0, 90.0, args.theta)))
    phis = list(np.radians(np.linspace(0.0, 360.0, args.phi)))
    position_list = list(positions)
    n, angles = len(positions), args.theta * args.phi
    print(f"{n} elements, {args.theta} x {args.phi} = {angles} scan angles, one BLAS thread")

    ours, results = best_time(lambda: k.active_impedance_scan(coupling, position_list, thetas, phis, k0),
                              args.repeats)
    gamma = np.array([r.Gamma_active.to_numpy() for r in results])
    Z = np.array([r.Z_active.to_numpy() for r in results])
    loss = np.array([r.scan_loss_db for r in results])
    del results
    looped, reference = best_time(lambda: numpy_per_angle(S, positions, thetas, phis, k0), max(1, args.repeats - 1))
    loop_gamma = np.array([entry[3] for entry in reference])
    del reference
    batched, (batch_gamma, batch_Z, batch_loss) = best_time(lambda: numpy_batched(S, positions, thetas, phis, k0),
                                                            args.repeats)

    print(f"pykorvane.active_impedance_scan {ours:7.3f} s")
    print(f"NumPy, S @ a per angle          {looped:7.3f} s   ratio {looped / ours:5.2f}x (goal >= 3)")
    print(f"NumPy, one batched product      {batched:7.3f} s   ratio {batched / ours:5.2f}x (goal >= 1)")
    print(f"max |dGamma| vs per angle {np.abs(gamma - loop_gamma).max():.2e}, vs batched "
          f"{np.abs(gamma - batch_gamma).max():.2e}; max |dZ|/|Z| {np.abs((Z - batch_Z) / batch_Z).max():.2e}; "
          f"max |d scan loss| {np.abs(loss - batch_loss).max():.2e} dB")
    print(f"results hold {2 * 16 * n * angles / 2**20:.0f} MiB of vectors; "
          f"peak resident {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 2**10:.0f} MiB")


if __name__ == "__main__":
    main()
