// Frame pacing through the real pacer, on a clock the test moves: the turns
// of each rate to the nanosecond, and what happens to a late frame.
#include "frame_pacing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
// The test's clock: sleeping moves it to the deadline, plus a late wake-up.
int64_t fake_now = 0;
int64_t oversleep = 0;
int64_t woken_early = 0;  // a signal's wake-up this long before the deadline
std::vector<int64_t> deadlines;  // every sleep_until asked

int64_t fake_clock_now()
{
    return fake_now;
}

void fake_sleep_until(int64_t when)
{
    deadlines.push_back(when);
    if (when > fake_now)
        fake_now = when + oversleep - woken_early;
}

constexpr pacing_clock kFakeClock = {fake_clock_now, fake_sleep_until};

void reset_clock(int64_t start, int64_t late_wakeup)
{
    fake_now = start;
    oversleep = late_wakeup;
    woken_early = 0;
    deadlines.clear();
}

// Paces frames that take no time: the deadlines are the turns themselves.
std::vector<int64_t> turns_of(int rate, int frames)
{
    reset_clock(5, 0);
    frame_pacer pacer = start_pacing(rate, kFakeClock);
    for (int k = 0; k < frames; ++k)
        pace(pacer, kFakeClock);
    for (int64_t& t : deadlines)
        t -= 5;
    return deadlines;
}
}  // namespace

// Turn k is k / rate seconds after the start, to the nanosecond: a period
// rounded to whole milliseconds (60 a second would become 62.5) or to whole
// nanoseconds added up frame after frame (3 x 16666666 is not 50 ms) is wrong.
TEST(FramePacing, TurnsOfEachRateToTheNanosecond)
{
    struct Case {
        int rate;
        std::vector<int64_t> turns;  // after the start, in nanoseconds
    } cases[] = {
        {1, {1000000000, 2000000000, 3000000000}},
        {7, {142857142, 285714285, 428571428, 571428571, 714285714, 857142857, 1000000000, 1142857142}},
        {24, {41666666, 83333333, 125000000}},
        {30, {33333333, 66666666, 100000000}},
        {60, {16666666, 33333333, 50000000, 66666666, 83333333, 100000000}},
        {144, {6944444, 13888888, 20833333, 27777777}},
        {999, {1001001, 2002002, 3003003}},
        {1000, {1000000, 2000000, 3000000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(turns_of(c.rate, static_cast<int>(c.turns.size())), c.turns) << c.rate << " a second";
}

// A long run keeps to the schedule: the 60th turn of 60 a second is one second.
TEST(FramePacing, ASecondOfTurnsIsOneSecond)
{
    for (int rate : {1, 7, 60, 144, 997, 1000}) {
        const std::vector<int64_t> turns = turns_of(rate, 3 * rate + 1);
        EXPECT_EQ(turns[rate - 1], kNanoseconds) << rate;
        EXPECT_EQ(turns[3 * rate - 1], 3 * kNanoseconds) << rate;
        EXPECT_EQ(turns[3 * rate], 3 * kNanoseconds + kNanoseconds / rate) << rate;
    }
}

TEST(FramePacing, NoLimitNeverWaits)
{
    EXPECT_TRUE(turns_of(0, 10).empty());
}

// A simulated run at 1000 frames a second (1 ms turns): each frame takes
// 0.1 ms to draw, frame 5 takes 3.5 ms, and every wait ends 30 us late.
TEST(FramePacing, ALateFrameLosesItsTimeAndTheScheduleStartsAgainFromIt)
{
    constexpr int64_t kPeriod = 1000000;
    constexpr int64_t kOversleep = 30000;
    reset_clock(0, kOversleep);
    frame_pacer pacer = start_pacing(1000, kFakeClock);
    std::vector<int64_t> shown;
    for (int k = 1; k <= 10; ++k) {
        fake_now += k == 5 ? 3500000 : 100000;  // drawing
        pace(pacer, kFakeClock);
        shown.push_back(fake_now);
    }
    // On schedule: late wake-ups do not add up.
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(shown[k - 1], k * kPeriod + kOversleep) << "frame " << k;
    // Frame 5 goes as soon as it is drawn, without waiting...
    EXPECT_EQ(shown[4], shown[3] + 3500000);
    EXPECT_EQ(deadlines.size(), 9u);
    // ...and the turns after it count from it: its lost time is not made up
    // by hurrying the next frames.
    for (int k = 6; k <= 10; ++k)
        EXPECT_EQ(shown[k - 1], shown[4] + (k - 5) * kPeriod + kOversleep) << "frame " << k;
}

// A frame ready exactly at its turn is on time.
TEST(FramePacing, AFrameReadyAtItsTurnKeepsTheSchedule)
{
    reset_clock(0, 0);
    frame_pacer pacer = start_pacing(100, kFakeClock);
    fake_now = 10000000;  // exactly the first turn
    pace(pacer, kFakeClock);
    pace(pacer, kFakeClock);
    ASSERT_EQ(deadlines.size(), 1u);
    EXPECT_EQ(deadlines[0], 20000000);
}

// Whether the frame's turn came: a frame whose wait a signal cut short is
// neither shown nor counted, so every counted frame was shown at its turn
// at the earliest, which is what bounds a paced report's FPS.
TEST(FramePacing, AWaitCutShortSaysSo)
{
    struct Case {
        const char* what;
        int rate;
        int64_t ready;        // when the frame is ready
        int64_t woken_early;  // how long before its turn the wait ends
        bool turn_came;
    };
    const Case cases[] = {
        {"no limit", 0, 0, 0, true},
        {"woken at the turn", 100, 0, 0, true},
        {"woken a nanosecond early", 100, 0, 1, false},
        {"woken half a period early", 100, 0, 5000000, false},
        {"late, so no wait", 100, 20000000, 5000000, true},
    };
    for (const Case& c : cases) {
        reset_clock(0, 0);
        frame_pacer pacer = start_pacing(c.rate, kFakeClock);
        fake_now = c.ready;
        woken_early = c.woken_early;
        EXPECT_EQ(pace(pacer, kFakeClock), c.turn_came) << c.what;
    }
}

// The README and both manuals say what the pacer does with a late frame
// and what the report then shows, in the same words: the bound that
// paced_report_test.sh holds real runs to.
TEST(FramePacing, TheDocumentsSayWhatALateFrameDoes)
{
    const char* said[] = {
        "A frame that is not ready by its turn is shown at once: the time it lost is not made up, "
        "and the turns start again from it",
        "the frames over the whole run, lost time included",
        "at most N + N/D for a run of D milliseconds",
    };
    for (const char* document : {"README.md", "docs/ringspin.6", "docs/tubewarp.6"}) {
        std::ifstream in(std::string(RT_SOURCE_DIR) + "/" + document);
        ASSERT_TRUE(in) << document;
        std::stringstream text;
        text << in.rdbuf();
        // As a reader sees it: one line, no troff fonts, no list indents.
        std::string flat;
        for (char c : text.str())
            flat += c == '\n' ? ' ' : c;
        for (const char* font : {"\\fI", "\\fP", "\\fB"})
            for (size_t k; (k = flat.find(font)) != std::string::npos;)
                flat.erase(k, 3);
        for (size_t k; (k = flat.find("  ")) != std::string::npos;)
            flat.erase(k, 1);
        for (const char* words : said)
            EXPECT_NE(flat.find(words), std::string::npos) << document << ": " << words;
    }
}
