// Speed of the torus engine per frame at 16 and 32 bits: the whole frame as
// the driver runs it (refresh's work, then the even-line copy into a
// surface-sized block that clears each line for the next frame), each stage,
// the memory floor, and the plain path over the same frames (clear, draw,
// copy). A summary of the ratios is printed at the end.
#include "3d.h"
#include "cpu_batches.h"
#include "cpu_path.h"
#include "driver.h"
#include "run_failed.h"
#include "torus.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

using namespace torus;  // the engine this file is about

namespace {
using clock_type = std::chrono::steady_clock;
constexpr int kPixels = kBufferWidth * kBufferHeight;
constexpr int kFrameCycle = 1000;  // both engines run frames 1 to 1000 over and over
constexpr size_t kSurfacePitch = 1280 + 64;  // a surface line with some slack, as SDL may give

alignas(64) uint32_t frame[kPixels];
alignas(64) uint32_t reference_frame[kPixels];  // the plain path's own, when both run in turn
alignas(64) uint8_t surface[kSurfacePitch * kBufferHeight];
// What the floor writes when it runs between frames: memory of its own. The
// frame streams its lines out of the cache into the surface, and a floor
// copied there next would time the fetch of every line back from memory,
// not the floor that it times in a loop of its own.
alignas(64) uint32_t floor_frame[kPixels / 2];
alignas(64) uint32_t floor_surface[kPixels / 2];

size_t line_bytes(int bytes) { return size_t(kBufferWidth) * bytes; }

uint8_t* frame_bytes() { return reinterpret_cast<uint8_t*>(frame); }

// The engine on the current path and on the plain one, each with its turned
// vertices; the canvas of the frame being timed.
engine fast;
engine plain;
point3d fast_points[kVertices];
point3d plain_points[kVertices];
canvas fast_canvas;
buffer_region drawn = kWholeBuffer;  // what the last fast frame reported

void draw_fast()
{
    drawn = draw_frame(fast, fast_canvas, kernels_for(current_cpu_path()), fast_points);
}

void draw_plain(int bytes)
{
    draw_frame(plain, torus_canvas(reinterpret_cast<uint8_t*>(reference_frame), bytes),
               kernels_for(cpu_path::scalar), plain_points);
}

// The plain path's copy, for its frame.
void copy_even_lines(const uint32_t* from, int bytes)
{
    for (int y = 0; y < kBufferHeight; y += 2)
        std::memcpy(surface + y * kSurfacePitch, reinterpret_cast<const uint8_t*>(from) + y * line_bytes(bytes),
                    line_bytes(bytes));
}

buffer_region shown = kWholeBuffer;  // where the surface's even lines may not be zero

// The frame's even lines onto the surface, as the demo's loop puts them.
void copy_to_surface(int bytes)
{
    copy_and_clear_even_lines(surface, kSurfacePitch, frame_bytes(), line_bytes(bytes), 1, drawn, shown);
    shown = drawn;
}

void start_fast(int bytes)
{
    shown = kWholeBuffer;  // the surface holds what another benchmark left
    fast_canvas = torus_canvas(frame_bytes(), bytes);
    init_3d();
    start_engine(fast);
}

void start_reference()
{
    init_3d();
    start_engine(plain);
}

void reset_angles() { fast.angles = {0, 0, 0}; }

void BM_Frame(benchmark::State& state)
{
    const int bytes = int(state.range(0));
    start_fast(bytes);
    int n = 0;
    for (auto _ : state) {
        if (n++ % kFrameCycle == 0)
            reset_angles();
        draw_fast();
        copy_to_surface(bytes);
        benchmark::ClobberMemory();
    }
    state.SetLabel(cpu_path_name(current_cpu_path()));
}

void BM_ReferenceFrame(benchmark::State& state)
{
    const int bytes = int(state.range(0));
    start_reference();
    int n = 0;
    for (auto _ : state) {
        if (n++ % kFrameCycle == 0)
            plain.angles = {0, 0, 0};
        std::memset(reference_frame, 0, size_t(kPixels) * bytes);
        draw_plain(bytes);
        copy_even_lines(reference_frame, bytes);
        benchmark::ClobberMemory();
    }
}

// The stages. Each runs the frames in order; the stages it does not time
// run too, so that every frame sees real data, and only the stage itself is
// clocked (manual timing: pausing the benchmark's clock costs more than a
// stage takes).

void set_stage_time(benchmark::State& state, clock_type::time_point start)
{
    state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - start).count());
}
// The stages on the current path, each given what the stages before it
// filled this frame.
const torus_kernels& kernels() { return kernels_for(current_cpu_path()); }
void turn_stage() { kernels().turn(fast.mesh, fast.angles, fast_points, fast.turned); }
void shade_stage() { kernels().shade(fast.mesh, fast_points, fast.turned, fast.shaded); }
void order_stage() { order_faces(kernels().sort, fast.sort, fast.mesh, fast.turned, fast.order); }
void list_stage() { kernels().list(fast.mesh, fast.turned, fast.shaded, fast.order, fast.list); }
void fill_stage()
{
    kernels().fill.inside[depth_slot(fast_canvas)](fast_canvas, fast.list.faces, fast.list.count, fast.spans);
}
void next_angles() { fast.angles = advanced(fast.angles); }

