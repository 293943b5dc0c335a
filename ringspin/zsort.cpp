// The exchange sort's exact result without its quadratic work.
//
// The pass for position i holds the entry at i and exchanges it with every
// later entry whose key is strictly smaller than the one held. The entries
// with keys up to some value v move among themselves as if the larger ones
// were not there, and an entry of key v only moves while it is the first of
// those entries: it then jumps to the first entry with a smaller key. So,
// walking the list, the entries of one key v form a queue: each is appended
// when it is reached, and each smaller key met while the queue is not empty
// sends the queue's first entry to its back. The queue's order at the end is
// the order the sort leaves them in. Sorting by (key, position) and then
// replaying that queue for every key that occurs more than once gives the
// literal sort's result. The sort by (key, position) starts from the order
// of the call before, which a turning mesh changes only a little.
#include "zsort.h"
#include "cpu_path.h"
#include "vector_lanes.h"

#include <algorithm>
#include <climits>
#include <cstring>

#if defined(RT_X86_PATHS)
#include <immintrin.h>
#endif

namespace {
constexpr uint32_t kSignBit = 0x80000000u;
constexpr uint64_t kPositionMask = 0xFFFFFFFFu;

constexpr int kDigitBits = 8;
constexpr int kDigits = 32 / kDigitBits;
constexpr int kBuckets = 1 << kDigitBits;

uint32_t unit_key[kSortCapacity];  // ordered_bits of each unit's key
uint64_t by_key[kSortCapacity];    // (ordered key << 32) | first position
uint64_t spare[kSortCapacity];
int bucket_start[kDigits][kBuckets];
float first_key[kSortCapacity];
uint16_t first_face[kSortCapacity];
int queue[kSortCapacity];

// The order the last call left its entries in, for the next call of the
// same length: a frame's faces stand nearly where they stood in the frame
// before, so starting from there leaves little to move.
uint16_t last_order[kSortCapacity];
int last_units = 0;
// An insertion sort that moves more than this many entries in all gives up
// for the radix sort (a first frame, or keys that jumped).
constexpr int kMovesPerEntry = 32;

// A float's bits made to order as the float does; -0.0 counts as +0.0,
// because the sort's ">" takes them as equal.
uint32_t ordered_bits(float key)
{
    const float zero_made_positive = key + 0.0f;  // -0.0 + 0.0 is +0.0; every other key stays
    uint32_t b;
    std::memcpy(&b, &zero_made_positive, sizeof b);
    // Negative keys have all their bits flipped, the others only the sign.
    return b ^ (static_cast<uint32_t>(static_cast<int32_t>(b) >> 31) | kSignBit);
}

// Orders by_key[0..count) by key, keeping position order among equal keys:
// a stable radix sort of the key bits, a digit at a time from the lowest.
void sort_by_key(int count)
{
    std::memset(bucket_start, 0, sizeof bucket_start);
    for (int n = 0; n < count; ++n)
        for (int d = 0; d < kDigits; ++d)
            ++bucket_start[d][(by_key[n] >> (32 + d * kDigitBits)) & (kBuckets - 1)];
    uint64_t* from = by_key;
    uint64_t* to = spare;
    for (int d = 0; d < kDigits; ++d) {
        int* const start = bucket_start[d];
        const int shift = 32 + d * kDigitBits;
        if (start[(from[0] >> shift) & (kBuckets - 1)] == count)
            continue;  // one digit value for all: nothing moves
        int sum = 0;
        for (int v = 0; v < kBuckets; ++v) {
            const int n = start[v];
            start[v] = sum;
            sum += n;
        }
        for (int n = 0; n < count; ++n)
            to[start[(from[n] >> shift) & (kBuckets - 1)]++] = from[n];
        std::swap(from, to);
    }
    if (from != by_key)
        std::memcpy(by_key, from, sizeof(uint64_t) * count);
}

// Moves entry n of the ordered entries before it back to its place among
// them; returns how far it went.
template <class Entry>
int insert_back(Entry* entries, int n)
{
    const Entry v = entries[n];
    int k = n;
    while (k > 0 && entries[k - 1] > v) {
        entries[k] = entries[k - 1];
        --k;
    }
    entries[k] = v;
    return n - k;
}

// Orders by_key[0..count) as sort_by_key does, starting from the order of
// the last call: by_key holds the units in that order, and an insertion sort
// on the whole (key, unit) value, which no two entries share, gives the one
// order there is. Returns false, by_key in disorder, when the keys moved too
// far for it to pay.
bool sort_from_last(int count)
{
    int budget = kMovesPerEntry * count;
    for (int n = 1; n < count; ++n) {
        budget -= insert_back(by_key, n);
        if (budget < 0)
            return false;
    }
    return true;
}

// Whether the list is made of adjacent pairs of equal keys (both faces of
// a vertex share its z). Such a pair moves through the sort as one entry:
// every other key is smaller than both or neither, so each queue of equal
// keys turns by whole pairs and a pair is never split or reversed. The pairs
// can then be ordered as single entries and expanded afterwards.
bool made_of_pairs(const float* keys, int count)
{
    if (count % 2 != 0)
        return false;
    // No early exit: a loop without one is vectorised.
    bool pairs = true;
    for (int p = 0; p < count; p += 2)
        pairs &= keys[p] == keys[p + 1];
    return pairs;
}

// Where each queue of equal keys starts in by_key, as order_written finds
// them (a frame has none or one, mostly).
int queue_start[kSortCapacity / 2];

// Entry k of by_key, unit u, written out as the list it came from had it:
// its key's own bits (-0.0 stays -0.0) and its face or faces. The two widths
// are written out: a copy of a run-time width became a byte-wise one.
template <int width>
inline void expand_entry(int k, int u, float* keys, uint16_t* faces)
{
    std::memcpy(keys + width * k, first_key + width * u, width * sizeof(float));
    std::memcpy(faces + width * k, first_face + width * u, width * sizeof(uint16_t));
}

// Entries k to end - 1 of by_key written out.
template <int width>
void expand_entries(int k, int end, float* keys, uint16_t* faces)
{
    for (; k < end; ++k)
        expand_entry<width>(k, static_cast<int>(by_key[k] & kPositionMask), keys, faces);
}

// by_key's order into last_order, for the next call to start from, and
// written out as expand_entries does, in one pass; returns how many queues
// of equal keys it found, whose starts it puts in queue_start: where a key
// equals the one before, which few do, and the one before that does not.
template <int width>
int order_written(int count, float* keys, uint16_t* faces)
{
    int queues = 0;
    bool in_queue = false;
    uint64_t key_before = ~uint64_t{0};  // wider than any key
    for (int k = 0; k < count; ++k) {
        const uint64_t entry = by_key[k];
        last_order[k] = static_cast<uint16_t>(entry);
        expand_entry<width>(k, static_cast<int>(entry & kPositionMask), keys, faces);
        const uint64_t key = entry >> 32;
        const bool same = key == key_before;
        if (same && !in_queue)
            queue_start[queues++] = k - 1;
        in_queue = same;
        key_before = key;
    }
    return queues;
}

#if defined(__SSE2__) || defined(RT_X86_PATHS)
// sort_from_last with the last entries before the one being placed held in
// a window of vectors: placing the entry among them is a minimum and a
// maximum a vector, with no loop whose end follows no pattern. An entry that
// goes further back (a few in a frame) is placed one step at a time. An entry
// here is 32 bits: the unit's number in the low bits and the key's top bits
// above it, so that entries with keys that differ only in the bits left out
// come in unit order, and one pass puts those few right afterwards. The
// entries are compared as signed numbers, their top bit flipped, with
// sentinels below the first that no entry is smaller than. Written once on
// GCC's vector types for both widths: four lanes with SSE2 (and WebAssembly's
// SIMD), eight with AVX2.
#define RT_WINDOW_SORT 1
using ints4 = int32_t __attribute__((vector_size(16)));
#if defined(RT_X86_PATHS)
using ints8 = int32_t __attribute__((vector_size(32)));
#endif

// Four vectors took the least time here: fewer send more entries past the
// window, more cost more a step.
constexpr int kWindowVectors = 4;
constexpr int kMostWindow = 8 * kWindowVectors;
int32_t packed[kMostWindow + kSortCapacity];

// Lanes 1 to the last of w, then lane 0 of next.
__attribute__((always_inline)) inline ints4 one_lane_on(ints4 w, ints4 next)
{
#if defined(RT_X86_PATHS)
    // Two shifts of the whole vector and an OR: SSE2 has no instruction
    // that takes lanes from two vectors at any place.
    const ints4 zero{};
    return __builtin_shufflevector(w, zero, 1, 2, 3, 4) | __builtin_shufflevector(zero, next, 0, 1, 2, 4);
#else
    return __builtin_shufflevector(w, next, 1, 2, 3, 4);
#endif
}
#if defined(RT_X86_PATHS)
__attribute__((always_inline)) inline ints8 one_lane_on(ints8 w, ints8 next)
{
    return __builtin_shufflevector(w, next, 1, 2, 3, 4, 5, 6, 7, 8);
}
#endif

// Returns false (by_key in disorder) when the keys moved too far for it to
// pay.
template <class V>
__attribute__((always_inline)) inline bool sort_from_last_lanes(int count)
{
    constexpr int kLanes = sizeof(V) / sizeof(int32_t);
    constexpr int kWindow = kLanes * kWindowVectors;
    const int unit_bits = count > 1 ? 32 - __builtin_clz(static_cast<unsigned>(count - 1)) : 1;
    const uint32_t unit_mask = (uint32_t{1} << unit_bits) - 1;
    int32_t* const s = packed + kWindow;
    std::fill(packed, s, INT32_MIN);
    for (int k = 0; k < count; ++k) {
        const uint32_t u = last_order[k];
        s[k] = static_cast<int32_t>(((unit_key[u] & ~unit_mask) | u) ^ kSignBit);
    }
    int budget = kMovesPerEntry * count;
    // The window: positions n - kWindow to n - 1, dealt out over the vectors
    // as cards to players: its j-th entry is lane j / kWindowVectors of
    // vector j % kWindowVectors. An entry's neighbour on the right is then
    // the same lane of the next vector, and only the last vector's
    // neighbours take a shift of lanes. It starts with sentinels and the
    // first entry in the last place: the last lane of the last vector, dealt
    // or not, so it loads as it stands.
    V window[kWindowVectors];
    for (int w = 0; w < kWindowVectors; ++w)
        window[w] = load_lanes<V>(s + 1 - kWindow + kLanes * w);
    // The window's first entry, kept apart: read out of the window where the
    // loop begins, GCC kept the whole vector in memory.
    int32_t first = window[0][0];
    for (int n = 1; n < count; ++n) {
        const int32_t entry = s[n];
        if (entry < first) {
            // It goes before the whole window, which then moves on as it is:
            // each of its entries goes one place on, as the window does. The
            // entry goes back among the positions before the window, in
            // memory. Only these moves count against the budget: a step of
            // the window costs the same however far.
            s[n - kWindow] = entry;
            budget -= insert_back(s, n - kWindow);
            if (budget < 0)
                return false;
            continue;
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
        const V v = V{} + entry;
        const V last_own = one_lane_on(window[0], v);
        for (int w = 0; w < kWindowVectors; ++w) {
            const V own = w + 1 < kWindowVectors ? window[w + 1] : last_own;
            const V smaller = own < v ? own : v;
            window[w] = window[w] > smaller ? window[w] : smaller;
        }
        first = window[0][0];
    }
    int32_t dealt[kMostWindow];
    for (int w = 0; w < kWindowVectors; ++w)
        store_lanes(dealt + kLanes * w, window[w]);
    for (int j = 0; j < kWindow; ++j)
        s[count - kWindow + j] = dealt[j % kWindowVectors * kLanes + j / kWindowVectors];
    // The full keys. Entries whose keys differ only in the bits left out
    // still stand in unit order; each is moved back to its place.
    for (int k = 0; k < count; ++k) {
        const uint32_t u = static_cast<uint32_t>(s[k]) & unit_mask;
        by_key[k] = uint64_t{unit_key[u]} << 32 | u;
        if (k > 0 && by_key[k] < by_key[k - 1]) {
            budget -= insert_back(by_key, k);
            if (budget < 0)
                return false;
        }
    }
    return true;
}

bool sort_from_last_sse2(int count)
{
    return sort_from_last_lanes<ints4>(count);
}
#endif

#if defined(RT_X86_PATHS)
RT_TARGET_AVX2 bool sort_from_last_avx2(int count)
{
    return sort_from_last_lanes<ints8>(count);
}

// made_of_pairs eight keys at a time: each against its neighbour.
RT_TARGET_AVX2 bool made_of_pairs_avx2(const float* keys, int count)
{
    if (count % 2 != 0)
        return false;
    __m256 same = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    int p = 0;
    for (; p + 8 <= count; p += 8) {
        const __m256 v = _mm256_loadu_ps(keys + p);
        same = _mm256_and_ps(same, _mm256_cmp_ps(v, _mm256_permute_ps(v, 0xB1), _CMP_EQ_OQ));
    }
    bool pairs = _mm256_movemask_ps(same) == 0xFF;
    for (; p < count; p += 2)
        pairs &= keys[p] == keys[p + 1];
    return pairs;
}
#endif

bool made_of_pairs_on_path(const float* keys, int count)
{
#if defined(RT_X86_PATHS)
    if (avx2_or_wider())
        return made_of_pairs_avx2(keys, count);
#endif
    return made_of_pairs(keys, count);
}

// Orders by_key from the last call's order, which last_order holds.
// Returns false when the keys moved too far for it to pay.
bool sort_from_last_on_path(int count)
{
#if defined(RT_X86_PATHS)
    if (avx2_or_wider())
        return sort_from_last_avx2(count);
#endif
#if defined(RT_WINDOW_SORT)
    if (current_cpu_path() == cpu_path::sse2)
        return sort_from_last_sse2(count);
#endif
    for (int k = 0; k < count; ++k)
        by_key[k] = uint64_t{unit_key[last_order[k]]} << 32 | last_order[k];
    return sort_from_last(count);
}

// How many of the first `before` entries in key order, whose keys are all
// smaller than the queue's, stand at positions first < p < last. last_order
// holds those entries' positions: the replay reorders only entries of equal
// keys, each among themselves. A count over the entries, not a set of them
// kept up to date, as most frames have a few queues at most.
int smaller_between(int before, int first, int last)
{
    const auto width = static_cast<unsigned>(last - first - 1);
    int n = 0;
    for (int k = 0; k < before; ++k)
        n += static_cast<unsigned>(last_order[k] - first - 1) < width;
    return n;
}

// Replays the queue of the equal keys in by_key[a..b), which stand in
// position order, and writes the order they come out in.
void order_equal_keys(int a, int b, int count)
{
    int size = 0;
    int head = 0;
    for (int t = a; t < b; ++t) {
        if (head != 0) {
            std::rotate(queue, queue + head, queue + size);
            head = 0;
        }
        const int p = static_cast<int>(by_key[t] & kPositionMask);
        queue[size++] = p;
        if (size > 1) {
            const int next = t + 1 < b ? static_cast<int>(by_key[t + 1] & kPositionMask) : count;
            head = smaller_between(a, p, next) % size;
        }
    }
    for (int k = 0; k < size; ++k)
        by_key[a + k] = (by_key[a + k] & ~kPositionMask) | static_cast<uint64_t>(queue[(head + k) % size]);
}

}  // namespace

void exchange_sort(float* keys, uint16_t* faces, int count)
{
    if (count < 2)
        return;  // nothing to order
    if (count > kSortCapacity) {
        exchange_sort_literal(keys, faces, count);
        return;
    }
    // A list of pairs has no NaN: NaN is not equal to itself.
    const int width = made_of_pairs_on_path(keys, count) ? 2 : 1;
    if (width == 1) {
        for (int p = 0; p < count; ++p) {
            // NaN compares false both ways and breaks the ordering the
            // replay relies on; the literal sort handles it as it does.
            if (keys[p] != keys[p]) {
                exchange_sort_literal(keys, faces, count);
                return;
            }
        }
    }
    std::memcpy(first_key, keys, sizeof(float) * count);
    std::memcpy(first_face, faces, sizeof(uint16_t) * count);
    const int units = count / width;
    // The keys' ordered bits in unit order first (a loop that is
    // vectorised), then the entries in the order they start from.
    for (int u = 0; u < units; ++u)
        unit_key[u] = ordered_bits(keys[u * width]);
    if (units != last_units || !sort_from_last_on_path(units)) {
        for (int u = 0; u < units; ++u)
            by_key[u] = uint64_t{unit_key[u]} << 32 | static_cast<uint64_t>(u);
        sort_by_key(units);
    }
    last_units = units;
    // The list written out in (key, position) order; then only the queues of
    // equal keys need the replay, and their entries writing out again. In
    // most frames no two vertices share their depth.
    const int queues = width == 2 ? order_written<2>(units, keys, faces) : order_written<1>(units, keys, faces);
    for (int q = 0; q < queues; ++q) {
        const int a = queue_start[q];
        int b = a + 1;
        while (b < units && (by_key[b] >> 32) == (by_key[a] >> 32))
            ++b;
        if (b - a == 2) {
            // Two equal keys: the queue of two turns once per smaller key
            // after the second, so only the parity counts.
            const auto second = static_cast<int>(by_key[a + 1] & kPositionMask);
            if (smaller_between(a, second, units) % 2 == 0)
                continue;
            std::swap(by_key[a], by_key[a + 1]);
        } else {
            order_equal_keys(a, b, units);
        }
        if (width == 2)
            expand_entries<2>(a, b, keys, faces);
        else
            expand_entries<1>(a, b, keys, faces);
    }
}

void exchange_sort_literal(float* keys, uint16_t* faces, int count)
{
    for (int i = 0; i < count - 1; ++i) {
        for (int j = i + 1; j < count; ++j) {
            if (keys[i] > keys[j]) {
                const float k = keys[i];
                keys[i] = keys[j];
                keys[j] = k;
                const uint16_t f = faces[i];
                faces[i] = faces[j];
                faces[j] = f;
            }
        }
    }
}
