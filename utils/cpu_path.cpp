// The engines' choice of vector code: what the CPU offers, and which path
// their inner loops run now.
#include "cpu_path.h"

namespace {
cpu_path active = best_cpu_path();
}  // namespace

const char* cpu_path_name(cpu_path path)
{
    switch (path) {
    case cpu_path::scalar:
        return "scalar";
    case cpu_path::sse2:
        return "sse2";
    case cpu_path::avx2:
        return "avx2";
    case cpu_path::avx512:
        return "avx512";
    }
    return "unknown";
}

bool cpu_path_available(cpu_path path)
{
    if (path == cpu_path::scalar)
        return true;
#if defined(__SSE2__) && !defined(RT_X86_PATHS)
    if (path == cpu_path::sse2)
        return true;  // WebAssembly's SIMD runs the SSE2 code (built with -msse2)
#endif
#if defined(RT_X86_PATHS)
    // Also asked from a static initialiser, before the CPU data may be set.
    __builtin_cpu_init();
    switch (path) {
    case cpu_path::scalar:
        return true;
    case cpu_path::sse2:
#if defined(__SSE2__)
        return true;
#else
        return false;  // the SSE2 code is compiled only where the compiler may use it
#endif
    case cpu_path::avx2:
        return __builtin_cpu_supports("avx2");
    case cpu_path::avx512:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("bmi2");
    }
#endif
    return false;
}

cpu_path best_cpu_path()
{
    cpu_path best = cpu_path::scalar;
    for (const cpu_path p : kCpuPaths)  // from the plainest to the widest
        if (cpu_path_available(p))
            best = p;
    return best;
}

bool set_cpu_path(cpu_path path)
{
    if (!cpu_path_available(path))
        return false;
    active = path;
    return true;
}

cpu_path current_cpu_path()
{
    return active;
}
