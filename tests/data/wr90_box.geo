// Short WR-90 section (metres), coarse, for the 3-D edge eigenproblem.
// Physical tags: 1 air volume, 2 port face z = 0, 3 port face z = L,
// 4 side walls.
SetFactory("OpenCASCADE");
a = 22.86e-3;
b = 10.16e-3;
L = 8e-3;
h = 4e-3;
Box(1) = {0, 0, 0, a, b, L};
Mesh.CharacteristicLengthMax = h;
Physical Volume(1) = {1};
Physical Surface(2) = {5};
Physical Surface(3) = {6};
Physical Surface(4) = {1, 2, 3, 4};
