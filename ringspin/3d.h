// Geometry of the two-ring mesh: vertices, faces and the depth-keyed list of
// faces that the renderer orders every frame.
#pragma once

struct point3d {
    float x;  // one unit is one pixel on the screen
    float y;  // grows downwards on the screen
    float z;  // larger is nearer to the viewer
};

struct triangle {
    point3d* a;  // its z is the face's depth key
    point3d* b;
    point3d* c;  // corner order fixes the orientation
};

struct Ztriangle {
    ::triangle* triangle;  // qualified: the member shares the type's name
    float z;
};

constexpr int kRings = 2;
constexpr int kRingSteps = 14;  // cross-sections around a ring's main circle
constexpr int kTubeSteps = 12;  // vertices around one cross-section
constexpr int kVertices = kRings * kRingSteps * kTubeSteps;  // 336
constexpr int kFaces = 2 * kVertices;                         // 672

extern point3d tore_point3d[kVertices];
extern point3d rotated_point3d[kVertices];
extern triangle tore_triangle[kFaces];
extern Ztriangle tore_Ztriangle[kFaces];
