// Both demos where a run can go wrong from outside: no display, a signal
// that must end the run, data files that are no regular files, and standard
// output that cannot take the report. Under both SDL runtimes; on a virtual X server
// where the display layer's own state matters.
#include "e2e_support.h"

#include <csignal>
#include <filesystem>
#include <thread>

using namespace std::chrono_literals;

namespace {
class FaultRuntime : public runtime_test {};

struct demo {
    const std::string& program;
    const char* window;     // its window's name
    const char* data_file;  // the file it reads from the current directory
    env_changes dummy;      // what its dummy run needs of the spy
};

const demo kDemos[] = {
    {kRingspin, "demo", "image.raw", {{"SPY_FORCE_BPP", "32"}}},
    {kTubewarp, "tubewarp", "texture.data", {}},
};


// Without a display. Left to choose, SDL would pick a driver that shows
// nothing (text art on the terminal, an off-screen surface), or one that
// ends the process itself when there is no terminal type either (a service,
// cron, a container: the classic library's text-mode driver then prints
// "Error opening terminal"). Neither is a display. The last row is an empty
// environment (env -i): no TERM and no XDG_RUNTIME_DIR either, whose absence
// makes SDL2's Wayland probe complain on standard error.
TEST_P(FaultRuntime, NoDisplayAtAll)
{
    const std::string dir = temp_dir();
    const std::string runtime_dir = temp_dir();
    struct Case {
        const char* driver;    // SDL_VIDEODRIVER
        const char* term;      // TERM
        const char* xdg_dir;   // XDG_RUNTIME_DIR
    } cases[] = {
        {"", "xterm", runtime_dir.c_str()},
        {"x11", "xterm", runtime_dir.c_str()},
        {"", "", runtime_dir.c_str()},
        {"x11", "", ""},
        {"", "", ""},
    };
    for (const demo& d : kDemos) {
        for (const Case& c : cases) {
            SCOPED_TRACE(d.program + " with SDL_VIDEODRIVER=" + c.driver + " TERM=" + c.term +
                         " XDG_RUNTIME_DIR=" + c.xdg_dir);
            const run_result r = run({d.program}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""},
                                                   {"SDL_VIDEODRIVER", c.driver}, {"TERM", c.term},
                                                   {"XDG_RUNTIME_DIR", c.xdg_dir},
                                                   {"LD_LIBRARY_PATH", rt().library_path}},
                                     dir, 15s);
            EXPECT_FALSE(r.timed_out);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, kNoDisplay);
        }
    }
}

// SIGQUIT used to let SDL shut itself down inside the signal handler, which
// hung the classic runtime while the main loop was in Xlib (most runs). It
// now ends the run as a key press does. Run several times: the hang depended
// on where the signal landed.
TEST_P(FaultRuntime, SigquitEndsARunOnX)
{
    constexpr int kRuns = 4;
    xserver x(24);
    ASSERT_TRUE(x.ok());
    const std::string dir = temp_dir();
    for (const demo& d : kDemos) {
        for (int n = 0; n < kRuns; ++n) {
            SCOPED_TRACE(d.program + " run " + std::to_string(n));
            child prog({d.program}, x_env(rt(), x.display()), dir);
            ASSERT_FALSE(x.wait_window(d.window).empty());
            std::this_thread::sleep_for(500ms + 250ms * n);
            prog.signal(SIGQUIT);
            const run_result r = prog.wait(10s);
            ASSERT_FALSE(r.timed_out) << "SIGQUIT did not end the run";
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(lines_of(r.out).size(), 11u) << r.out;
        }
    }
}

// A display that stops answering (a stalled ssh -X link, a hung server;
// here the test's own server, stopped) holds the demo inside Xlib, where a
// quit request would wait for good: SIGINT and SIGTERM end the run all the
// same, by the signal itself, once the short grace the program gives its
// loop is over, the report skipped. So do they while SDL is still waiting
// for such a display to let it in. The program allows its loop 750 ms;
// kPromptly leaves room for a loaded machine.
constexpr auto kPromptly = 2500ms;

