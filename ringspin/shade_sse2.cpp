// The shade stage with SSE2, four faces at a time (see shade_lanes.h):
// every x86-64 has it, and WebAssembly runs it on its own SIMD.
#if defined(__SSE2__)
#include "vector_sse2.h"
#include "shade_lanes.h"

void torus::shade_sse2(const mesh_tables& mesh, const point3d* points, const turned_mesh& turned, shaded_faces& out)
{
    shading::shade_rows<sse2_ops>(mesh, points, turned, out);
}
#endif  // __SSE2__
