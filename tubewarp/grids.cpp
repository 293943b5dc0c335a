// The grids that the ray caster fills and the texturer reads, laid out in one
// block with a guard band before, between and after them. The bands cost 192
// bytes; they let a plain build see a vector path that writes past a grid,
// which would otherwise land on padding or on the next variable unnoticed.
#include "tube.h"

#include <cstddef>

namespace tube {
namespace {
struct guarded_grids {
    float before[kGuardFloats];
    float alpha[kGrid][kGrid];
    float between[kGuardFloats];
    float zede[kGrid][kGrid];
    float after[kGuardFloats];
};

// Each band touches its grids: no padding between them.
static_assert(offsetof(guarded_grids, between) == offsetof(guarded_grids, alpha) + sizeof(float) * kGrid * kGrid);
static_assert(offsetof(guarded_grids, after) == offsetof(guarded_grids, zede) + sizeof(float) * kGrid * kGrid);

alignas(64) guarded_grids grids;
}  // namespace

float (&alpha)[kGrid][kGrid] = grids.alpha;
float (&zede)[kGrid][kGrid] = grids.zede;

float* guard_band(int band)
{
    float* const bands[kGuardBands] = {grids.before, grids.between, grids.after};
    return bands[band];
}

}  // namespace tube
