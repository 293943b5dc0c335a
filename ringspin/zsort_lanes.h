// The sort's vector forms, written once on the shared vector operations
// (vector_ops.h) for every width and included by each width's file under its
// instructions (zsort_sse2.cpp, zsort_avx2.cpp): the insertion from the last
// call's order over a window of vectors, and the test for pairs of equal
// keys.
//
// The window sort is sort_from_last with the last entries before the one
// being placed held in a window of vectors: placing the entry among them is
// a minimum and a maximum a vector, with no loop whose end follows no
// pattern. An entry that goes further back (a few in a frame) is placed one
// step at a time. An entry here is 32 bits: the unit's number in the low
// bits and the key's top bits above it, so that entries with keys that
// differ only in the bits left out come in unit order, and one pass puts
// those few right afterwards. The entries are compared as signed numbers,
// their top bit flipped, with sentinels below the first that no entry is
// smaller than.
#pragma once

#include "cpu_path.h"
#include "vector_ops.h"
#include "zsort.h"

#include <climits>
#include <cstdint>

namespace zsort_lanes {
namespace {  // each width's file its own copy, built for its instructions
using zsort_detail::insert_back;
using zsort_detail::kMovesPerEntry;

constexpr uint32_t kSignBit = 0x80000000u;

// Four vectors took the least time here: fewer send more entries past the
// window, more cost more a step.
constexpr int kWindowVectors = 4;
constexpr int kMostWindow = 8 * kWindowVectors;
static_assert(sizeof(sort_state::packed) == sizeof(int32_t) * (kMostWindow + kSortCapacity) &&
                  sizeof(sort_state::packed_high) == sizeof(int32_t) * (kMostWindow + kSortCapacity / 2),
              "room for the list, its second half and the widest window's sentinels");

// Lanes 1 to the last of w, then lane 0 of next: a width's own shuffle.
__attribute__((always_inline)) inline vector_types<16>::ints one_lane_on(vector_types<16>::ints w,
                                                                          vector_types<16>::ints next)
{
#if defined(RT_X86_PATHS)
    // Two shifts of the whole vector and an OR: SSE2 has no instruction
    // that takes lanes from two vectors at any place.
    const vector_types<16>::ints zero{};
    return __builtin_shufflevector(w, zero, 1, 2, 3, 4) | __builtin_shufflevector(zero, next, 0, 1, 2, 4);
#else
    return __builtin_shufflevector(w, next, 1, 2, 3, 4);
#endif
}
__attribute__((always_inline)) inline vector_types<32>::ints one_lane_on(vector_types<32>::ints w,
                                                                          vector_types<32>::ints next)
{
    return __builtin_shufflevector(w, next, 1, 2, 3, 4, 5, 6, 7, 8);
}

// One window over a run of entries s[0..count), with sentinels before s
// (see the file's head).
template <class V>
struct window_run {
    using I = typename V::ints;
    static constexpr int kWindow = V::lanes * kWindowVectors;
    int32_t* s;
    // The window: positions n - kWindow to n - 1, dealt out over the
    // vectors as cards to players: its j-th entry is lane j / kWindowVectors
    // of vector j % kWindowVectors. An entry's neighbour on the right is then
    // the same lane of the next vector, and only the last vector's
    // neighbours take a shift of lanes.
    I window[kWindowVectors];
    // The window's first entry, kept apart: read out of the window where the
    // loop begins, GCC kept the whole vector in memory.
    int32_t first;

    // It starts with sentinels and the first entry in the last place: the
    // last lane of the last vector, dealt or not, so it loads as it stands.
    __attribute__((always_inline)) void start(int32_t* run)
    {
        s = run;
        for (int w = 0; w < kWindowVectors; ++w)
            window[w] = V::load(s + 1 - kWindow + V::lanes * w);
        first = window[0][0];
    }

    // Places entry n among those before it; returns how many entries it
    // moved in memory.
    __attribute__((always_inline)) int place(int n)
    {
        const int32_t entry = s[n];
        if (entry < first) {
            // It goes before the whole window, which then moves on as it
            // is: each of its entries goes one place on, as the window does.
            // The entry goes back among the positions before the window, in
            // memory. Only these moves count against the budget: a step of
            // the window costs the same however far.
            s[n - kWindow] = entry;
            return insert_back(s, n - kWindow);
        }
        // Position n - kWindow leaves the window as it was: nothing larger
        // moved there.
        s[n - kWindow] = first;
        // The new window, positions n - kWindow + 1 to n: each keeps the
        // entry before it where that one is larger than the new entry, takes
        // the new one at the first place where its own entry is larger, and
        // its own entry elsewhere: the larger of the entry before and the
        // smaller of its own and the new one. The window's j-th entry is the
        // one before the new window's j-th; its j + 1-th, the same lane of
        // the next vector (or the next lane of the first vector, or the new
        // entry past the last), is the new window's own. Each step of a
        // vector then waits on a minimum and a maximum, where a shift of
        // every vector made it wait on the shift as well.
        const I v = V::iset1(entry);
        const I last_own = one_lane_on(window[0], v);
        for (int w = 0; w < kWindowVectors; ++w) {
            const I own = w + 1 < kWindowVectors ? window[w + 1] : last_own;
            window[w] = V::imax(window[w], V::imin(own, v));
        }
        first = window[0][0];
        return 0;
    }

