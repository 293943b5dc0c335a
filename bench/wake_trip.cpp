// How long one process takes to wake another and be woken back: a byte sent
// through a pipe to a child that sends it back, 20000 times, with the two
// processes on the same CPU and then on two CPUs. A present that waits for
// the X server pays such a round trip every frame, and on a virtual machine
// whose idle CPUs sleep in the host it can cost far more than the frame.
// Prints the least and the median round trip of each placement.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {
constexpr int kTrips = 20000;

double now_us()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

bool pin(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

// Round trips between a parent on cpu a and a child on cpu b, sorted.
std::vector<double> trips(int a, int b)
{
    int there[2], back[2];
    if (pipe(there) != 0 || pipe(back) != 0)
        return {};
    char byte = 0;
    const pid_t child = fork();
    if (child == 0) {
        pin(b);
        for (int n = 0; n < kTrips; ++n)
            if (read(there[0], &byte, 1) != 1 || write(back[1], &byte, 1) != 1)
                break;
        _exit(0);
    }
    std::vector<double> t;
    if (child > 0 && pin(a)) {
        t.reserve(kTrips);
        for (int n = 0; n < kTrips; ++n) {
            const double start = now_us();
            if (write(there[1], &byte, 1) != 1 || read(back[0], &byte, 1) != 1)
                break;
            t.push_back(now_us() - start);
        }
    }
    for (int fd : {there[0], there[1], back[0], back[1]})
        close(fd);
    if (child > 0)
        waitpid(child, nullptr, 0);
    std::sort(t.begin(), t.end());
    return t;
}
}  // namespace

int main()
{
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    struct placement {
        const char* what;
        int a, b;
    } placements[] = {{"same CPU", 0, 0}, {"two CPUs", 0, 1}};
    for (const placement& p : placements) {
        if (p.b >= cpus)
            continue;
        const std::vector<double> t = trips(p.a, p.b);
        if (t.size() != kTrips) {
            std::fprintf(stderr, "wake_trip: the %s round trips failed\n", p.what);
            return 1;
        }
        std::printf("%-9s least %6.1f us   median %6.1f us\n", p.what, t.front(), t[t.size() / 2]);
    }
    return 0;
}