TEST_P(FaultRuntime, ASignalEndsARunWhoseDisplayStoppedAnswering)
{
    xserver x(24);
    ASSERT_TRUE(x.ok());
    const std::string dir = temp_dir();
    for (const demo& d : kDemos)
        for (const bool from_start : {false, true})
            for (const int sig : {SIGINT, SIGTERM}) {
                SCOPED_TRACE(d.program + (from_start ? ", the display stopped before it started" : "") +
                             ", signal " + std::to_string(sig));
                if (from_start)
                    x.stop();
                child prog({d.program}, x_env(rt(), x.display()), dir);
                if (!from_start) {
                    ASSERT_FALSE(x.wait_window(d.window).empty());
                    std::this_thread::sleep_for(300ms);
                    x.stop();
                }
                std::this_thread::sleep_for(700ms);  // until it waits for the display
                ASSERT_TRUE(prog.running());
                const auto sent = std::chrono::steady_clock::now();
                prog.signal(sig);
                const run_result r = prog.wait(10s);
                const auto took = std::chrono::steady_clock::now() - sent;
                x.resume();
                ASSERT_FALSE(r.timed_out) << "the signal did not end the run";
                EXPECT_EQ(r.status, 128 + sig) << r.err;
                EXPECT_LT(took, kPromptly);
            }
}

// While the display answers, a signal ends the run as a key does: the
// report, status 0. Also in the wait for a paced frame's turn, sent just
// after a frame was shown: at one frame a second the wait would outlast the
// grace if it went on to its turn.
TEST_P(FaultRuntime, ASignalOnAnAnsweringDisplayEndsARunWithItsReport)
{
    xserver x(24);
    ASSERT_TRUE(x.ok());
    const std::string dir = temp_dir();
    const std::string presents = dir + "/presents";
    for (const demo& d : kDemos)
        for (const char* fps : {"", "1"})
            for (const int sig : {SIGINT, SIGTERM}) {
                SCOPED_TRACE(d.program + " at RINGTUBE_FPS=" + fps + ", signal " + std::to_string(sig));
                std::filesystem::remove(presents);
                child prog({d.program}, x_env(rt(), x.display(),
                                              {{"RINGTUBE_FPS", fps}, {"LD_PRELOAD", kSpy},
                                               {"SPY_FRAME_TIMES", presents}}),
                           dir);
                ASSERT_FALSE(x.wait_window(d.window).empty());
                if (*fps == '\0') {
                    std::this_thread::sleep_for(1500ms);
                } else {
                    // The spy logs each present as it starts: the frame after it
                    // waits for its turn, a second on.
                    const auto until = std::chrono::steady_clock::now() + 10s;
                    while (read_file(presents).empty() && std::chrono::steady_clock::now() < until)
                        std::this_thread::sleep_for(2ms);
                    std::this_thread::sleep_for(50ms);  // for that present to return
                }
                const auto sent = std::chrono::steady_clock::now();
                prog.signal(sig);
                const run_result r = prog.wait(10s);
                const auto took = std::chrono::steady_clock::now() - sent;
                ASSERT_FALSE(r.timed_out);
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(lines_of(r.out).size(), 11u) << r.out;
                EXPECT_LT(took, kPromptly);
            }
}

// A second ringspin on the display of a first, whose full screen holds the
// keyboard and pointer: SDL waits for them inside SDL_SetVideoMode, where it
// used to wait for good, deaf to SIGINT and SIGTERM. It gives up after a
// bounded wait, or runs (the layer over SDL2 may get them in time), and a
// signal always ends it.
TEST_P(FaultRuntime, ASecondFullScreenRunGivesUpOrRunsAndASignalEndsIt)
{
    constexpr auto kModeWait = 5s;  // what the display layer allows a mode
    const std::string gave_up = "Error: the display gave no 320 x 200 mode within 5 seconds (another program "
                                "may hold its keyboard and pointer)\n";
    xserver x(24);
    ASSERT_TRUE(x.ok());
    const std::string dir = temp_dir();
    child first({kRingspin}, x_env(rt(), x.display(), {{"RINGTUBE_FPS", "30"}}), dir);
    ASSERT_FALSE(x.wait_window("^demo$").empty());

    // Ended by SIGINT if it is still there once the wait is over: then it ran.
    child second({kRingspin}, x_env(rt(), x.display()), dir);
    const auto start = std::chrono::steady_clock::now();
    while (second.running() && std::chrono::steady_clock::now() - start < kModeWait + 3s)
        std::this_thread::sleep_for(50ms);
    const bool gave_up_in_time = !second.running();
    if (!gave_up_in_time)
        second.signal(SIGINT);
    const run_result r2 = second.wait(5s);
    ASSERT_FALSE(r2.timed_out) << "the second run waited for good, deaf to SIGINT";
    if (gave_up_in_time) {
        EXPECT_GE(std::chrono::steady_clock::now() - start, kModeWait - 500ms);
        EXPECT_EQ(r2.status, 1);
        EXPECT_EQ(r2.out, "");
        EXPECT_EQ(r2.err, gave_up);
    } else {
        EXPECT_EQ(r2.status, 0) << r2.err;
        EXPECT_EQ(lines_of(r2.out).size(), 11u) << r2.out;
    }

    // A signal during the wait ends the program as that signal does.
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE("signal " + std::to_string(sig));
        child third({kRingspin}, x_env(rt(), x.display()), dir);
        std::this_thread::sleep_for(1500ms);
        third.signal(sig);
        const run_result r = third.wait(3s);
        ASSERT_FALSE(r.timed_out) << "the signal was lost";
        if (r.status != 0) {  // 0: it had its mode and ran, and the signal was a quit request
            EXPECT_EQ(r.status, 128 + sig) << r.err;
        }
    }

    first.signal(SIGINT);
    const run_result r1 = first.wait(10s);
    EXPECT_EQ(r1.status, 0) << r1.err;
    EXPECT_EQ(lines_of(r1.out).size(), 11u) << r1.out;
}

