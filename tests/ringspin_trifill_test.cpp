// The flat triangle filler at both depths and on every engine path the CPU
// has (each path stores its spans its own way): which pixels of which even
// lines a triangle gets, spans of every length, the colour packings, and that
// no vertex, however far outside the 320 x 200 buffer, makes it write
// anywhere else.
#include "cpu_path.h"
#include "every_path.h"
#include "frame_check.h"
#include "guarded_block.h"
#include "random_cases.h"
#include "torus_stages.h"
#include "trifill.h"
#include "xutils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {
constexpr int kPixels = kBufferWidth * kBufferHeight;
constexpr int kGuardWords = 4096;  // untouchable 32-bit words on each side of buffer
constexpr uint8_t kWhite = 255;

// Room for a 32-bit frame between the guards; a 16-bit frame leaves more guard.
uint32_t storage[kGuardWords + kPixels + kGuardWords];

struct filler {
    const char* name;
    trifill_fn fill;
    int bytes;  // per pixel
};
const filler kFillers[] = {{"trifill16", trifill16, 2}, {"trifill32", trifill32, 4}};

struct run {
    int y, first, last;
    bool operator==(const run& o) const { return y == o.y && first == o.first && last == o.last; }
};

std::ostream& operator<<(std::ostream& os, const run& r)
{
    return os << "{line " << r.y << ": " << r.first << "-" << r.last << "}";
}

struct vertex {
    int x, y;
};

// Points buffer into storage, fills the frame of f's depth with the byte
// fill and everything around it with kGuardByte.
void prepare(const filler& f, uint8_t fill)
{
    std::memset(storage, kGuardByte, sizeof storage);
    buffer = reinterpret_cast<uint8_t*>(storage + kGuardWords);
    std::memset(buffer, fill, size_t(kPixels) * f.bytes);
}

bool guards_intact(const filler& f)
{
    const auto* first = reinterpret_cast<const uint8_t*>(storage);
    const uint8_t* const end = buffer + size_t(kPixels) * f.bytes;
    return first_changed_byte(first, size_t(buffer - first)) < 0 &&
           first_changed_byte(end, size_t(first + sizeof storage - end)) < 0;
}

