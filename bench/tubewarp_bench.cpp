// Speed of the tube engine: the whole frame (camera step, ray casting,
// texturing) and each stage, on every instruction set the CPU has, beside its
// plain path and the floor of merely writing the picture. All run over the
// same stretch of the flight; a summary gives the ratios.
#include "camera.h"
#include "cpu_batches.h"
#include "cpu_path.h"
#include "run_failed.h"
#include "tube.h"
#include "xutils.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace tube;  // the engine this file is about

namespace {
constexpr int kFrames = 5000;       // the flight's frames 1 to 5000, then again
constexpr int kGridSets = 64;       // frames whose grids the texturing is timed on
constexpr size_t kSurfaceWords = size_t{kScreenSide} * kScreenLines;
constexpr size_t kPictureBytes = size_t{kScreenSide} * kScreenSide * sizeof(word);

std::vector<word> surface(kSurfaceWords);
std::vector<word> texels(kTexels);
// What the floor writes when it runs between frames: memory of its own. The
// frame streams the surface out of the cache, and a floor written there
// next would time the fetch of every line back from memory, not the floor
// that it times in a loop of its own.
std::vector<uint8_t> floor_bytes(kPictureBytes);

void set_up()
{
    for (int k = 0; k < kTexels; ++k)
        texels[k] = static_cast<word>(k * 2654435761u >> 16);  // scattered values
    texture = texels.data();
    buffer = reinterpret_cast<uint8_t*>(surface.data());
}

const std::vector<camera_view>& views()
{
    static const std::vector<camera_view> all = [] {
        std::vector<camera_view> v;
        camera_state st;
        for (int f = 0; f < kFrames; ++f)
            v.push_back(advance_camera(st));
        return v;
    }();
    return all;
}

void precalc(const camera_view& v)
{
    do_precalc(v.Xd, v.Z, v.dalpha, v.cx, v.cy, v.cz, v.vx1, v.vy1, v.vz1, v.vx2, v.vy2, v.vz2);
}

struct grid_set {
    float alpha[kGrid][kGrid];
    float zede[kGrid][kGrid];
};

const std::vector<grid_set>& grid_sets()
{
    static const std::vector<grid_set> all = [] {
        std::vector<grid_set> g(kGridSets);
        for (int s = 0; s < kGridSets; ++s) {
            precalc(views()[s * (kFrames / kGridSets)]);
            std::memcpy(g[s].alpha, alpha, sizeof alpha);
            std::memcpy(g[s].zede, zede, sizeof zede);
        }
        return g;
    }();
    return all;
}

bool select_path(benchmark::State& state)
{
    const cpu_path p = static_cast<cpu_path>(state.range(0));
    if (!set_cpu_path(p)) {
        state.SkipWithError("instruction set not supported");
        return false;
    }
    state.SetLabel(cpu_path_name(p));
    return true;
}

void BM_Frame(benchmark::State& state)
{
    if (!select_path(state))
        return;
    set_up();
    camera_state st;
    int frame = 0;
    for (auto _ : state) {
        if (frame++ == kFrames) {
            st = camera_state{};
            frame = 1;
        }
        const camera_view v = advance_camera(st);
        precalc(v);
        refresh();
        benchmark::ClobberMemory();
    }
}

void BM_CameraStep(benchmark::State& state)
{
    camera_state st;
    int frame = 0;
    for (auto _ : state) {
        if (frame++ == kFrames) {
            st = camera_state{};
            frame = 1;
        }
        benchmark::DoNotOptimize(advance_camera(st));
    }
}

void BM_Precalc(benchmark::State& state)
{
    if (!select_path(state))
        return;
    const std::vector<camera_view>& v = views();
    size_t f = 0;
    for (auto _ : state) {
        precalc(v[f]);
        f = f + 1 == v.size() ? 0 : f + 1;
        benchmark::ClobberMemory();
    }
}

// The grids change every frame; copying them in costs well under a
// microsecond, which BM_GridCopy shows on its own.
void BM_Refresh(benchmark::State& state)
{
    if (!select_path(state))
        return;
    set_up();
    const std::vector<grid_set>& g = grid_sets();
    size_t s = 0;
    for (auto _ : state) {
        std::memcpy(alpha, g[s].alpha, sizeof alpha);
        std::memcpy(zede, g[s].zede, sizeof zede);
        refresh();
        s = (s + 1) % g.size();
        benchmark::ClobberMemory();
    }
}

void BM_GridCopy(benchmark::State& state)
{
    const std::vector<grid_set>& g = grid_sets();
    size_t s = 0;
    for (auto _ : state) {
        std::memcpy(alpha, g[s].alpha, sizeof alpha);
        std::memcpy(zede, g[s].zede, sizeof zede);
        s = (s + 1) % g.size();
        benchmark::ClobberMemory();
    }
}

// The floor: the 256 x 256 x 2 bytes each frame must write.
void BM_FloorMemset(benchmark::State& state)
{
    set_up();
    uint8_t value = 0;
    for (auto _ : state) {
        std::memset(buffer + kScreenSide * sizeof(word), value++, kPictureBytes);
        benchmark::ClobberMemory();
    }
}

void BM_FloorMemcpy(benchmark::State& state)
{
    set_up();
    std::vector<word> source(size_t{kScreenSide} * kScreenSide, 0x1234);
    for (auto _ : state) {
        std::memcpy(buffer + kScreenSide * sizeof(word), source.data(), kPictureBytes);
        benchmark::ClobberMemory();
    }
}

// The same frames through the plain path, the path under test and the
// floor, one after the other within each iteration, so that a busy machine
// slows all three alike: the counters are the ratios that count.
void BM_FrameVersusReference(benchmark::State& state)
{
    if (!select_path(state))
        return;
    set_up();
    using clock = std::chrono::steady_clock;
    camera_state st;
    camera_state ref_st;  // one camera for both paths, a state for each
    const cpu_path path = current_cpu_path();
    int frame = 0;
    double fast_ns = 0, ref_ns = 0, floor_ns = 0;
    uint8_t value = 0;
    for (auto _ : state) {
        if (frame++ == kFrames) {
            st = camera_state{};
            ref_st = camera_state{};
            frame = 1;
        }
        set_cpu_path(cpu_path::scalar);
        const auto t0 = clock::now();
        precalc(advance_camera(ref_st));
        refresh();
        benchmark::ClobberMemory();
        const auto t1 = clock::now();
        set_cpu_path(path);
        precalc(advance_camera(st));
        refresh();
        benchmark::ClobberMemory();
        const auto t2 = clock::now();
        std::memset(floor_bytes.data(), value++, kPictureBytes);
        benchmark::ClobberMemory();
        const auto t3 = clock::now();
        ref_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        fast_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
        floor_ns += std::chrono::duration<double, std::nano>(t3 - t2).count();
    }
    state.counters["ref_us"] = ref_ns / 1000 / static_cast<double>(state.iterations());
    state.counters["fast_us"] = fast_ns / 1000 / static_cast<double>(state.iterations());
    state.counters["speedup"] = ref_ns / fast_ns;
    state.counters["x_floor"] = fast_ns / floor_ns;
}

// The frame against the memset floor in alternating batches on the thread's
// CPU clock (see cpu_batches.h): the ratio to trust on a crowded machine.
void BM_FrameVersusFloorBatches(benchmark::State& state)
{
    if (!select_path(state))
        return;
    set_up();
    uint8_t value = 0;
    best_batches best;
    for (auto _ : state) {
        // Every batch is the flight's frames 1 to kFrames: the same frames
        // for both builds that are compared, however many batches run.
        camera_state st;
        time_batches(
            best, kFrames,
            [&] {
                precalc(advance_camera(st));
                refresh();
                benchmark::ClobberMemory();
            },
            [&] {
                std::memset(buffer + kScreenSide * sizeof(word), value++, kPictureBytes);
                benchmark::ClobberMemory();
            });
    }
    state.counters["frame_us"] = best.frame_ns / 1e3;
    state.counters["floor_us"] = best.floor_ns / 1e3;
    state.counters["x_floor"] = best.frame_ns / best.floor_ns;
}

void paths(benchmark::internal::Benchmark* b)
{
    for (cpu_path p : kCpuPaths)
        b->Arg(static_cast<int>(p));
}

BENCHMARK(BM_FrameVersusReference)->Apply(paths);
BENCHMARK(BM_FrameVersusFloorBatches)->Apply(paths);
BENCHMARK(BM_Frame)->Apply(paths);
BENCHMARK(BM_CameraStep);
BENCHMARK(BM_Precalc)->Apply(paths);
BENCHMARK(BM_Refresh)->Apply(paths);
BENCHMARK(BM_GridCopy);
BENCHMARK(BM_FloorMemset);
BENCHMARK(BM_FloorMemcpy);

// Keeps each benchmark's time per iteration (the median when repeated) and
// prints the ratios after the table.
class summary_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (run_failed(r))
                continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            if (median || single) {
                ns_[r.run_name.str()] = r.GetAdjustedRealTime();
                for (const auto& [name, counter] : r.counters)
                    counters_[r.run_name.str() + ":" + name] = counter.value;
            }
        }
    }

    void summarise() const
    {
        auto get = [this](const std::string& name) {
            auto it = ns_.find(name);
            return it == ns_.end() ? 0.0 : it->second;
        };
        const double ref = get("BM_Frame/" + std::to_string(static_cast<int>(cpu_path::scalar)));
        const double floor_set = get("BM_FloorMemset");
        const double floor_copy = get("BM_FloorMemcpy");
        std::printf("\nTube engine frame, frames 1-%d (medians when repeated):\n", kFrames);
        for (cpu_path p : kCpuPaths) {
            const double t = get("BM_Frame/" + std::to_string(static_cast<int>(p)));
            if (t <= 0)
                continue;
            std::printf("  %-10s %10.2f us   speed-up x%.2f   %.2f x memset floor   %.2f x memcpy floor\n",
                        cpu_path_name(p), t / 1000, ref / t, t / floor_set, t / floor_copy);
        }
        const std::string plain = std::to_string(static_cast<int>(cpu_path::scalar));
        std::printf("  stages (plain / fastest): camera %.2f us, do_precalc %.2f / %.2f us, "
                    "refresh %.2f / %.2f us (grid copy %.2f us included)\n",
                    get("BM_CameraStep") / 1000, get("BM_Precalc/" + plain) / 1000,
                    get("BM_Precalc/" + std::to_string(static_cast<int>(best_cpu_path()))) / 1000,
                    get("BM_Refresh/" + plain) / 1000,
                    get("BM_Refresh/" + std::to_string(static_cast<int>(best_cpu_path()))) / 1000,
                    get("BM_GridCopy") / 1000);
        std::printf("  floor: memset %.2f us, memcpy %.2f us\n", floor_set / 1000, floor_copy / 1000);
        std::printf("Interleaved, frame by frame (the ratios to trust on a busy machine):\n");
        for (cpu_path p : kCpuPaths) {
            const std::string key = "BM_FrameVersusReference/" + std::to_string(static_cast<int>(p)) + ":";
            auto it = counters_.find(key + "speedup");
            if (it == counters_.end())
                continue;
            std::printf("  %-10s plain %8.2f us   this path %8.2f us   speed-up x%.2f   %.2f x memset floor\n",
                        cpu_path_name(p), counters_.at(key + "ref_us"), counters_.at(key + "fast_us"),
                        it->second, counters_.at(key + "x_floor"));
        }
        std::printf("Best of alternating batches, thread CPU time (the ratios to trust on a crowded machine):\n");
        for (cpu_path p : kCpuPaths) {
            const std::string key = "BM_FrameVersusFloorBatches/" + std::to_string(static_cast<int>(p)) + ":";
            auto it = counters_.find(key + "x_floor");
            if (it == counters_.end())
                continue;
            std::printf("  %-10s frame %8.2f us   floor %6.2f us   %.2f x memset floor\n", cpu_path_name(p),
                        counters_.at(key + "frame_us"), counters_.at(key + "floor_us"), it->second);
        }
    }

private:
    std::map<std::string, double> ns_;
    std::map<std::string, double> counters_;
};
}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The frame on the path the demo itself picks on this CPU, under a name
    // of its own, for scripts that time the engine beside the demo.
    benchmark::RegisterBenchmark("BM_DemoFrame", BM_Frame)->Arg(static_cast<int>(best_cpu_path()));
    summary_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.summarise();
    benchmark::Shutdown();
    return 0;
}
