// Whether a benchmark run failed or was skipped, whichever Google Benchmark
// Debian ships: 1.7 (Debian 12) says so in error_occurred, 1.8 (Debian 13)
// in skipped.
#pragma once

#include <benchmark/benchmark.h>

namespace run_failed_detail {
template <class Run>
auto failed(const Run& r, int) -> decltype(r.error_occurred, bool())
{
    return r.error_occurred;
}

template <class Run>
auto failed(const Run& r, long) -> decltype(r.skipped, bool())
{
    return static_cast<int>(r.skipped) != 0;
}
}  // namespace run_failed_detail

inline bool run_failed(const benchmark::BenchmarkReporter::Run& r)
{
    return run_failed_detail::failed(r, 0);
}
