"""Far-field transformation against a vectorised NumPy evaluation.

A z-directed Hertzian dipole's exact fields sampled on a sphere of radius two
wavelengths (400 x 250 midpoint samples, 100,000 in all) are transformed to
the 181 x 361 grid of one-degree steps with stratton_chu_3d (the list
conversion of the call included). The peer evaluates the same formula,
F = (j k0 / 4π) Σ a exp(+j k0 r̂·r) [r̂ × (E × n) + η r̂ × (r̂ × (n × H))],
with NumPy over chunks of directions, one BLAS thread, in two forms (the
phase factor from np.exp of a complex argument, and from np.cos and np.sin
with real matrix products) and the faster form counts. The peer's cost is
linear in the directions; it is timed on every --numpy-stride-th theta row
and scaled to the whole grid (--numpy-stride 1 times all of it).

Run through bench/run_far_field.sh.
"""
import argparse
import os
import time

# Single-threaded peers, as korvane is.
for name in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(name, "1")

import numpy as np  # noqa: E402

import pykorvane as kv  # noqa: E402

ETA = 376.730313668
K0 = 2 * np.pi  # one-metre wavelength


def dipole_samples(count_theta, count_phi, radius):
    """Positions, normals, E, H and areas of the dipole's fields on the sphere."""
    theta = (np.arange(count_theta) + 0.5) * np.pi / count_theta
    phi = (np.arange(count_phi) + 0.5) * 2 * np.pi / count_phi
    T, P = (a.ravel() for a in np.meshgrid(theta, phi, indexing="ij"))
    n = np.column_stack([np.sin(T) * np.cos(P), np.sin(T) * np.sin(P), np.cos(T)])
    area = radius ** 2 * np.sin(T) * (np.pi / count_theta) * (2 * np.pi / count_phi)
    wave = np.exp(-1j * K0 * radius)
    z = np.array([0.0, 0.0, 1.0])
    cos = n @ z
    e_r = ETA / (2 * np.pi * radius ** 2) * (1 + 1 / (1j * K0 * radius)) * wave
    e_theta = 1j * ETA * K0 / (4 * np.pi * radius) * (1 + 1 / (1j * K0 * radius) - 1 / (K0 * radius) ** 2) * wave
    h_phi = 1j * K0 / (4 * np.pi * radius) * (1 + 1 / (1j * K0 * radius)) * wave
    E = e_r * cos[:, None] * n + e_theta * (cos[:, None] * n - z)
    H = h_phi * np.cross(z, n)
    return radius * n, n, E, H, area


def numpy_far_field(r, n, E, H, area, theta, phi, form, chunk=32):
    """(e_theta, e_phi) at the directions (theta[k], phi[k])."""
    M = area[:, None] * np.cross(E, n)
    J = area[:, None] * np.cross(n, H)
    currents = np.hstack([M, J])
    real_currents = np.hstack([currents.real, currents.imag])
    e_theta = np.empty(len(theta), complex)
    e_phi = np.empty(len(theta), complex)
    for first in range(0, len(theta), chunk):
        t, p = theta[first:first + chunk], phi[first:first + chunk]
        u = np.column_stack([np.sin(t) * np.cos(p), np.sin(t) * np.sin(p), np.cos(t)])
        psi = K0 * (u @ r.T)
        if form == "exp":
            sums = np.exp(1j * psi) @ currents
        else:
            c, s = np.cos(psi) @ real_currents, np.sin(psi) @ real_currents
            sums = (c[:, :6] - s[:, 6:]) + 1j * (c[:, 6:] + s[:, :6])
        L, N = sums[:, :3], sums[:, 3:]
        F = 1j * K0 / (4 * np.pi) * (np.cross(u, L) + ETA * np.cross(u, np.cross(u, N)))
        theta_hat = np.column_stack([np.cos(t) * np.cos(p), np.cos(t) * np.sin(p), -np.sin(t)])
        phi_hat = np.column_stack([-np.sin(p), np.cos(p), np.zeros_like(p)])
        e_theta[first:first + chunk] = (theta_hat * F).sum(1)
        e_phi[first:first + chunk] = (phi_hat * F).sum(1)
    return e_theta, e_phi


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--numpy-stride", type=int, default=10, help="time NumPy on every k-th theta row")
    args = parser.parse_args()

    r, n, E, H, area = dipole_samples(250, 400, 2.0)
    theta = np.radians(np.arange(181.0))
    phi = np.radians(np.arange(361.0))
    lists = [list(r), list(n), list(E), list(H), list(area)]
    start = time.perf_counter()
    pattern = kv.stratton_chu_3d(*lists, list(theta), list(phi), K0)
    ours_s = time.perf_counter() - start
    directions = len(theta) * len(phi)

    rows = np.arange(0, len(theta), args.numpy_stride)
    T, P = np.meshgrid(theta[rows], phi, indexing="ij")
    peer, difference = {}, 0.0
    for form in ("exp", "cos-sin"):
        start = time.perf_counter()
        e_theta, e_phi = numpy_far_field(r, n, E, H, area, T.ravel(), P.ravel(), form)
        peer[form] = (time.perf_counter() - start) * directions / T.size
        for ours, theirs in ((pattern.E_theta, e_theta), (pattern.E_phi, e_phi)):
            difference = max(difference, abs(ours[rows].ravel() - theirs).max() / abs(pattern.E_theta).max())
    best_form = min(peer, key=peer.get)

    print("samples: %d, directions: %d x %d = %d" % (len(r), len(theta), len(phi), directions))
    print("stratton_chu_3d:                %8.2f s  (%.2f ns per direction and sample)"
          % (ours_s, ours_s / (directions * len(r)) * 1e9))
    for form, seconds in peer.items():
        print("NumPy, phase by %-8s        %8.2f s  (timed on %d of %d theta rows, scaled)"
              % (form + ":", seconds, len(rows), len(theta)))
    print("  largest difference to NumPy: %.1e of the peak field" % difference)
    print("  directivity %.4f (dipole: 1.5)" % kv.compute_directivity(pattern))
    print("  far-field speed-up vs NumPy (%s): %.2fx (goal >= 3x)" % (best_form, peer[best_form] / ours_s))


if __name__ == "__main__":
    main()