uint32_t pixel(const filler& f, int x, int y)
{
    const size_t at = (size_t(y) * kBufferWidth + x) * f.bytes;
    if (f.bytes == 2) {
        uint16_t v;
        std::memcpy(&v, buffer + at, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, buffer + at, 4);
    return v;
}

// The painted runs of a buffer cleared to zero, line by line.
std::vector<run> runs(const filler& f)
{
    std::vector<run> out;
    for (int y = 0; y < kBufferHeight; ++y) {
        int x = 0;
        while (x < kBufferWidth) {
            if (pixel(f, x, y) == 0) {
                ++x;
                continue;
            }
            const int first = x;
            while (x < kBufferWidth && pixel(f, x, y) != 0)
                ++x;
            out.push_back({y, first, x - 1});
        }
    }
    return out;
}

std::vector<run> draw(const filler& f, vertex a, vertex b, vertex c)
{
    prepare(f, 0);
    f.fill(a.x, a.y, b.x, b.y, c.x, c.y, kWhite, kWhite, kWhite);
    EXPECT_TRUE(guards_intact(f)) << f.name;
    return runs(f);
}

// The canvas that prepare set up for f.
canvas frame_of(const filler& f)
{
    return torus_canvas(buffer, f.bytes);
}

// A list through the current path's list filler, which takes other code for
// triangles inside the buffer.
span_records spans;

void fill_list(const filler& f, const flat_triangle* list, int count)
{
    fill_triangles(torus::kernels_for(current_cpu_path()).fill, frame_of(f), list, count, spans);
}

std::vector<run> draw_as_list(const filler& f, vertex a, vertex b, vertex c)
{
    prepare(f, 0);
    const flat_triangle t{a.x, a.y, b.x, b.y, c.x, c.y, kWhite, kWhite, kWhite};
    fill_list(f, &t, 1);
    EXPECT_TRUE(guards_intact(f)) << f.name;
    return runs(f);
}

struct shape_case {
    const char* what;
    vertex a, b, c;
    std::vector<run> painted;
};

// Every test below runs once per engine path; a path this CPU lacks is
// reported as skipped.
class TorusTrifill : public on_every_path {};

TEST_P(TorusTrifill, PaintsTheEvenLinesOfTheTable)
{
    const shape_case cases[] = {
        {"all on one line", {10, 10}, {100, 10}, {50, 10}, {}},
        {"all on one odd line", {10, 11}, {100, 11}, {50, 11}, {}},
        {"apex only", {10, 4}, {20, 5}, {0, 5}, {{4, 10, 10}}},
        {"odd line and the line below", {20, 5}, {10, 6}, {30, 6}, {}},
        {"flat bottom",
         {20, 5}, {10, 15}, {30, 15},
         {{6, 19, 21}, {8, 17, 23}, {10, 15, 25}, {12, 13, 27}, {14, 11, 29}}},
        {"flat top on an even line",
         {10, 4}, {30, 4}, {20, 14},
         {{4, 10, 30}, {6, 12, 28}, {8, 14, 26}, {10, 16, 24}, {12, 18, 22}}},
        // The long edge, from the vertex passed first among the top two,
        // stands one line's step behind on every line.
        {"flat top on an odd line",
         {10, 5}, {30, 5}, {20, 15},
         {{6, 10, 29}, {8, 12, 27}, {10, 14, 25}, {12, 16, 23}, {14, 18, 21}}},
        {"flat top on an odd line, right corner first",
         {30, 5}, {10, 5}, {20, 15},
         {{6, 11, 30}, {8, 13, 28}, {10, 15, 26}, {12, 17, 24}, {14, 19, 22}}},
        {"flat top on an odd line, bottom first",
         {20, 15}, {10, 5}, {30, 5},
         {{6, 10, 29}, {8, 12, 27}, {10, 14, 25}, {12, 16, 23}, {14, 18, 21}}},
    };
    for (const filler& f : kFillers) {
        for (const auto& c : cases) {
            EXPECT_EQ(draw(f, c.a, c.b, c.c), c.painted) << f.name << ": " << c.what;
            EXPECT_EQ(draw_as_list(f, c.a, c.b, c.c), c.painted) << f.name << " in a list: " << c.what;
        }
    }
}

TEST_P(TorusTrifill, EveryOrderOfDistinctLinesGivesTheSamePixels)
{
    // Cases 0 to 3 are these, the others random.
    const std::array<vertex, 3> fixed[] = {
        {{{20, 5}, {10, 15}, {31, 16}}},
        {{{3, 2}, {300, 101}, {150, 197}}},
        {{{160, 150}, {160, 146}, {190, 139}}},
        {{{64, 4}, {256, 100}, {65, 196}}},
    };
    const auto triangle = [&](int n) {
        if (n < int(std::size(fixed)))
            return fixed[n];
        std::mt19937 random = case_generator(2024, n);
        std::uniform_int_distribution<int> rx(0, kBufferWidth - 1), ry(0, kBufferHeight - 1);
        for (;;) {
            std::array<vertex, 3> t = {{{rx(random), ry(random)}, {rx(random), ry(random)}, {rx(random), ry(random)}}};
            if (t[0].y != t[1].y && t[0].y != t[2].y && t[1].y != t[2].y)
                return t;
        }
    };
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const filler& f : kFillers) {
        for (const int n : chosen_cases(200)) {
            const auto t = triangle(n);
            const auto first = draw(f, t[0], t[1], t[2]);
            for (const auto& o : orders)
                EXPECT_EQ(draw(f, t[o[0]], t[o[1]], t[o[2]]), first)
                    << f.name << ", " << case_name(n) << ", order " << o[0] << o[1] << o[2];
        }
    }
}

