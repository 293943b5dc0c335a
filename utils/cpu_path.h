// Which instruction set the engines' inner loops use: the best one the CPU
// offers is chosen at start; tests and benchmarks force each in turn with
// set_cpu_path, and every path draws the same bits. Builds for other
// processors than x86 (the web build among them) have the plain path alone.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define RT_X86_PATHS 1
// What the vector paths are compiled for; the CPU is checked for all of it.
#define RT_TARGET_AVX2 __attribute__((target("avx2")))
#define RT_TARGET_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512dq,avx512vl,bmi2")))
// A helper inlined into AVX2 code (a lambda cannot take the target).
#define RT_AVX2_INLINE RT_TARGET_AVX2 __attribute__((always_inline)) inline
#endif

enum class cpu_path {
    scalar,  // plain loops, any machine
    sse2,    // 128-bit vectors, every x86-64
    avx2,    // 256-bit vectors
    avx512,  // 512-bit vectors and masked stores (AVX-512 F, BW, DQ and VL, BMI2)
};

constexpr cpu_path kCpuPaths[] = {cpu_path::scalar, cpu_path::sse2, cpu_path::avx2, cpu_path::avx512};

const char* cpu_path_name(cpu_path path);
bool cpu_path_available(cpu_path path);
cpu_path best_cpu_path();

// Returns false, and changes nothing, for a path this CPU lacks.
bool set_cpu_path(cpu_path path);
cpu_path current_cpu_path();

// Whether code compiled for AVX2 is to run: on the AVX2 path, and on the
// AVX-512 one where it has no code of its own (its CPUs have AVX2).
inline bool avx2_or_wider()
{
    return current_cpu_path() == cpu_path::avx2 || current_cpu_path() == cpu_path::avx512;
}

// The path as a type, for code compiled once per path.
template <cpu_path P>
struct path_tag {
    static constexpr cpu_path value = P;
};

namespace cpu_path_detail {
// One instance per path, each compiled for its instruction set; body is
// inlined into it (it must be always_inline) and so takes that set too.
template <class Body>
void run_plain(Body& body)
{
    body(path_tag<cpu_path::scalar>{});
}
#if defined(__SSE2__)
template <class Body>
void run_sse2(Body& body)
{
    body(path_tag<cpu_path::sse2>{});
}
#endif
#if defined(RT_X86_PATHS)
template <class Body>
RT_TARGET_AVX2 void run_avx2(Body& body)
{
    body(path_tag<cpu_path::avx2>{});
}
template <class Body>
RT_TARGET_AVX512 void run_avx512(Body& body)
{
    body(path_tag<cpu_path::avx512>{});
}
#endif
}  // namespace cpu_path_detail

// Runs body(path_tag<P>{}) for the current path P, compiled for P's
// instructions. body is a generic lambda marked always_inline, so that what
// it inlines in turn is compiled for P as well.
template <class Body>
void on_cpu_path(Body&& body)
{
    switch (current_cpu_path()) {
#if defined(RT_X86_PATHS)
    case cpu_path::avx512:
        cpu_path_detail::run_avx512(body);
        return;
    case cpu_path::avx2:
        cpu_path_detail::run_avx2(body);
        return;
#endif
#if defined(__SSE2__)
    case cpu_path::sse2:
        cpu_path_detail::run_sse2(body);
        return;
#endif
    default:
        cpu_path_detail::run_plain(body);
        return;
    }
}
