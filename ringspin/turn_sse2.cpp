// The turn and project stage with SSE2, four vertices a step (see
// turn_lanes.h): every x86-64 has it, and WebAssembly runs
// it on its own SIMD.
#if defined(__SSE2__)
#include "turn_lanes.h"
#include "vector_sse2.h"

void torus::turn_sse2(const mesh_tables& mesh, turn_angles angles, point3d* points, turned_mesh& out)
{
    turning::turn_rows<sse2_ops>(mesh, angles, points, out);
}
#endif  // __SSE2__