TEST_P(TorusTrifill, PacksTheColourOnceForEachDepth)
{
    const struct {
        uint8_t r, g, b;
        uint32_t at16, at32;
    } cases[] = {
        {255, 128, 64, 0xFC08, 0x00FF8040},
        {7, 3, 7, 0x0000, 0x00070307},
        {8, 4, 8, 0x0821, 0x00080408},
        {255, 255, 255, 0xFFFF, 0x00FFFFFF},
        {0, 0, 0, 0x0000, 0x00000000},
    };
    for (const filler& f : kFillers) {
        for (const auto& c : cases) {
            prepare(f, 0x5A);  // so that a colour packed to 0 shows as written
            f.fill(10, 4, 30, 4, 20, 14, c.r, c.g, c.b);
            const uint32_t want = f.bytes == 2 ? c.at16 : c.at32;
            EXPECT_EQ(pixel(f, 20, 4), want) << f.name << " colour " << int(c.r) << "," << int(c.g) << "," << int(c.b);
            EXPECT_EQ(pixel(f, 18, 12), want) << f.name;
            EXPECT_EQ(pixel(f, 17, 12), f.bytes == 2 ? 0x5A5Au : 0x5A5A5A5Au) << f.name;
        }
    }
}

// The description of the filler, written out plainly on a canvas large enough
// that nothing needs clipping. Reference for the clipped filler.
constexpr int kMargin = 512;
constexpr int kCanvasWidth = kBufferWidth + 2 * kMargin;
constexpr int kCanvasHeight = kBufferHeight + 2 * kMargin;
uint8_t canvas[kCanvasHeight][kCanvasWidth];

void reference_fill(int x1, int y1, int x2, int y2, int x3, int y3)
{
    std::memset(canvas, 0, sizeof canvas);
    if (y1 > y2) { std::swap(x1, x2); std::swap(y1, y2); }
    if (y1 > y3) { std::swap(x1, x3); std::swap(y1, y3); }
    if (y2 > y3) { std::swap(x2, x3); std::swap(y2, y3); }
    float pente1 = 0, pente2 = 0, pente3 = 0;
    if (y3 != y1) pente1 = float(x3 - x1) / float(y3 - y1);
    if (y2 != y1) pente2 = float(x2 - x1) / float(y2 - y1);
    if (y3 != y2) pente3 = float(x3 - x2) / float(y3 - y2);
    auto span = [](int yy, float a, float b) {
        int xxx1 = int(a), xxx2 = int(b);
        if (xxx1 > xxx2) std::swap(xxx1, xxx2);
        for (int x = xxx1; x <= xxx2; ++x)
            canvas[yy + kMargin][x + kMargin] = 1;
    };
    float xx1 = float(x1), xx2 = float(x1);
    int yy = y1;
    if (y1 != y2) {
        if (yy & 1) { xx1 += pente1; xx2 += pente2; yy += 1; }
        while (yy < y2) { span(yy, xx1, xx2); yy += 2; xx1 += pente1 + pente1; xx2 += pente2 + pente2; }
    }
    xx2 = float(x2);
    yy = y2;
    if (y2 == y3) return;
    if (yy & 1) { xx2 += pente3; yy += 1; }
    while (yy < y3) { span(yy, xx1, xx2); yy += 2; xx1 += pente1 + pente1; xx2 += pente3 + pente3; }
}

