// WR-90 straight guide, 60 mm long, in metres: the example's guide at twice
// its length, meshed as it is (elements of 3 mm).
// Physical tags: 1 air volume, 2 port face at z = 0, 3 port face at z = L,
// 4 PEC walls.
SetFactory("OpenCASCADE");
a = 22.86e-3;
b = 10.16e-3;
L = 60e-3;
h = 3e-3;
Box(1) = {0, 0, 0, a, b, L};
Mesh.CharacteristicLengthMax = h;
Mesh.MshFileVersion = 2.2;
Physical Volume(1) = {1};
Physical Surface(2) = {5};
Physical Surface(3) = {6};
Physical Surface(4) = {1, 2, 3, 4};
