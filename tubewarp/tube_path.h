// Which implementation of the ray casting and the texturing runs: the
// portable scalar one, SSE2 (every x86-64), AVX2 or AVX-512, chosen from the CPU's
// features on first use. All give the same bits; tests force each in turn.
#pragma once

enum class tube_path { scalar, sse2, avx2, avx512 };

constexpr tube_path kTubePaths[] = {tube_path::scalar, tube_path::sse2, tube_path::avx2,
                                    tube_path::avx512};

bool tube_path_supported(tube_path p);
tube_path best_tube_path();
// Returns false, changing nothing, when this CPU cannot run p.
bool use_tube_path(tube_path p);
tube_path current_tube_path();
const char* tube_path_name(tube_path p);