TEST_P(TorusTrifill, ClippingKeepsThePixelsThatLieInside)
{
    // Triangles reaching up to 480 pixels beyond every side of the buffer,
    // replayable by number.
    std::uniform_int_distribution<int> rx(-480, kBufferWidth + 480), ry(-480, kBufferHeight + 480);
    for (const filler& f : kFillers) {
        for (const int n : chosen_cases(2000)) {
            std::mt19937 random = case_generator(7, n);
            const vertex a{rx(random), ry(random)}, b{rx(random), ry(random)}, c{rx(random), ry(random)};
            reference_fill(a.x, a.y, b.x, b.y, c.x, c.y);
            prepare(f, 0);
            f.fill(a.x, a.y, b.x, b.y, c.x, c.y, kWhite, kWhite, kWhite);
            ASSERT_TRUE(guards_intact(f)) << f.name << ", " << case_name(n);
            int wrong = 0;
            for (int y = 0; y < kBufferHeight; ++y)
                for (int x = 0; x < kBufferWidth; ++x)
                    wrong += (pixel(f, x, y) != 0) != (canvas[y + kMargin][x + kMargin] != 0);
            EXPECT_EQ(wrong, 0) << f.name << ", " << case_name(n) << ": (" << a.x << "," << a.y << ") (" << b.x
                                << "," << b.y << ") (" << c.x << "," << c.y << ")";
        }
    }
}

TEST_P(TorusTrifill, ExactSlopesAcrossEachSideOfTheBuffer)
{
    // Slopes of 1, -1 and 0 step without rounding, so the runs are plain.
    auto expected = [](int y_from, int y_to, auto first, auto last) {
        std::vector<run> out;
        for (int y = y_from; y <= y_to; y += 2)
            out.push_back({y, first(y), last(y)});
        return out;
    };
    const shape_case cases[] = {
        {"across the left side", {-10, 0}, {30, 0}, {10, 20},
         expected(0, 18, [](int y) { return std::max(0, y - 10); }, [](int y) { return 30 - y; })},
        {"across the top", {10, -20}, {10, 44}, {74, 44},
         expected(0, 42, [](int) { return 10; }, [](int y) { return 30 + y; })},
        {"across the bottom", {100, 180}, {100, 260}, {180, 260},
         expected(180, 198, [](int) { return 100; }, [](int y) { return y - 80; })},
        {"across the right side", {300, 10}, {300, 50}, {340, 50},
         expected(10, 48, [](int) { return 300; }, [](int y) { return std::min(319, y + 290); })},
        {"odd flat top across the left side", {-11, 5}, {29, 5}, {9, 25},
         // The lagging long edge: x = -11 + (y - 6) on line y.
         expected(6, 24, [](int y) { return std::max(0, y - 17); }, [](int y) { return 29 - (y - 5); })},
    };
    for (const filler& f : kFillers)
        for (const auto& c : cases)
            EXPECT_EQ(draw(f, c.a, c.b, c.c), c.painted) << f.name << ": " << c.what;
}

