// Centred H-plane step from WR-90 to a guide 19.05 mm wide (the broad side of
// WR-75) of the same height, 20 mm of each, in metres; elements of 1.5 mm.
// Physical tags: 1 air volume, 2 port face of the WR-90 section at z = 0,
// 3 port face of the narrow section at z = 2 L, 4 PEC walls (the step's
// flanges included).
SetFactory("OpenCASCADE");
a1 = 22.86e-3;
a2 = 19.05e-3;
b = 10.16e-3;
L = 20e-3;
c = (a1 - a2) / 2;
h = 1.5e-3;
e = 1e-6;
Box(1) = {0, 0, 0, a1, b, L};
Box(2) = {c, 0, L, a2, b, L};
BooleanFragments{ Volume{1, 2}; Delete; }{}
Mesh.CharacteristicLengthMax = h;
Mesh.MshFileVersion = 2.2;
Physical Volume(1) = {1, 2};
ports[] = Surface In BoundingBox{-e, -e, -e, a1 + e, b + e, e};
ports[] += Surface In BoundingBox{-e, -e, 2 * L - e, a1 + e, b + e, 2 * L + e};
Physical Surface(2) = {ports[0]};
Physical Surface(3) = {ports[1]};
all[] = Abs(CombinedBoundary{ Volume{1, 2}; });
Physical Surface(4) = {all[]};
Physical Surface(4) -= {ports[]};
