// Picture files in and out: SDL_image for reading, libpng's simplified API for writing.
#include "picture_io.h"
#include "picture_size.h"
#include "surface_rows.h"

#include <SDL.h>
#include <SDL_image.h>
#include <png.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// What the decoder may take in all, past which its allocations fail.
constexpr rlim_t kDecoderMemory = rlim_t{2} << 30;
// The decoder's first lines, and no more than this in all.
constexpr size_t kShownMessageBytes = 2048;
// Its reason for giving no picture, which is one short line.
constexpr size_t kReasonBytes = 1024;

constexpr char kPictureTag = 'P';
constexpr char kErrorTag = 'E';
// The tag, then the width and the height.
constexpr size_t kHeadBytes = 1 + 2 * sizeof(int32_t);

// Moves size bytes through a write that may do part of them at a time.
bool write_all(int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

[[noreturn]] void child_fails(int fd, const std::string& message)
{
    write_all(fd, &kErrorTag, 1);
    write_all(fd, message.data(), message.size());
    _exit(1);
}

// A resource limit lowered to soft and hard; one set lower already stays.
void lower_limit(int resource, rlim_t soft, rlim_t hard)
{
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0)
        return;
    limit.rlim_max = std::min(limit.rlim_max, hard);
    limit.rlim_cur = std::min(limit.rlim_max, soft);
    setrlimit(resource, &limit);
}

// The decoders are not ours and not all of them survive a damaged file, so
// they run in a child process of their own, which nothing it does can take
// the converter down with: a memory cap, a limit of processor time, no core
// file, its standard output and error into a pipe that the converter reads
// (and bounds), and it dies with the converter, however that ends. It sends
// the picture's size and then its rows of RGB triples, or an error message.
[[noreturn]] void decode_in_child(const std::string& path, int fd, int messages, pid_t converter, int seconds)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != converter)
        _exit(1);  // the converter ended before the line above
    dup2(messages, STDOUT_FILENO);
    dup2(messages, STDERR_FILENO);
#if !defined(__SANITIZE_ADDRESS__)
    lower_limit(RLIMIT_AS, kDecoderMemory, kDecoderMemory);
#endif
    lower_limit(RLIMIT_CORE, 0, 0);
    // Past the soft limit SIGXCPU ends it, past the hard one SIGKILL.
    lower_limit(RLIMIT_CPU, static_cast<rlim_t>(seconds), static_cast<rlim_t>(seconds) + 1);

    SDL_Surface* surface = IMG_Load(path.c_str());
    if (surface == nullptr)
        child_fails(fd, IMG_GetError());
    // Locked first: the pixels are where they are read only then.
    if (SDL_LockSurface(surface) != 0)
        child_fails(fd, "empty or unusable picture");
    std::string error;
    if (!surface_readable(surface, error))
        child_fails(fd, error);
    const int32_t size[2] = {surface->w, surface->h};
    if (!write_all(fd, &kPictureTag, 1) || !write_all(fd, size, sizeof size))
        _exit(1);
    std::vector<Rgb8> row(static_cast<size_t>(surface->w));
    for (int y = 0; y < surface->h; ++y) {
        surface_row(surface, y, row.data());
        if (!write_all(fd, row.data(), row.size() * sizeof(Rgb8)))
            _exit(1);
    }
    _exit(0);
}