// One span of every length up to past the width of the buffer, inside it, at
// both of its sides and beyond them, either way round, on lines from top to
// bottom, through the single filler and the list (which draws triangles well
// inside the buffer with code of its own). A flat top on line y with its third
// corner two lines below the first paints exactly the columns between the
// two top corners on line y, clipped to the buffer, and nothing else.
TEST_P(TorusTrifill, SpansOfEveryLengthClippedAndNot)
{
    constexpr int kLongest = kBufferWidth + 40;
    const std::vector<uint8_t> blank(size_t(kPixels) * 4, 0);
    for (const filler& f : kFillers) {
        const size_t frame_bytes = size_t(kPixels) * f.bytes;
        prepare(f, 0);
        int failures = 0;
        for (int length = 1; length <= kLongest && failures < 5; ++length) {
            const int starts[] = {1, kBufferWidth - 1 - length, 0, kBufferWidth - length, -7,
                                  kBufferWidth - length + 9, 1 - length, kBufferWidth - 1, -length, -length / 2};
            for (size_t n = 0; n < std::size(starts); ++n) {
                const int left = starts[n];
                const int right = left + length - 1;
                const int y = 2 * int((size_t(length) * 7 + n) % (kBufferHeight / 2));
                const int first = std::max(left, 0), last = std::min(right, kBufferWidth - 1);
                for (const bool reversed : {false, true}) {
                    for (const bool as_list : {false, true}) {
                        const vertex a{reversed ? right : left, y}, b{reversed ? left : right, y}, c{a.x, y + 2};
                        if (as_list) {
                            const flat_triangle t{a.x, a.y, b.x, b.y, c.x, c.y, kWhite, kWhite, kWhite};
                            fill_list(f, &t, 1);
                        } else {
                            f.fill(a.x, a.y, b.x, b.y, c.x, c.y, kWhite, kWhite, kWhite);
                        }
                        int wrong = 0;
                        for (int x = 0; x < kBufferWidth; ++x)
                            wrong += (pixel(f, x, y) != 0) != (x >= first && x <= last);
                        // A store past either end of the line lands on an odd line
                        // next to it; the whole frame is checked once per length.
                        const size_t line_bytes = size_t(kBufferWidth) * f.bytes;
                        uint8_t* const line = buffer + size_t(y) * line_bytes;
                        std::memset(line, 0, line_bytes);
                        const bool clean = std::memcmp(line - (y > 0 ? line_bytes : 0), blank.data(),
                                                       (y > 0 ? 3 : 2) * line_bytes) == 0;
                        if (wrong != 0 || !clean) {
                            ADD_FAILURE() << f.name << (as_list ? " in a list" : "") << ": span " << a.x << " to "
                                          << b.x << " on line " << y << ": " << wrong << " wrong pixels on the line"
                                          << (clean ? "" : ", and writes elsewhere");
                            ++failures;
                            prepare(f, 0);
                        }
                    }
                }
            }
            if (std::memcmp(buffer, blank.data(), frame_bytes) != 0 || !guards_intact(f)) {
                ADD_FAILURE() << f.name << ": spans of " << length << " pixels wrote outside their lines";
                ++failures;
                prepare(f, 0);
            }
        }
    }
}

