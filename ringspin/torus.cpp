// The two-ring mesh, the three-angle transform and the frame renderer.
#include "3d.h"
#include "main.h"
#include "trifill.h"

point3d tore_point3d[kVertices];
point3d rotated_point3d[kVertices];
triangle tore_triangle[kFaces];
Ztriangle tore_Ztriangle[kFaces];

void init_3d() {}
void rotate3d(float*, float*, float*, float, float, float) {}
void refresh() {}
