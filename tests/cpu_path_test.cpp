// The choice of the engines' vector code: the widest path the CPU has at
// start, the plain path always there, and a path the CPU lacks refused
// without changing the current one.
#include "cpu_path.h"

#include <gtest/gtest.h>

namespace {

TEST(CpuPath, StartsOnTheWidestPathTheCpuHas)
{
    const cpu_path best = best_cpu_path();
    EXPECT_EQ(current_cpu_path(), best);
    EXPECT_TRUE(cpu_path_available(cpu_path::scalar));
    EXPECT_TRUE(cpu_path_available(best));
    for (const cpu_path p : kCpuPaths) {
        if (static_cast<int>(p) > static_cast<int>(best)) {
            EXPECT_FALSE(cpu_path_available(p)) << cpu_path_name(p);
        }
    }
}

TEST(CpuPath, ForcesOnlyThePathsTheCpuHas)
{
    const cpu_path before = current_cpu_path();
    for (const cpu_path p : kCpuPaths) {
        const cpu_path was = current_cpu_path();
        const bool available = cpu_path_available(p);
        EXPECT_EQ(set_cpu_path(p), available) << cpu_path_name(p);
        EXPECT_EQ(current_cpu_path(), available ? p : was) << cpu_path_name(p);
    }
    set_cpu_path(before);
}

}  // namespace