// Lists of triangles, drawn through the list filler (which takes runs of
// triangles inside the buffer together) and one by one through the plain
// path's filler, give the same frame: each triangle its spans, and where
// triangles overlap, the later one on top. The lists mix small triangles
// like the rings' faces with large ones (long spans, up to the buffer's
// height), flat tops and bottoms, slivers, triangles on the border of the
// inside test and triangles that need clipping, in runs of every length.
// Lists whose corners all pass the inside test (the later rounds have only
// such lists) give the same frame through the filler that takes them
// without looking at each triangle.
TEST_P(TorusTrifill, ListsDrawAsTheirTrianglesOneByOne)
{
    std::mt19937 random;
    const auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const auto corner = [&](int kind, int cx, int cy) {
        switch (kind) {
        case 0:  // small, as the faces are
            return vertex{cx + in(-9, 9), cy + in(-9, 9)};
        case 1:  // anywhere inside
            return vertex{in(1, kBufferWidth - 2), in(1, kBufferHeight - 2)};
        case 2:  // on the edges of the inside test, either side
            return vertex{in(0, 1) == 0 ? in(0, 2) : in(kBufferWidth - 3, kBufferWidth - 1),
                          in(0, 1) == 0 ? in(0, 2) : in(kBufferHeight - 3, kBufferHeight - 1)};
        default:  // reaching out of the buffer
            return vertex{in(-60, kBufferWidth + 60), in(-60, kBufferHeight + 60)};
        }
    };
    for (const filler& f : kFillers) {
        const size_t bytes = size_t(kPixels) * f.bytes;
        std::vector<uint8_t> one_by_one(bytes);
        int failures = 0;
        int inside_lists = 0;
        for (const int round : chosen_cases(450)) {
            if (failures >= 3)
                break;
            random = case_generator(23, round);
            // The last rounds: lists of large triangles with more spans
            // than the vector passes keep at once.
            const bool long_list = round >= 446;
            const int count = long_list ? 400 : 1 + round % 41;
            const bool inside_only = round >= 300;
            std::vector<flat_triangle> list;
            for (int n = 0; n < count; ++n) {
                const int pick = inside_only ? in(0, 14) : in(0, 19);
                const int kind = long_list ? 1 : pick < 12 ? 0 : pick < 15 ? 1 : pick < 17 ? 2 : 3;
                const int cx = in(12, kBufferWidth - 13), cy = in(12, kBufferHeight - 13);
                vertex v[3] = {corner(kind, cx, cy), corner(kind, cx, cy), corner(kind, cx, cy)};
                if (in(0, 5) == 0) {  // two corners on one line: a flat top or bottom
                    const int a = in(0, 2);
                    v[(a + in(1, 2)) % 3].y = v[a].y;
                }
                if (in(0, 15) == 0)
                    v[1].y = v[2].y = v[0].y;  // all on one line
                // Colours far apart at 5-6-5 too, so that the order shows.
                const auto r = static_cast<uint8_t>(n * 97), g = static_cast<uint8_t>(n * 53 + 40),
                           b = static_cast<uint8_t>(n * 29 + 90);
                list.push_back({v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y, r, g, b});
            }

            prepare(f, 0);
            ASSERT_TRUE(set_cpu_path(cpu_path::scalar));
            for (const flat_triangle& t : list)
                f.fill(t.x1, t.y1, t.x2, t.y2, t.x3, t.y3, t.r, t.g, t.b);
            ASSERT_TRUE(set_cpu_path(GetParam()));
            std::memcpy(one_by_one.data(), buffer, bytes);

            prepare(f, 0);
            fill_list(f, list.data(), count);
            EXPECT_TRUE(guards_intact(f)) << f.name;
            // One by one is the frame expected.
            const frame_pixels expected{one_by_one.data(), kBufferWidth, kBufferHeight, f.bytes,
                                        f.bytes == 2 ? pixel_format::rgb565 : pixel_format::xrgb8888};
            const auto expect_one_by_one = [&](const char* how, const char* picture) {
                const std::string name = std::string("ringspin_") + picture + "_" + cpu_path_name(GetParam()) + "_" +
                                         f.name + "_case" + std::to_string(round);
                const std::string difference = frame_difference(name, expected, buffer);
                if (!difference.empty()) {
                    ADD_FAILURE() << f.name << ": a list of " << count << how << ", " << case_name(round)
                                  << ", against its triangles one by one: " << difference;
                    ++failures;
                }
            };
            expect_one_by_one("", "list");

            int x0 = INT_MAX, x1 = INT_MIN, y0 = INT_MAX, y1 = INT_MIN;
            for (const flat_triangle& t : list) {
                x0 = std::min({x0, t.x1, t.x2, t.x3});
                x1 = std::max({x1, t.x1, t.x2, t.x3});
                y0 = std::min({y0, t.y1, t.y2, t.y3});
                y1 = std::max({y1, t.y1, t.y2, t.y3});
            }
            if (!box_inside_buffer(x0, x1, y0, y1))
                continue;
            ++inside_lists;
            prepare(f, 0);
            torus::kernels_for(current_cpu_path()).fill.inside[depth_slot(frame_of(f))](frame_of(f), list.data(),
                                                                                        count, spans);
            EXPECT_TRUE(guards_intact(f)) << f.name;
            expect_one_by_one(" of triangles inside", "inside_list");
        }
        if (chosen_cases(450).size() == 450) {
            EXPECT_GE(inside_lists, 150) << f.name << ": too few lists of triangles inside";
        }
    }
}

