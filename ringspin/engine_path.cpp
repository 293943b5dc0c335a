// The torus engine's choice of vector code: what the CPU offers, and which
// path the filler and the sort run now.
#include "engine_path.h"

namespace {
engine_path active = best_engine_path();
}

const char* engine_path_name(engine_path path)
{
    switch (path) {
    case engine_path::scalar:
        return "scalar";
    case engine_path::sse2:
        return "sse2";
    case engine_path::avx2:
        return "avx2";
    case engine_path::avx512:
        return "avx512";
    }
    return "unknown";
}

bool engine_path_available(engine_path path)
{
    switch (path) {
    case engine_path::scalar:
        return true;
    case engine_path::sse2:
#if defined(__SSE2__)
        return true;
#else
        return false;
#endif
    case engine_path::avx2:
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        // Also asked from a static initialiser, before the CPU data may be set.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    case engine_path::avx512:
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
               __builtin_cpu_supports("bmi2");
#else
        return false;
#endif
    }
    return false;
}

engine_path best_engine_path()
{
    if (engine_path_available(engine_path::avx512))
        return engine_path::avx512;
    if (engine_path_available(engine_path::avx2))
        return engine_path::avx2;
    if (engine_path_available(engine_path::sse2))
        return engine_path::sse2;
    return engine_path::scalar;
}

bool set_engine_path(engine_path path)
{
    if (!engine_path_available(path))
        return false;
    active = path;
    return true;
}

engine_path current_engine_path()
{
    return active;
}
