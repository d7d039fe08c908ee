"""WR-90 straight guide: loads the shipped Gmsh mesh and prints its size."""
import pathlib

import pykorvane

MESH = pathlib.Path(__file__).with_name("data") / "wr90_straight.msh"


def main():
    mesh = pykorvane.load_gmsh(str(MESH))
    print(f"mesh: {MESH.name}")
    print(f"nodes: {mesh.num_nodes()}")
    print(f"tetrahedra: {mesh.num_tets()}")
    print(f"triangles: {mesh.num_tris()}")
    print(f"edges: {mesh.num_edges()}")


if __name__ == "__main__":
    main()
