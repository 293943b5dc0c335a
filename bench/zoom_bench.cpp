// What a scaled picture costs per frame: the copies that RINGTUBE_SCALE puts
// between a finished frame and the screen, at scales 1 to 8, against the
// floor of writing the same screen bytes with memset.
// ringspin: its 100 even lines widened (and cleared) from the 320 x 200
// buffer at 2 and 4 bytes a pixel. tubewarp: its 256 x 257 frame of 2-byte
// pixels widened whole, onto a 16-bit screen, and onto a 32-bit one (a
// 24-bit display) with the colours widened in the same pass.
#include "driver.h"
#include "zoom.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {
constexpr int kRingWidth = 320, kRingHeight = 200;
constexpr int kTubeSide = 256, kTubeLines = 257;
constexpr size_t kSlack = 64;  // SDL may pad surface lines

struct screen_block {
    size_t pitch;
    std::vector<uint8_t> bytes;
    screen_block(int w, int h, int bytes_per_pixel, int n)
        : pitch(size_t(w) * n * bytes_per_pixel + kSlack), bytes(pitch * h * n, 0)
    {
    }
};

void BM_RingspinEvenLines(benchmark::State& state)
{
    const int bytes = int(state.range(0)), n = int(state.range(1));
    const size_t line = size_t(kRingWidth) * bytes;
    std::vector<uint8_t> frame(line * kRingHeight, 0x5A);
    screen_block screen(kRingWidth, kRingHeight, bytes, n);
    for (auto _ : state) {
        copy_and_clear_even_lines(screen.bytes.data(), screen.pitch, frame.data(), line, n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (kRingHeight / 2) * line * n * n);
}

// The floor: the screen bytes of the even lines written with memset.
void BM_RingspinEvenLinesFloor(benchmark::State& state)
{
    const int bytes = int(state.range(0)), n = int(state.range(1));
    const size_t wide = size_t(kRingWidth) * bytes * n;
    screen_block screen(kRingWidth, kRingHeight, bytes, n);
    for (auto _ : state) {
        for (int y = 0; y < kRingHeight; y += 2)
            for (int k = 0; k < n; ++k)
                std::memset(screen.bytes.data() + (size_t(y) * n + k) * screen.pitch, y, wide);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (kRingHeight / 2) * wide * n);
}

// The screen's pixels of 2 bytes (the frame's own) or 4 (a 24-bit display),
// stored past the cache for frames larger than a cache only (0), through the
// cache (1) or past it (2, what the demos do).
void BM_TubewarpFrame(benchmark::State& state)
{
    const int bytes = int(state.range(0)), n = int(state.range(1));
    constexpr zoom_store kStores[] = {zoom_store::by_size, zoom_store::cached, zoom_store::streamed};
    const zoom_store how = kStores[state.range(2)];
    const size_t line = size_t(kTubeSide) * 2;
    std::vector<uint8_t> frame(line * kTubeLines, 0x5A);
    screen_block screen(kTubeSide, kTubeLines, bytes, n);
    for (auto _ : state) {
        if (bytes == 2)
            zoom_frame(screen.bytes.data(), screen.pitch, frame.data(), line, kTubeSide, kTubeLines, 2, n, how);
        else
            zoom_frame_565(screen.bytes.data(), screen.pitch, frame.data(), line, kTubeSide, kTubeLines, n,
                           {16, 8, 0}, how);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kTubeLines * kTubeSide * bytes * n * n);
}

void BM_TubewarpFrameFloor(benchmark::State& state)
{
    const int bytes = int(state.range(0)), n = int(state.range(1));
    const size_t wide = size_t(kTubeSide) * bytes * n;
    screen_block screen(kTubeSide, kTubeLines, bytes, n);
    for (auto _ : state) {
        for (int y = 0; y < kTubeLines * n; ++y)
            std::memset(screen.bytes.data() + size_t(y) * screen.pitch, y, wide);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kTubeLines * n * wide);
}
}  // namespace

BENCHMARK(BM_RingspinEvenLines)->ArgsProduct({{2, 4}, {1, 2, 3, 4, 8}})->ArgNames({"bytes", "n"});
BENCHMARK(BM_RingspinEvenLinesFloor)->ArgsProduct({{2, 4}, {1, 2, 3, 4, 8}})->ArgNames({"bytes", "n"});
BENCHMARK(BM_TubewarpFrame)->ArgsProduct({{2, 4}, {2, 4, 8}, {0, 1, 2}})->ArgNames({"bytes", "n", "store"});
BENCHMARK(BM_TubewarpFrameFloor)->ArgsProduct({{2, 4}, {2, 4, 8}})->ArgNames({"bytes", "n"});

BENCHMARK_MAIN();