void BM_StageTurning(benchmark::State& state)
{
    start_fast(int(state.range(0)));
    int n = 0;
    for (auto _ : state) {
        if (n++ % kFrameCycle == 0)
            reset_angles();
        const auto start = clock_type::now();
        turn_stage();
        benchmark::ClobberMemory();
        set_stage_time(state, start);
        next_angles();
    }
}

void BM_StageSorting(benchmark::State& state)
{
    start_fast(int(state.range(0)));
    int n = 0;
    for (auto _ : state) {
        if (n++ % kFrameCycle == 0)
            reset_angles();
        turn_stage();
        const auto start = clock_type::now();
        order_stage();
        benchmark::ClobberMemory();
        set_stage_time(state, start);
        next_angles();
    }
}

// What the frame does after the order: shading (stage 0), the fill list (1)
// and the filling (2, the inside passes, which every frame of the rings
// takes). Stages first to last are timed, the ones before them run
// untimed, each stage given what the ones before it filled this frame.
void after_order(int from, int to)
{
    if (from <= 0 && 0 <= to)
        shade_stage();
    if (from <= 1 && 1 <= to)
        list_stage();
    if (from <= 2 && 2 <= to)
        fill_stage();
}
template <int first, int last>
void stages_after_order(benchmark::State& state)
{
    const int bytes = int(state.range(0));
    start_fast(bytes);
    int n = 0;
    for (auto _ : state) {
        if (n++ % kFrameCycle == 0)
            reset_angles();
        turn_stage();
        order_stage();
        clear_even_lines(frame_bytes(), line_bytes(bytes));
        after_order(0, first - 1);
        const auto start = clock_type::now();
        after_order(first, last);
        benchmark::ClobberMemory();
        set_stage_time(state, start);
        next_angles();
    }
}
void BM_StageFilling(benchmark::State& state) { stages_after_order<0, 2>(state); }
void BM_StageShading(benchmark::State& state) { stages_after_order<0, 0>(state); }
void BM_StageListing(benchmark::State& state) { stages_after_order<1, 1>(state); }
void BM_StageFill(benchmark::State& state) { stages_after_order<2, 2>(state); }

// The copy of each frame's lines, with the part of them that it drew.
void BM_StageClearAndCopy(benchmark::State& state)
{
    const int bytes = int(state.range(0));
    start_fast(bytes);
    int n = 0;
    for (auto _ : state) {
        if (n++ % kFrameCycle == 0)
            reset_angles();
        draw_fast();
        const auto start = clock_type::now();
        copy_to_surface(bytes);
        benchmark::ClobberMemory();
        set_stage_time(state, start);
    }
}

// What any frame must write: the even lines cleared and copied once.
void BM_Floor(benchmark::State& state)
{
    const int bytes = int(state.range(0));
    const size_t half = size_t(kPixels / 2) * bytes;
    for (auto _ : state) {
        std::memset(frame, 0, half);
        std::memcpy(surface, frame, half);
        benchmark::ClobberMemory();
    }
}

