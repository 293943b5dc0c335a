// The tests' private virtual X servers: test processes that start one at the
// same moment (ctest -j, two suites at once) each get a server of their own.
#include "process.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(xserver, ServersStartedTogetherGetDisplaysOfTheirOwn)
{
    constexpr int kServers = 4;
    // The children's scratch files go under ours, which this process removes.
    const std::string scratch = temp_dir();
    ASSERT_FALSE(scratch.empty());
    int go[2], report[2], hold[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(report), 0);
    ASSERT_EQ(pipe(hold), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kServers; ++i) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(go[1]);
            close(report[0]);
            close(hold[1]);
            setenv("TMPDIR", scratch.c_str(), 1);
            char c;
            (void)read(go[0], &c, 1);  // all start when the pipe closes
            {
                xserver x(16, 64, 64);
                // "DISPLAY ANSWERS": the display and whether a client reaches it.
                const bool answers = x.ok() && x.client({"/usr/bin/xdpyinfo"}).status == 0;
                const std::string line = (x.ok() ? x.display() : "none") + (answers ? " yes\n" : " no\n");
                (void)write(report[1], line.data(), line.size());
                (void)read(hold[0], &c, 1);  // keep the server until all have reported
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    close(go[0]);
    close(report[1]);
    close(hold[0]);
    close(go[1]);

    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (lines_of(text).size() < kServers && std::chrono::steady_clock::now() < end) {
        pollfd p{report[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buf[256];
        const ssize_t n = read(report[0], buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(hold[1]);
    close(report[0]);
    for (const pid_t pid : children)
        waitpid(pid, nullptr, 0);

    const std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(lines.size(), static_cast<size_t>(kServers)) << text;
    std::set<std::string> displays;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.substr(line.find(' ')), " yes") << text;
        displays.insert(line.substr(0, line.find(' ')));
    }
    EXPECT_EQ(displays.size(), static_cast<size_t>(kServers)) << text;
    EXPECT_EQ(displays.count("none"), 0u) << text;
}

}  // namespace
