"""Meshes a Gmsh .geo file in 3-D (or 2-D with --dim 2) and writes Gmsh v2 ASCII beside it."""
import argparse
import pathlib

import gmsh


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("geo", type=pathlib.Path)
    parser.add_argument("--dim", type=int, default=3)
    args = parser.parse_args()
    gmsh.initialize()
    try:
        gmsh.option.setNumber("General.Terminal", 0)
        gmsh.open(str(args.geo))
        gmsh.model.mesh.generate(args.dim)
        gmsh.option.setNumber("Mesh.MshFileVersion", 2.2)
        gmsh.option.setNumber("Mesh.Binary", 0)
        gmsh.write(str(args.geo.with_suffix(".msh")))
    finally:
        gmsh.finalize()


if __name__ == "__main__":
    main()
