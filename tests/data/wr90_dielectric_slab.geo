// WR-90 guide, 20 mm long, in metres, with a 10 mm dielectric slab that fills
// the cross-section between 5 mm air sections; elements of 1.5 mm.
// Physical tags: 1 air volumes, 5 slab volume, 2 port face at z = 0, 3 port
// face at z = L1 + d + L2, 4 PEC walls.
SetFactory("OpenCASCADE");
a = 22.86e-3;
b = 10.16e-3;
L1 = 5e-3;
d = 10e-3;
L2 = 5e-3;
L = L1 + d + L2;
h = 1.5e-3;
e = 1e-6;
Box(1) = {0, 0, 0, a, b, L1};
Box(2) = {0, 0, L1, a, b, d};
Box(3) = {0, 0, L1 + d, a, b, L2};
BooleanFragments{ Volume{1, 2, 3}; Delete; }{}
Mesh.CharacteristicLengthMax = h;
Mesh.MshFileVersion = 2.2;
Physical Volume(1) = {1, 3};
Physical Volume(5) = {2};
Physical Surface(2) = Surface In BoundingBox{-e, -e, -e, a + e, b + e, e};
Physical Surface(3) = Surface In BoundingBox{-e, -e, L - e, a + e, b + e, L + e};
walls[] = Surface In BoundingBox{-e, -e, -e, a + e, e, L + e};
walls[] += Surface In BoundingBox{-e, b - e, -e, a + e, b + e, L + e};
walls[] += Surface In BoundingBox{-e, -e, -e, e, b + e, L + e};
walls[] += Surface In BoundingBox{a - e, -e, -e, a + e, b + e, L + e};
Physical Surface(4) = {walls[]};
