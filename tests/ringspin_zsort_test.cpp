// The fast face order against the literal exchange sort: random lists with
// many equal keys (and -0.0 beside +0.0), where only the order of equal keys
// can tell the two apart, and lists that move a little from call to call as
// a turning mesh's do. Each random case is seeded by its number and can be
// run alone (RT_CASE); every case runs on every engine path.
#include "every_path.h"
#include "random_cases.h"
#include "torus_stages.h"
#include "zsort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {
struct random_case {
    int count;
    int distinct;  // keys drawn from this many values
    bool zeros;    // draw -0.0 and +0.0 among them
    int lists;
};

const random_case kCases[] = {
    {2, 1, false, 50},    {3, 2, false, 500},   {8, 2, false, 2000}, {8, 3, true, 2000},
    {16, 4, true, 2000},  {40, 5, false, 1000}, {64, 3, true, 500},  {100, 20, true, 300},
    {300, 7, true, 50},   {672, 100, true, 20}, {672, 336, true, 20}, {672, 672, false, 5},
    {1000, 3, true, 5},   {kSortCapacity, 50, true, 1},
};

std::vector<uint32_t> bits_of(const std::vector<float>& keys)
{
    std::vector<uint32_t> bits(keys.size());
    if (!keys.empty())
        std::memcpy(bits.data(), keys.data(), keys.size() * sizeof(float));
    return bits;
}

sort_state state;  // kept from call to call, as a frame's sort keeps it

void check(std::vector<float> keys, const std::string& which)
{
    std::vector<uint16_t> faces(keys.size());
    for (size_t n = 0; n < faces.size(); ++n)
        faces[n] = static_cast<uint16_t>(n);
    std::vector<float> want_keys = keys;
    std::vector<uint16_t> want_faces = faces;
    exchange_sort_literal(want_keys.data(), want_faces.data(), int(keys.size()));
    const sort_kernels& kernels = torus::kernels_for(current_cpu_path()).sort;
    exchange_sort(kernels, state, keys.data(), faces.data(), int(keys.size()), keys.data(), faces.data());
    ASSERT_EQ(faces, want_faces) << which;
    ASSERT_EQ(bits_of(keys), bits_of(want_keys)) << which;
}

class FaceOrder : public on_every_path {};

TEST_P(FaceOrder, RandomListsWithEqualKeys)
{
    // The lists of every row of kCases, numbered one after the other.
    std::vector<const random_case*> list_of;
    for (const random_case& c : kCases)
        list_of.insert(list_of.end(), size_t(c.lists), &c);
    for (const int n : chosen_cases(int(list_of.size()))) {
        const random_case& c = *list_of[size_t(n)];
        {
            std::mt19937 rng = case_generator(1, n);
            std::vector<float> values(c.distinct);
            for (int v = 0; v < c.distinct; ++v)
                values[v] = float(v) - float(c.distinct / 2);
            std::vector<float> keys(c.count);
            for (float& k : keys) {
                k = values[rng() % c.distinct];
                if (c.zeros && k == 0 && (rng() & 1))
                    k = -0.0f;
            }
            check(keys, "random list of " + std::to_string(c.count) + ", " + case_name(n));
        }
    }
}

TEST_P(FaceOrder, PairsOfEqualKeysAsTheMeshKeysThem)
{
    // Both faces of a vertex carry its z: keys come in equal neighbours.
    for (const int c : chosen_cases(200)) {
        std::mt19937 rng = case_generator(2, c);
        std::vector<float> keys(672);
        for (size_t n = 0; n < keys.size(); n += 2)
            keys[n] = keys[n + 1] = float(int(rng() % 60) - 30) * 0.5f;
        check(keys, "pairs, " + case_name(c));
    }
}