struct special_case {
    const char* what;
    special_file kind;
    const char* reason;
};

// Refused before anything waits on them, with the system's own reason where
// the file cannot even be opened (taken before the display is closed). A
// link that leads nowhere is the user's file all the same: it is reported,
// with where it leads, and the default data is not used in its place.
TEST_P(FaultRuntime, DataFilesThatAreNoRegularFilesAreRefusedOnX)
{
    const std::string nowhere = std::string("a symbolic link to '") + kMissingTarget + "': No such file or directory";
    const special_case cases[] = {
        {"FIFO", special_file::fifo, "not a regular file"},
        {"directory", special_file::directory, "not a regular file"},
        {"socket", special_file::socket, "No such device or address"},
        {"dangling symbolic link", special_file::dangling_link, nowhere.c_str()},
    };
    xserver x(24);
    ASSERT_TRUE(x.ok());
    for (const demo& d : kDemos) {
        for (const special_case& c : cases) {
            SCOPED_TRACE(d.program + " with a " + c.what);
            const std::string dir = temp_dir();
            ASSERT_TRUE(make_special_file(dir + "/" + d.data_file, c.kind));
            // Were the default data used instead, the spy would end the run.
            const run_result r = run({d.program},
                                     x_env(rt(), x.display(), {{"LD_PRELOAD", kSpy}, {"SPY_QUIT_AFTER", "2"}}),
                                     dir, 15s);
            EXPECT_FALSE(r.timed_out) << "the program waited on it";
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            const std::string file = std::string("'./") + d.data_file + "' (" + c.reason + ")";
            EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
            std::filesystem::remove_all(dir);
        }
    }
}

struct lost_output_case {
    const char* what;
    const char* redirect;  // for the shell: where standard output goes
    const char* lost;      // what the message says was lost
    const char* reason;
};

// The report written to a full device or a closed standard output: said on
// standard error, and the status is no longer 0.
TEST_P(FaultRuntime, ALostRunReportIsAnError)
{
    const lost_output_case cases[] = {
        {"full device", ">/dev/full", "run report", "No space left on device"},
        {"closed", ">&-", "run report", "Bad file descriptor"},
    };
    for (const demo& d : kDemos) {
        for (const lost_output_case& c : cases) {
            SCOPED_TRACE(d.program + ", standard output " + c.what);
            // exec keeps the pid, so the signal reaches the program.
            child prog({"/bin/sh", "-c", std::string("exec \"$0\" ") + c.redirect, d.program},
                       dummy_env(rt(), d.dummy), temp_dir());
            ASSERT_TRUE(wait_sigint_caught(prog.pid()));
            std::this_thread::sleep_for(100ms);
            prog.signal(SIGINT);
            const run_result r = prog.wait(10s);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, std::string("Error: cannot write the ") + c.lost + " to standard output (" +
                                 c.reason + ")\n");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothRuntimes, FaultRuntime, ::testing::Values(0, 1), runtime_name);

// ringspin's usage text and hint are all it prints for those options.
TEST(FaultOptions, ALostUsageTextIsAnError)
{
    const lost_output_case cases[] = {
        {"--help", ">/dev/full", "usage text", "No space left on device"},
        {"--help", ">&-", "usage text", "Bad file descriptor"},
        {"--bogus", ">/dev/full", "usage hint", "No space left on device"},
    };
    for (const lost_output_case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + c.redirect);
        const run_result r =
            run({"/bin/sh", "-c", std::string("exec \"$0\" ") + c.what + " " + c.redirect, kRingspin});
        EXPECT_EQ(r.status, 1);
        const std::string message =
            std::string("Error: cannot write the ") + c.lost + " to standard output (" + c.reason + ")\n";
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
}
}  // namespace
