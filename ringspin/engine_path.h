// Which instruction set the torus engine's inner loops use. The best one the
// CPU offers is chosen at start; tests and benchmarks force each in turn, and
// every path draws the same bits.
#pragma once

enum class engine_path {
    scalar,  // plain loops, any machine
    sse2,    // 128-bit vectors, every x86-64
    avx2,    // 256-bit vectors
    avx512,  // masked 512-bit stores (AVX-512 BW and VL, BMI2), chosen when the CPU has them
};

constexpr engine_path kEnginePaths[] = {engine_path::scalar, engine_path::sse2,
                                        engine_path::avx2, engine_path::avx512};

const char* engine_path_name(engine_path path);
bool engine_path_available(engine_path path);
engine_path best_engine_path();

// Returns false, and changes nothing, for a path this CPU lacks.
bool set_engine_path(engine_path path);
engine_path current_engine_path();