    // The window back into the run's last places, once all count are in.
    __attribute__((always_inline)) void finish(int count)
    {
        int32_t dealt[kMostWindow];
        for (int w = 0; w < kWindowVectors; ++w)
            V::store(dealt + V::lanes * w, window[w]);
        for (int j = 0; j < kWindow; ++j)
            s[count - kWindow + j] = dealt[j % kWindowVectors * V::lanes + j / kWindowVectors];
    }
};

// The ordered runs low[0..h) and high[0..m) as one, in low[0..h + m). The
// list was in nearly its order, so only the few entries around the place
// where the halves meet change places: the high entries from the first
// larger than all low ones stay in order after them, the others are merged
// with the low ones from the end.
inline void join_runs(int32_t* low, int h, const int32_t* high, int m)
{
    int k0 = 0;
    while (k0 < m && high[k0] < low[h - 1])
        ++k0;
    for (int k = k0; k < m; ++k)
        low[h + k] = high[k];
    int i = h - 1;
    for (int out = h + k0 - 1, k = k0 - 1; k >= 0; --out)
        low[out] = i >= 0 && low[i] > high[k] ? low[i--] : high[k--];
}

// Returns false (by_key in disorder) when the keys moved too far for it to
// pay. The two halves of the list are ordered side by side, each in its own
// window, and then joined: each window's steps wait on the step before, and
// two of them keep the CPU's vector units busier than one.
template <class V>
__attribute__((always_inline)) inline bool sort_from_last_lanes(sort_state& state, int count)
{
    constexpr int kWindow = window_run<V>::kWindow;
    const int unit_bits = count > 1 ? 32 - __builtin_clz(static_cast<unsigned>(count - 1)) : 1;
    const uint32_t unit_mask = (uint32_t{1} << unit_bits) - 1;
    const int h = count / 2;  // the first half's entries; the second has h or h + 1
    const int m = count - h;
    int32_t* const s = state.packed + kWindow;
    int32_t* const t = state.packed_high + kWindow;
    for (int k = 0; k < kWindow; ++k)
        state.packed[k] = state.packed_high[k] = INT32_MIN;
    for (int k = 0; k < count; ++k) {
        const uint32_t u = state.last_order[k];
        (k < h ? s + k : t + k - h)[0] = static_cast<int32_t>(((state.unit_key[u] & ~unit_mask) | u) ^ kSignBit);
    }
    int budget = kMovesPerEntry * count;
    window_run<V> low, high;
    low.start(s);
    high.start(t);
    for (int n = 1; n < m; ++n) {
        if (n < h)
            budget -= low.place(n);
        budget -= high.place(n);
        if (budget < 0)
            return false;
    }
    low.finish(h);
    high.finish(m);
    if (h > 0)
        join_runs(s, h, t, m);
    else if (m > 0)
        s[0] = t[0];
    // The full keys. Entries whose keys differ only in the bits left out
    // still stand in unit order; each is moved back to its place.
    for (int k = 0; k < count; ++k) {
        const uint32_t u = static_cast<uint32_t>(s[k]) & unit_mask;
        state.by_key[k] = uint64_t{state.unit_key[u]} << 32 | u;
        if (k > 0 && state.by_key[k] < state.by_key[k - 1]) {
            budget -= insert_back(state.by_key, k);
            if (budget < 0)
                return false;
        }
    }
    return true;
}

// Whether keys[0..count) are adjacent pairs of equal keys: each key against
// the next, a vector at a time, and the even lanes looked at.
template <class V>
__attribute__((always_inline)) inline bool made_of_pairs_lanes(const float* keys, int count)
{
    if (count % 2 != 0)
        return false;
    constexpr unsigned kEvenLanes = 0x55555555u & ((1u << V::lanes) - 1);
    unsigned same = kEvenLanes;
    int p = 0;
    for (; p + V::lanes < count; p += V::lanes)
        same &= V::bits(V::equal(V::load(keys + p), V::load(keys + p + 1)));
    bool pairs = same == kEvenLanes;
    for (; p < count; p += 2)
        pairs &= keys[p] == keys[p + 1];
    return pairs;
}
}  // namespace
}  // namespace zsort_lanes
