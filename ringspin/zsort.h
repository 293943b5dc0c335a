// The far-to-near order of the faces, exactly as the literal exchange sort
// leaves it (equal keys included), reached in far fewer operations.
#pragma once

#include <cstdint>

// The most entries exchange_sort orders by the fast method; longer lists
// take the literal sort.
constexpr int kSortCapacity = 4096;

// The sort's working arrays, and the order its last call left, from which
// the next call of the same length starts (a turning mesh's faces stand
// nearly where they stood the frame before).
struct sort_state {
    uint32_t unit_key[kSortCapacity];  // ordered bits of each unit's key
    uint64_t by_key[kSortCapacity];    // (ordered key << 32) | unit
    uint64_t spare[kSortCapacity];
    int bucket_start[4][256];
    int queue[kSortCapacity];
    float first_key[kSortCapacity];  // the input, where the sort writes over it
    uint16_t first_face[kSortCapacity];
    int queue_start[kSortCapacity / 2];
    uint16_t last_order[kSortCapacity];
    int last_units = 0;
    // The window sort's entries, after sentinels for its widest window:
    // the first half of the list, where the whole list ends up, and the
    // second half.
    int32_t packed[32 + kSortCapacity];
    int32_t packed_high[32 + kSortCapacity / 2];
};

// The parts of the sort that each CPU path does its own way.
struct sort_kernels {
    // Whether keys[0..count) are adjacent pairs of equal keys.
    bool (*made_of_pairs)(const float* keys, int count);
    // Orders state.by_key[0..count) by key from the last call's order, which
    // state.last_order holds; false (by_key in disorder) when the keys moved
    // too far for it to pay.
    bool (*sort_from_last)(sort_state& state, int count);
};
bool made_of_pairs_plain(const float* keys, int count);
bool sort_from_last_plain(sort_state& state, int count);
bool sort_from_last_sse2(sort_state& state, int count);
bool made_of_pairs_avx2(const float* keys, int count);
bool sort_from_last_avx2(sort_state& state, int count);

// Orders keys[0..count) ascending with faces moved alongside, leaving the
// entries of equal keys in the order of the quadratic exchange sort, into
// out_keys and out_faces (which may be keys and faces themselves). Returns
// whether the list was made of pairs of equal keys, each pair then still
// side by side and in its order.
bool exchange_sort(const sort_kernels& kernels, sort_state& state, const float* keys, const uint16_t* faces,
                   int count, float* out_keys, uint16_t* out_faces);

// The literal quadratic exchange sort: for each i, each later j, exchange
// when keys[i] > keys[j].
void exchange_sort_literal(float* keys, uint16_t* faces, int count);

namespace zsort_detail {
// An insertion sort that moves more than this many entries in all gives up
// for the radix sort (a first frame, or keys that jumped).
constexpr int kMovesPerEntry = 32;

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
}  // namespace zsort_detail