// Both engines on the same frame and the floor, one after the other in each
// iteration, so that a busy machine slows all three alike: the ratios to
// trust there.
void BM_FrameVersusReference(benchmark::State& state)
{
    const int bytes = int(state.range(0));
    start_fast(bytes);
    start_reference();
    const size_t half = size_t(kPixels / 2) * bytes;
    double fast_ns = 0, plain_ns = 0, floor_ns = 0;
    int n = 0;
    for (auto _ : state) {
        if (n++ % kFrameCycle == 0) {
            reset_angles();
            plain.angles = {0, 0, 0};
        }
        const auto t0 = clock_type::now();
        std::memset(reference_frame, 0, size_t(kPixels) * bytes);
        draw_plain(bytes);
        copy_even_lines(reference_frame, bytes);
        benchmark::ClobberMemory();
        const auto t1 = clock_type::now();
        draw_fast();
        copy_to_surface(bytes);
        benchmark::ClobberMemory();
        const auto t2 = clock_type::now();
        std::memset(floor_frame, 0, half);
        std::memcpy(floor_surface, floor_frame, half);
        benchmark::ClobberMemory();
        const auto t3 = clock_type::now();
        plain_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        fast_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
        floor_ns += std::chrono::duration<double, std::nano>(t3 - t2).count();
    }
    const auto frames = static_cast<double>(state.iterations());
    state.counters["ref_us"] = plain_ns / 1e3 / frames;
    state.counters["fast_us"] = fast_ns / 1e3 / frames;
    state.counters["speedup"] = plain_ns / fast_ns;
    state.counters["floor_us"] = floor_ns / 1e3 / frames;
    state.counters["x_floor"] = fast_ns / floor_ns;
}

// The frame against the floor in alternating batches on the thread's CPU
// clock (see cpu_batches.h): the ratio to trust on a crowded machine.
void frame_versus_floor_batches(benchmark::State& state)
{
    const int bytes = int(state.range(0));
    start_fast(bytes);
    const size_t half = size_t(kPixels / 2) * bytes;
    best_batches best;
    for (auto _ : state) {
        // Every batch is frames 1 to kFrameCycle: the same frames for both
        // builds that are compared, however many batches run.
        reset_angles();
        time_batches(
            best, kFrameCycle,
            [&] {
                draw_fast();
                copy_to_surface(bytes);
                benchmark::ClobberMemory();
            },
            [&] {
                std::memset(reference_frame, 0, half);
                std::memcpy(surface, reference_frame, half);
                benchmark::ClobberMemory();
            });
    }
    state.counters["frame_us"] = best.frame_ns / 1e3;
    state.counters["floor_us"] = best.floor_ns / 1e3;
    state.counters["x_floor"] = best.frame_ns / best.floor_ns;
    state.SetLabel(cpu_path_name(current_cpu_path()));
}

void BM_FrameVersusFloorBatches(benchmark::State& state)
{
    frame_versus_floor_batches(state);
}

// The same on each path in turn (the second argument), the one this CPU
// would pick among them.
void BM_FrameVersusFloorBatchesOnPath(benchmark::State& state)
{
    const cpu_path before = current_cpu_path();
    if (!set_cpu_path(static_cast<cpu_path>(state.range(1)))) {
        state.SkipWithError("instruction set not supported");
        return;
    }
    frame_versus_floor_batches(state);
    set_cpu_path(before);
}

BENCHMARK(BM_FrameVersusReference)->Arg(2)->Arg(4);
BENCHMARK(BM_FrameVersusFloorBatches)->Arg(2)->Arg(4);
BENCHMARK(BM_FrameVersusFloorBatchesOnPath)->ArgsProduct({{2, 4}, {0, 1, 2, 3}});
BENCHMARK(BM_Frame)->Arg(2)->Arg(4);
BENCHMARK(BM_ReferenceFrame)->Arg(2)->Arg(4);
BENCHMARK(BM_StageTurning)->Arg(2)->Arg(4)->UseManualTime();
BENCHMARK(BM_StageSorting)->Arg(2)->Arg(4)->UseManualTime();
BENCHMARK(BM_StageFilling)->Arg(2)->Arg(4)->UseManualTime();
BENCHMARK(BM_StageShading)->Arg(2)->Arg(4)->UseManualTime();
BENCHMARK(BM_StageListing)->Arg(2)->Arg(4)->UseManualTime();
BENCHMARK(BM_StageFill)->Arg(2)->Arg(4)->UseManualTime();
BENCHMARK(BM_StageClearAndCopy)->Arg(2)->Arg(4)->UseManualTime();
BENCHMARK(BM_Floor)->Arg(2)->Arg(4);

