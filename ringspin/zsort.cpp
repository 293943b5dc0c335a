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
// of the call before, which a turning mesh changes only a little. This is
// the order stage of the torus engine.
#include "zsort.h"
#include "torus_stages.h"

#include <algorithm>
#include <cstring>

using zsort_detail::insert_back;
using zsort_detail::kMovesPerEntry;

namespace {
constexpr uint32_t kSignBit = 0x80000000u;
constexpr uint64_t kPositionMask = 0xFFFFFFFFu;

constexpr int kDigitBits = 8;
constexpr int kDigits = 32 / kDigitBits;
constexpr int kBuckets = 1 << kDigitBits;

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
void sort_by_key(sort_state& s, int count)
{
    static_assert(sizeof s.bucket_start == sizeof(int) * kDigits * kBuckets, "a bucket per digit value");
    std::memset(s.bucket_start, 0, sizeof s.bucket_start);
    for (int n = 0; n < count; ++n)
        for (int d = 0; d < kDigits; ++d)
            ++s.bucket_start[d][(s.by_key[n] >> (32 + d * kDigitBits)) & (kBuckets - 1)];
    uint64_t* from = s.by_key;
    uint64_t* to = s.spare;
    for (int d = 0; d < kDigits; ++d) {
        int* const start = s.bucket_start[d];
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
    if (from != s.by_key)
        std::memcpy(s.by_key, from, sizeof(uint64_t) * count);
}

// The list being sorted: where its keys and faces come from, and go to.
struct sort_list {
    const float* first_key;
    const uint16_t* first_face;
    float* keys;
    uint16_t* faces;
};

// Entry k of by_key, unit u, written out as the list it came from had it:
// its key's own bits (-0.0 stays -0.0) and its face or faces. The two widths
// are written out: a copy of a run-time width became a byte-wise one.
template <int width>
inline void expand_entry(int k, int u, const sort_list& l)
{
    std::memcpy(l.keys + width * k, l.first_key + width * u, width * sizeof(float));
    std::memcpy(l.faces + width * k, l.first_face + width * u, width * sizeof(uint16_t));
}

// Entries k to end - 1 of by_key written out.
template <int width>
void expand_entries(const sort_state& s, int k, int end, const sort_list& l)
{
    for (; k < end; ++k)
        expand_entry<width>(k, static_cast<int>(s.by_key[k] & kPositionMask), l);
}

// by_key's order into last_order, for the next call to start from, and
// written out as expand_entries does, in one pass; returns how many queues
// of equal keys it found, whose starts it puts in queue_start: where a key
// equals the one before, which few do, and the one before that does not.
template <int width>
int order_written(sort_state& s, int count, const sort_list& l)
{
    int queues = 0;
    bool in_queue = false;
    uint64_t key_before = ~uint64_t{0};  // wider than any key
    for (int k = 0; k < count; ++k) {
        const uint64_t entry = s.by_key[k];
        s.last_order[k] = static_cast<uint16_t>(entry);
        expand_entry<width>(k, static_cast<int>(entry & kPositionMask), l);
        const uint64_t key = entry >> 32;
        const bool same = key == key_before;
        if (same && !in_queue)
            s.queue_start[queues++] = k - 1;
        in_queue = same;
        key_before = key;
    }
    return queues;
}

// How many of the first `before` entries in key order, whose keys are all
// smaller than the queue's, stand at positions first < p < last. last_order
// holds those entries' positions: the replay reorders only entries of equal
// keys, each among themselves. A count over the entries, not a set of them
// kept up to date, as most frames have a few queues at most.
int smaller_between(const sort_state& s, int before, int first, int last)
{
    const auto width = static_cast<unsigned>(last - first - 1);
    int n = 0;
    for (int k = 0; k < before; ++k)
        n += static_cast<unsigned>(s.last_order[k] - first - 1) < width;
    return n;
}

// Replays the queue of the equal keys in by_key[a..b), which stand in
// position order, and writes the order they come out in.
void order_equal_keys(sort_state& s, int a, int b, int count)
{
    int* const queue = s.queue;
    int size = 0;
    int head = 0;
    for (int t = a; t < b; ++t) {
        if (head != 0) {
            std::rotate(queue, queue + head, queue + size);
            head = 0;
        }
        const int p = static_cast<int>(s.by_key[t] & kPositionMask);
        queue[size++] = p;
        if (size > 1) {
            const int next = t + 1 < b ? static_cast<int>(s.by_key[t + 1] & kPositionMask) : count;
            head = smaller_between(s, a, p, next) % size;
        }
    }
    for (int k = 0; k < size; ++k)
        s.by_key[a + k] = (s.by_key[a + k] & ~kPositionMask) | static_cast<uint64_t>(queue[(head + k) % size]);
}

// The literal sort from keys and faces into the output.
void literal_into(const float* keys, const uint16_t* faces, int count, float* out_keys, uint16_t* out_faces)
{
    if (out_keys != keys)
        std::memmove(out_keys, keys, sizeof(float) * count);
    if (out_faces != faces)
        std::memmove(out_faces, faces, sizeof(uint16_t) * count);
    exchange_sort_literal(out_keys, out_faces, count);
}
}  // namespace

bool made_of_pairs_plain(const float* keys, int count)
{
    // Both faces of a vertex share its z. Such a pair moves through the sort
    // as one entry: every other key is smaller than both or neither, so each
    // queue of equal keys turns by whole pairs and a pair is never split or
    // reversed. The pairs can then be ordered as single entries and
    // expanded afterwards.
    if (count % 2 != 0)
        return false;
    // No early exit: a loop without one is vectorised.
    bool pairs = true;
    for (int p = 0; p < count; p += 2)
        pairs &= keys[p] == keys[p + 1];
    return pairs;
}

bool sort_from_last_plain(sort_state& s, int count)
{
    // by_key holds the units in the last call's order, and an insertion sort
    // on the whole (key, unit) value, which no two entries share, gives the
    // one order there is.
    for (int k = 0; k < count; ++k)
        s.by_key[k] = uint64_t{s.unit_key[s.last_order[k]]} << 32 | s.last_order[k];
    int budget = kMovesPerEntry * count;
    for (int n = 1; n < count; ++n) {
        budget -= insert_back(s.by_key, n);
        if (budget < 0)
            return false;
    }
    return true;
}

bool exchange_sort(const sort_kernels& kernels, sort_state& s, const float* keys, const uint16_t* faces, int count,
                   float* out_keys, uint16_t* out_faces)
{
    if (count < 2) {
        literal_into(keys, faces, count, out_keys, out_faces);  // nothing to order
        return false;
    }
    if (count > kSortCapacity) {
        literal_into(keys, faces, count, out_keys, out_faces);
        return false;
    }
    // A list of pairs has no NaN: NaN is not equal to itself.
    const int width = kernels.made_of_pairs(keys, count) ? 2 : 1;
    if (width == 1) {
        for (int p = 0; p < count; ++p) {
            // NaN compares false both ways and breaks the ordering the
            // replay relies on; the literal sort handles it as it does.
            if (keys[p] != keys[p]) {
                literal_into(keys, faces, count, out_keys, out_faces);
                return false;
            }
        }
    }
    sort_list l{keys, faces, out_keys, out_faces};
    if (out_keys == keys || out_faces == faces) {
        // Written over as it is read: the input kept aside.
        std::memcpy(s.first_key, keys, sizeof(float) * count);
        std::memcpy(s.first_face, faces, sizeof(uint16_t) * count);
        l.first_key = s.first_key;
        l.first_face = s.first_face;
    }
    const int units = count / width;
    // The keys' ordered bits in unit order first (a loop that is
    // vectorised), then the entries in the order they start from.
    for (int u = 0; u < units; ++u)
        s.unit_key[u] = ordered_bits(keys[u * width]);
    if (units != s.last_units || !kernels.sort_from_last(s, units)) {
        for (int u = 0; u < units; ++u)
            s.by_key[u] = uint64_t{s.unit_key[u]} << 32 | static_cast<uint64_t>(u);
        sort_by_key(s, units);
    }
    s.last_units = units;
    // The list written out in (key, position) order; then only the queues of
    // equal keys need the replay, and their entries writing out again. In
    // most frames no two vertices share their depth.
    const int queues = width == 2 ? order_written<2>(s, units, l) : order_written<1>(s, units, l);
    for (int q = 0; q < queues; ++q) {
        const int a = s.queue_start[q];
        int b = a + 1;
        while (b < units && (s.by_key[b] >> 32) == (s.by_key[a] >> 32))
            ++b;
        if (b - a == 2) {
            // Two equal keys: the queue of two turns once per smaller key
            // after the second, so only the parity counts.
            const auto second = static_cast<int>(s.by_key[a + 1] & kPositionMask);
            if (smaller_between(s, a, second, units) % 2 == 0)
                continue;
            std::swap(s.by_key[a], s.by_key[a + 1]);
        } else {
            order_equal_keys(s, a, b, units);
        }
        if (width == 2)
            expand_entries<2>(s, a, b, l);
        else
            expand_entries<1>(s, a, b, l);
    }
    return width == 2;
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

namespace torus {

void order_faces(const sort_kernels& sort, sort_state& state, const mesh_tables& mesh, const turned_mesh& turned,
                 depth_order& out)
{
    // The order of the literal exchange sort, equal keys included: that
    // order decides the pixels of shared edges. The list starts in face
    // order.
    out.pairs = exchange_sort(sort, state, turned.key, mesh.mesh_order, kFaces, out.key, out.face);
}

void list_by_depth(const depth_order& order, triangle* faces, Ztriangle* out)
{
    for (int n = 0; n < kFaces; ++n)
        out[n] = {&faces[order.face[n]], order.key[n]};
}

}  // namespace torus