// The box test agrees with the filler's own test of each corner: a column
// and a line to spare on every side.
TEST(TorusTrifillBox, InsideTheBufferWithAColumnAndALineToSpare)
{
    const struct {
        int x0, x1, y0, y1;
        bool inside;
    } cases[] = {
        {1, kBufferWidth - 2, 1, kBufferHeight - 2, true}, {64, 256, 4, 196, true},
        {0, 100, 10, 20, false},                           {1, kBufferWidth - 1, 10, 20, false},
        {10, 20, 0, 100, false},                           {10, 20, 1, kBufferHeight - 1, false},
        {-5, 20, 10, 20, false},                           {10, 20, 10, INT_MAX, false},
        {INT_MIN, INT_MAX, INT_MIN, INT_MAX, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(box_inside_buffer(c.x0, c.x1, c.y0, c.y1), c.inside)
            << c.x0 << " to " << c.x1 << ", " << c.y0 << " to " << c.y1;
}

TEST_P(TorusTrifill, FarVerticesWriteNothingOutsideTheBuffer)
{
    constexpr int kMin = INT_MIN, kMax = INT_MAX;
    const struct {
        vertex a, b, c;
        bool reaches_buffer;
    } cases[] = {
        // A step of 2 pixels a line pair is lost against 2^31 in float: the
        // sloped edge never leaves its vertex, and the triangle stays a sliver.
        {{kMin, kMin}, {kMax, kMax}, {kMin, kMax}, false},
        {{kMax, kMin}, {kMin, kMax}, {kMax, kMax}, false},
        {{kMin, kMin}, {kMax, kMin}, {0, kMax}, true},
        {{kMin, 0}, {kMax, 0}, {0, 10}, true},
        {{kMin, 1}, {kMax, 1}, {0, 11}, true},
        {{0, kMin}, {0, kMax}, {1, 0}, true},
        {{kMax, kMax}, {kMax, kMax}, {kMax, kMax}, false},
        {{kMin, kMin}, {kMin, kMin}, {kMin, kMin}, false},
        {{-5, -100}, {-1, 300}, {-20, 50}, false},
        {{320, -100}, {400, 300}, {1000, 50}, false},
        {{0, 200}, {319, 200}, {160, 100000}, false},
        {{0, -100000}, {319, 0}, {160, -1}, false},
        {{-1000000, -1000000}, {1000000, -1000000}, {0, 1000000}, true},
        {{10, -1073741824}, {10, 100}, {20, 100}, true},
    };
    for (const filler& f : kFillers) {
        for (const auto& c : cases) {
            const auto got = draw(f, c.a, c.b, c.c);
            EXPECT_EQ(!got.empty(), c.reaches_buffer)
                << f.name << ": (" << c.a.x << "," << c.a.y << ") (" << c.b.x << "," << c.b.y << ") ("
                << c.c.x << "," << c.c.y << ")";
            for (const run& r : got)
                EXPECT_EQ(r.y % 2, 0) << f.name;
        }
    }
}

#if defined(__linux__)
// Touches no byte outside the buffer, not even to write back what it read:
// the buffer ends, then starts, right at an inaccessible page, and triangles
// reach into the last and the first line's corners.
TEST_P(TorusTrifill, ReadsNoByteOutsideTheBuffer)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const vertex corners[][3] = {
        {{319, 190}, {319, 199}, {300, 199}}, {{319, 196}, {319, 199}, {318, 199}},
        {{310, 180}, {318, 198}, {300, 197}}, {{0, 0}, {15, 0}, {0, 10}},
        {{0, 0}, {1, 0}, {0, 3}},             {{1, 1}, {9, 1}, {1, 9}},
    };
    uint8_t* const saved = buffer;
    for (const filler& f : kFillers) {
        const size_t bytes = size_t(kPixels) * f.bytes;
        const size_t room = (bytes + page - 1) / page * page;
        for (const bool at_end : {true, false}) {
            void* const map = mmap(nullptr, room + 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            ASSERT_NE(map, MAP_FAILED);
            auto* const first = static_cast<uint8_t*>(map) + page;
            ASSERT_EQ(mprotect(first, room, PROT_READ | PROT_WRITE), 0);
            buffer = at_end ? first + room - bytes : first;
            for (const auto& t : corners) {
                f.fill(t[0].x, t[0].y, t[1].x, t[1].y, t[2].x, t[2].y, kWhite, kWhite, kWhite);
                const flat_triangle listed{t[0].x, t[0].y, t[1].x, t[1].y, t[2].x, t[2].y, 1, 2, 3};
                fill_list(f, &listed, 1);
            }
            munmap(map, room + 2 * page);
        }
    }
    buffer = saved;
}
#endif

TEST_P(TorusTrifill, OddLinesAreNeverWritten)
{
    std::uniform_int_distribution<int> near(-2000, 2000);
    std::uniform_int_distribution<int> any(INT_MIN, INT_MAX);
    const auto fill_case = [&](const filler& f, int n) {
        std::mt19937 random = case_generator(11, n);
        auto pick = [&] { return n % 3 == 0 ? any(random) : near(random); };
        const int x1 = pick(), y1 = pick(), x2 = pick(), y2 = pick(), x3 = pick(), y3 = pick();
        f.fill(x1, y1, x2, y2, x3, y3, 1, 2, 3);
    };
    const auto odd_lines_written = [](const filler& f) {
        const uint32_t untouched = f.bytes == 2 ? 0x3C3Cu : 0x3C3C3C3Cu;
        int written = 0;
        for (int y = 1; y < kBufferHeight; y += 2)
            for (int x = 0; x < kBufferWidth; ++x)
                written += pixel(f, x, y) != untouched;
        return written;
    };
    for (const filler& f : kFillers) {
        prepare(f, 0x3C);
        for (const int n : chosen_cases(3000))
            fill_case(f, n);
        ASSERT_TRUE(guards_intact(f)) << f.name;
        if (odd_lines_written(f) == 0)
            continue;
        // All the triangles on one frame: the first case that writes an odd
        // line by itself is the one to look at.
        for (const int n : chosen_cases(3000)) {
            prepare(f, 0x3C);
            fill_case(f, n);
            const int written = odd_lines_written(f);
            if (written != 0) {
                ADD_FAILURE() << f.name << ": " << written << " pixels of odd lines written, " << case_name(n);
                break;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, TorusTrifill, ::testing::ValuesIn(kCpuPaths), path_name);

TEST(TorusAdvanceEdge, MatchesOneAdditionAtATime)
{
    struct edge_case {
        float x, step;
        int64_t n;
    };
    std::vector<edge_case> cases = {
        {10.0f, 1.86e-8f, 100000},     // each step lost in rounding
        {0.0f, 0.1f, 300000},          // through many binades from zero
        {-1000.0f, 0.01f, 300000},     // across zero
        {100.0f, -0.3f, 300000},       // across zero downwards
        {1.0f, 1.5f * std::ldexp(1.0f, -23), 100000},  // every sum a tie
        {1.0f + std::ldexp(1.0f, -23), 2.5f * std::ldexp(1.0f, -23), 100000},  // ties from an odd start
        {3e9f, 4.3e9f, 200000},
        {-2.1e9f, 8.6e9f, 200000},
    };
    // Cases from the table's length on are random.
    std::uniform_real_distribution<float> unit(-1, 1);
    std::uniform_int_distribution<int> exponent(-30, 32);
    std::uniform_int_distribution<int64_t> count(0, 100000);
    const int fixed = int(cases.size());
    for (int n = fixed; n < fixed + 300; ++n) {
        std::mt19937 random = case_generator(3, n);
        const float x = std::ldexp(unit(random), exponent(random));
        const float step = std::ldexp(unit(random), exponent(random) / 2);
        cases.push_back({x, step, count(random)});
    }
    for (const int n : chosen_cases(int(cases.size()))) {
        const auto& c = cases[n];
        float x = c.x;
        for (int64_t i = 0; i < c.n; ++i)
            x += c.step;
        EXPECT_EQ(advance_edge(c.x, c.step, c.n), x)
            << case_name(n) << ": x " << c.x << " step " << c.step << " n " << c.n;
    }
}
}  // namespace