// A pipe whose ends are neither standard input, output nor error, even when
// the converter was started with one of those closed: the child puts the
// messages' end there, which must not close the picture's end.
bool make_pipe(int ends[2])
{
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    for (int i = 0; i < 2; ++i) {
        if (ends[i] > STDERR_FILENO)
            continue;
        const int moved = fcntl(ends[i], F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        close(ends[i]);
        ends[i] = moved;
    }
    if (ends[0] >= 0 && ends[1] >= 0)
        return true;
    for (int i = 0; i < 2; ++i)
        if (ends[i] >= 0)
            close(ends[i]);
    return false;
}

// What the child sends, taken in whatever pieces it comes: the tag, then the
// size and the rows of a picture, or a message.
struct Reception {
    uint8_t head[kHeadBytes] = {};
    size_t head_bytes = 0;
    Picture picture;
    size_t pixel_bytes = 0;  // received of the picture's
    bool refused = false;    // a size that is no picture, or more bytes than it holds
    std::string reason;      // the child's message instead of a picture

    bool picture_complete() const
    {
        return !refused && head_bytes == kHeadBytes && pixel_bytes == picture.pixels.size() * sizeof(Rgb8);
    }
};

void take(Reception& r, const uint8_t* bytes, size_t size)
{
    while (size > 0 && !r.refused) {
        if (r.head_bytes == 0 || (r.head[0] == kPictureTag && r.head_bytes < kHeadBytes)) {
            r.head[r.head_bytes++] = *bytes++;
            --size;
            if (r.head_bytes == kHeadBytes) {
                int32_t wh[2];
                std::memcpy(wh, r.head + 1, sizeof wh);
                if (!picture_size_accepted(wh[0], wh[1]))
                    r.refused = true;
                else
                    r.picture = Picture(wh[0], wh[1]);
            }
            continue;
        }
        if (r.head[0] != kPictureTag) {
            const size_t room = kReasonBytes - std::min(kReasonBytes, r.reason.size());
            r.reason.append(reinterpret_cast<const char*>(bytes), std::min(size, room));
            return;
        }
        const size_t room = r.picture.pixels.size() * sizeof(Rgb8) - r.pixel_bytes;
        if (size > room) {
            r.refused = true;
            return;
        }
        std::memcpy(reinterpret_cast<uint8_t*>(r.picture.pixels.data()) + r.pixel_bytes, bytes, size);
        r.pixel_bytes += size;
        return;
    }
}

// The decoder's own messages on their way to standard error: the first
// lines as they come, then one note that the rest is left out.
struct Messages {
    size_t lines = 0;
    size_t bytes = 0;
    bool line_started = false;
    bool cut = false;
};

void pass_on(Messages& m, const char* text, size_t size)
{
    if (m.cut)
        return;
    size_t shown = 0;
    for (; shown < size && m.lines < size_t{kDecoderMessageLines} && m.bytes < kShownMessageBytes; ++shown, ++m.bytes)
        m.lines += text[shown] == '\n';
    std::fwrite(text, 1, shown, stderr);
    if (shown > 0)
        m.line_started = text[shown - 1] != '\n';
    if (shown == size)
        return;
    m.cut = true;
    std::fprintf(stderr, "%s%s: the decoder's further messages are left out\n", m.line_started ? "\n" : "",
                 kConverterName);
}

using Clock = std::chrono::steady_clock;

int milliseconds_until(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, 60000));
}

// What became of the decoder.
struct Decoding {
    Reception reception;
    bool stopped = false;  // still at work when its time on the clock was up
    int status = 0;
    rusage usage{};
};

// Reads the picture and the messages until both pipes close, then reaps
// the child; past the deadline it is stopped.
void watch(pid_t pid, int picture_end, int message_end, Clock::time_point deadline, Decoding& d)
{
    pollfd ends[2] = {{picture_end, POLLIN, 0}, {message_end, POLLIN, 0}};
    Messages messages;
    std::vector<uint8_t> buffer(1 << 16);
    while ((ends[0].fd >= 0 || ends[1].fd >= 0) && Clock::now() < deadline) {
        if (poll(ends, 2, milliseconds_until(deadline)) < 0 && errno != EINTR)
            break;
        for (pollfd& end : ends) {
            if (end.fd < 0 || end.revents == 0)
                continue;
            const ssize_t n = read(end.fd, buffer.data(), buffer.size());
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0) {
                end.fd = -1;  // closed: poll passes over it
                continue;
            }
            if (&end == &ends[0])
                take(d.reception, buffer.data(), static_cast<size_t>(n));
            else
                pass_on(messages, reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(n));
        }
    }
    for (;;) {
        const pid_t reaped = wait4(pid, &d.status, WNOHANG, &d.usage);
        if (reaped == pid || (reaped < 0 && errno != EINTR))
            return;
        if (Clock::now() >= deadline)
            break;
        poll(nullptr, 0, 10);
    }
    d.stopped = true;
    kill(pid, SIGKILL);
    while (wait4(pid, &d.status, 0, &d.usage) < 0 && errno == EINTR) {
    }
}

