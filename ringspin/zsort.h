// The far-to-near order of the faces, exactly as the literal exchange sort
// leaves it (equal keys included), reached in far fewer operations.
#pragma once

#include <cstdint>

// The most entries exchange_sort orders by the fast method; longer lists
// take the literal sort.
constexpr int kSortCapacity = 4096;

// Orders keys[0..count) ascending with faces moved alongside, leaving the
// entries of equal keys in the order of the quadratic exchange sort.
void exchange_sort(float* keys, uint16_t* faces, int count);

// The literal quadratic exchange sort: for each i, each later j, exchange
// when keys[i] > keys[j].
void exchange_sort_literal(float* keys, uint16_t* faces, int count);