TEST_P(FaceOrder, ShortPairListsWithFewKeysAndBothZeros)
{
    // Pairs are ordered as single entries: many short lists with heavy
    // repeats, and a pair may hold -0.0 beside +0.0 (equal, different bits).
    for (const int c : chosen_cases(3000)) {
        std::mt19937 rng = case_generator(3, c);
        std::vector<float> keys(2 * (1 + rng() % 12));
        const int distinct = 1 + int(rng() % 4);
        for (size_t n = 0; n < keys.size(); n += 2) {
            keys[n] = keys[n + 1] = float(int(rng() % distinct) - distinct / 2);
            if (keys[n] == 0 && (rng() & 1))
                keys[n + (rng() & 1)] = -0.0f;
        }
        check(keys, "short pairs, " + case_name(c));
    }
}

TEST_P(FaceOrder, FixedLists)
{
    const std::vector<float> lists[] = {
        {},
        {1.0f},
        {0.0f, -0.0f},
        {-0.0f, 0.0f, -1.0f, 0.0f, -0.0f},
        {3, 3, 2, 2, 1, 1},
        {1, 1, 0, 0, 1, 1, -1, -1, 1, 1},
        {0.0f, -0.0f, 0.0f, 0.0f, -1, -1, -0.0f, -0.0f},
        {1, 2, 3, 4, 5, 6},
        {6, 5, 4, 3, 2, 1},
        {2, 1, 2, 1, 2, 1, 2, 1},
        {INFINITY, -INFINITY, INFINITY, 0.0f, -INFINITY},
        // NaN takes the literal sort itself, also where it comes in pairs
        // (NaN is not equal to itself, so those are no pairs of equal keys).
        {NAN, 1, 0, NAN, -1, 1},
        {NAN, NAN, 1, 1, 0, 0, -1, -1, 2, 2},
        {3, 3, 1, 1, 0, 0, -1, -1, 2, 2, 4, 4, NAN, NAN, 5, 5, -2, -2, 6, 6},
    };
    for (size_t n = 0; n < std::size(lists); ++n)
        check(lists[n], "fixed list " + std::to_string(n));
}
// Each call starts from the order the call before left: lists of one
// length whose keys drift by a bounded amount from call to call move each
// entry back by any distance from none to far beyond a few places (and past
// what pays, where the order starts afresh), with equal keys among them.
TEST_P(FaceOrder, ListsThatDriftFromCallToCall)
{
    struct drift_case {
        int count;
        float drift;  // keys move by up to this much a call
        bool pairs;   // keys come in equal neighbours, as the mesh's do
    };
    const drift_case cases[] = {
        {5, 2.0f, false},     {17, 1.0f, false},  {40, 0.5f, true},    {336, 0.05f, false},
        {336, 0.3f, false},   {672, 0.1f, true},  {672, 2.0f, true},   {1000, 0.02f, false},
    };
    // A case is a row's 60 calls, one after the other.
    for (const int d : chosen_cases(int(std::size(cases)))) {
        const drift_case& c = cases[d];
        std::mt19937 rng = case_generator(4, d);
        std::uniform_real_distribution<float> start(-10.0f, 10.0f);
        std::uniform_real_distribution<float> step(-c.drift, c.drift);
        std::vector<float> keys(c.count);
        for (size_t n = 0; n < keys.size(); n += c.pairs ? 2 : 1) {
            keys[n] = start(rng);
            if (c.pairs)
                keys[n + 1] = keys[n];
        }
        for (int call = 0; call < 60; ++call) {
            for (size_t n = 0; n < keys.size(); n += c.pairs ? 2 : 1) {
                // On a grid of quarters now and then, so that keys meet.
                keys[n] = call % 3 == 0 ? std::round((keys[n] + step(rng)) * 4) / 4 : keys[n] + step(rng);
                if (c.pairs)
                    keys[n + 1] = keys[n];
            }
            check(keys, "drifting list, call " + std::to_string(call) + ", " + case_name(d));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, FaceOrder, ::testing::ValuesIn(kCpuPaths), path_name);
}  // namespace