double seconds_of(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

std::string seconds_text(int64_t n) { return std::to_string(n) + (n == 1 ? " second" : " seconds"); }

}  // namespace

bool load_picture(const std::string& path, Picture& picture, std::string& error, int seconds)
{
    const std::string failed = "cannot read picture '" + path + "': ";
    // A FIFO would hold the reading of the header until a writer came, and
    // the bytes of a pipe or a device cannot be read twice (the header here,
    // the picture in the decoder).
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = failed + "not a regular file";
        return false;
    }
    int64_t width = 0, height = 0;
    if (declared_size(path, width, height) && too_large(width, height)) {
        error = failed + too_large_message(width, height);
        return false;
    }
    int channel[2], messages[2];
    if (!make_pipe(channel)) {
        error = failed + std::strerror(errno);
        return false;
    }
    if (!make_pipe(messages)) {
        error = failed + std::strerror(errno);
        close(channel[0]);
        close(channel[1]);
        return false;
    }
    std::fflush(nullptr);
    // A parent that ignores SIGCHLD would leave it ignored here, and the
    // system would then reap the decoder before its status could be read.
    signal(SIGCHLD, SIG_DFL);
    const pid_t converter = getpid();
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2 * int64_t{seconds});
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        close(messages[0]);
        decode_in_child(path, channel[1], messages[1], converter, seconds);
    }
    const int fork_error = errno;
    close(channel[1]);
    close(messages[1]);
    if (pid < 0) {
        error = failed + std::strerror(fork_error);
        close(channel[0]);
        close(messages[0]);
        return false;
    }
    Decoding d;
    watch(pid, channel[0], messages[0], deadline, d);
    close(channel[0]);
    close(messages[0]);

    const std::string damaged = ": the file is damaged, or give it more time with --time-limit";
    const double cpu = seconds_of(d.usage.ru_utime) + seconds_of(d.usage.ru_stime);
    if (d.stopped) {
        error = failed + "the decoder was stopped after " + seconds_text(2 * int64_t{seconds}) + " on the clock"
              + damaged;
        return false;
    }
    if (WIFSIGNALED(d.status) && (WTERMSIG(d.status) == SIGXCPU || (WTERMSIG(d.status) == SIGKILL && cpu >= seconds))) {
        error = failed + "the decoder was stopped after " + seconds_text(seconds) + " of processor time" + damaged;
        return false;
    }
    if (WIFSIGNALED(d.status)) {
        error = failed + "the decoder crashed on it (" + strsignal(WTERMSIG(d.status)) +
                "): the file is damaged or not a picture it can take";
        return false;
    }
    if (!d.reception.picture_complete() || !WIFEXITED(d.status) || WEXITSTATUS(d.status) != 0) {
        error = failed + (d.reception.reason.empty() ? "the decoder gave no picture" : d.reception.reason);
        return false;
    }
    picture = std::move(d.reception.picture);
    return true;
}

bool save_png(const std::string& path, const Picture& picture, std::string& error)
{
    static_assert(sizeof(Rgb8) == 3, "pixels are packed RGB triples");
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;

    // First ask for the size, then encode into memory.
    png_alloc_size_t size = 0;
    const void* pixels = picture.pixels.data();
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr)) {
        error = std::string("cannot encode PNG for '") + path + "': " + image.message;
        return false;
    }
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, nullptr)) {
        error = std::string("cannot encode PNG for '") + path + "': " + image.message;
        return false;
    }
    bytes.resize(size);
    return write_file_atomically(path, bytes, error);
}
