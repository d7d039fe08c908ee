// WR-90 cross-section (metres): broad side a along x, narrow side b along y.
// Physical line 1: the conducting walls; physical surface 2: the section.
a = 0.02286;
b = 0.01016;
lc = 0.001;

Point(1) = {0, 0, 0, lc};
Point(2) = {a, 0, 0, lc};
Point(3) = {a, b, 0, lc};
Point(4) = {0, b, 0, lc};
Line(1) = {1, 2};
Line(2) = {2, 3};
Line(3) = {3, 4};
Line(4) = {4, 1};
Curve Loop(1) = {1, 2, 3, 4};
Plane Surface(1) = {1};

Physical Line(1) = {1, 2, 3, 4};
Physical Surface(2) = {1};