// Keeps each benchmark's time per frame (the median when repeated) and
// prints the ratios once every benchmark has run.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (run_failed(r))
                continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            const std::string name = r.run_name.str();
            if (median || (r.run_type == Run::RT_Iteration && medians_.count(name) == 0)) {
                times_[name] = r.GetAdjustedRealTime();
                for (const auto& [counter, value] : r.counters)
                    counters_[name + ":" + counter] = value;
            }
            if (median)
                medians_[name] = true;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nringspin engine summary (time per frame; medians when repeated)\n");
        for (const char* depth : {"2", "4"}) {
            const double fast = time_of("BM_Frame/", depth);
            const double plain = time_of("BM_ReferenceFrame/", depth);
            const double floor = time_of("BM_Floor/", depth);
            if (fast <= 0)
                continue;
            std::printf("%2d bits: frame %.2f us, reference %.2f us, speed-up %.2fx, "
                        "floor %.2f us, frame/floor %.2fx\n",
                        depth[0] == '2' ? 16 : 32, fast / 1e3, plain / 1e3, plain / fast,
                        floor / 1e3, fast / floor);
        }
        std::printf("Interleaved, frame by frame (the ratios to trust on a busy machine):\n");
        for (const char* depth : {"2", "4"}) {
            const std::string name = std::string("BM_FrameVersusReference/") + depth;
            const auto speedup = counters_.find(name + ":speedup");
            if (speedup == counters_.end())
                continue;
            std::printf("%2d bits: reference %.2f us, fast %.2f us, speed-up %.2fx, floor %.2f us, "
                        "frame/floor %.2fx\n",
                        depth[0] == '2' ? 16 : 32, counters_.at(name + ":ref_us"), counters_.at(name + ":fast_us"),
                        speedup->second, counters_.at(name + ":floor_us"), counters_.at(name + ":x_floor"));
        }
        std::printf("Best of alternating batches, thread CPU time (the ratios to trust on a crowded machine):\n");
        for (const char* depth : {"2", "4"}) {
            const std::string name = std::string("BM_FrameVersusFloorBatches/") + depth;
            const auto ratio = counters_.find(name + ":x_floor");
            if (ratio == counters_.end())
                continue;
            std::printf("%2d bits: frame %.2f us, floor %.2f us, frame/floor %.2fx\n", depth[0] == '2' ? 16 : 32,
                        counters_.at(name + ":frame_us"), counters_.at(name + ":floor_us"), ratio->second);
        }
        for (const char* depth : {"2", "4"}) {
            for (const cpu_path path : kCpuPaths) {
                const std::string name = std::string("BM_FrameVersusFloorBatchesOnPath/") + depth + "/" +
                                         std::to_string(static_cast<int>(path));
                const auto ratio = counters_.find(name + ":x_floor");
                if (ratio == counters_.end())
                    continue;
                std::printf("%2d bits, %-6s frame %.2f us, floor %.2f us, frame/floor %.2fx\n",
                            depth[0] == '2' ? 16 : 32, cpu_path_name(path), counters_.at(name + ":frame_us"),
                            counters_.at(name + ":floor_us"), ratio->second);
            }
        }
    }

private:
    double time_of(const char* bench, const char* depth) const
    {
        const auto it = times_.find(std::string(bench) + depth);
        return it == times_.end() ? 0 : it->second;
    }
    std::map<std::string, double> times_;
    std::map<std::string, double> counters_;
    std::map<std::string, bool> medians_;
};
}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
