// Picture files in and out: SDL_image for reading, libpng's simplified API for writing.
#include "picture_io.h"
#include "picture_size.h"

#include <SDL.h>
#include <SDL_image.h>
#include <png.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// One pixel of a locked surface, of any depth, as a raw value for SDL_GetRGBA.
Uint32 read_pixel(const SDL_Surface* s, int x, int y)
{
    const auto* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    switch (s->format->BytesPerPixel) {
    case 1:
        return *p;
    case 2: {
        Uint16 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case 3:
        // Three-byte pixels keep the machine's byte order too.
        if (SDL_BYTEORDER == SDL_BIG_ENDIAN)
            return static_cast<Uint32>(p[0] << 16 | p[1] << 8 | p[2]);
        return static_cast<Uint32>(p[0] | p[1] << 8 | p[2] << 16);
    default: {
        Uint32 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    }
}

// What the decoder may take in all, past which its allocations fail.
constexpr rlim_t kDecoderMemory = rlim_t{2} << 30;
constexpr char kPictureTag = 'P';
constexpr char kErrorTag = 'E';

// Moves size bytes through a read or a write that may do part of them at a
// time; step(done) moves some of the rest.
template <class Step>
bool whole(size_t size, Step step)
{
    for (size_t done = 0; done < size;) {
        const ssize_t n = step(done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool write_all(int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    return whole(size, [&](size_t done) { return write(fd, p + done, size - done); });
}

bool read_all(int fd, void* data, size_t size)
{
    auto* p = static_cast<uint8_t*>(data);
    return whole(size, [&](size_t done) { return read(fd, p + done, size - done); });
}

[[noreturn]] void child_fails(int fd, const std::string& message)
{
    write_all(fd, &kErrorTag, 1);
    write_all(fd, message.data(), message.size());
    _exit(1);
}

// The decoders are not ours and not all of them survive a damaged file, so
// they run in a child process of their own, with a memory cap: a crash or an
// exhausted allocation there ends only the child. It sends the picture's size
// and then its rows of RGB triples, or an error message.
[[noreturn]] void decode_in_child(const std::string& path, int fd)
{
#if !defined(__SANITIZE_ADDRESS__)
    const rlimit cap{kDecoderMemory, kDecoderMemory};
    setrlimit(RLIMIT_AS, &cap);
#endif
    SDL_Surface* surface = IMG_Load(path.c_str());
    if (surface == nullptr)
        child_fails(fd, IMG_GetError());
    if (!picture_size_accepted(surface->w, surface->h))
        child_fails(fd, surface->w <= 0 || surface->h <= 0 ? "empty or unusable picture"
                                                         : too_large_message(surface->w, surface->h));
    if (SDL_LockSurface(surface) != 0)
        child_fails(fd, "empty or unusable picture");
    const int32_t size[2] = {surface->w, surface->h};
    if (!write_all(fd, &kPictureTag, 1) || !write_all(fd, size, sizeof size))
        _exit(1);
    std::vector<Rgb8> row(static_cast<size_t>(surface->w));
    for (int y = 0; y < surface->h; ++y) {
        for (int x = 0; x < surface->w; ++x) {
            Uint8 r = 0, g = 0, b = 0, a = 0;
            SDL_GetRGBA(read_pixel(surface, x, y), surface->format, &r, &g, &b, &a);
            row[static_cast<size_t>(x)] = Rgb8{over_black(r, a), over_black(g, a), over_black(b, a)};
        }
        if (!write_all(fd, row.data(), row.size() * sizeof(Rgb8)))
            _exit(1);
    }
    _exit(0);
}

// The picture the child sends, or false with its message.
bool receive_picture(int fd, Picture& picture, std::string& message)
{
    char tag = 0;
    if (!read_all(fd, &tag, 1))
        return false;
    if (tag != kPictureTag) {
        char text[512];
        ssize_t n;
        while ((n = read(fd, text, sizeof text)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                message.append(text, static_cast<size_t>(n));
        return false;
    }
    int32_t size[2];
    if (!read_all(fd, size, sizeof size) || !picture_size_accepted(size[0], size[1]))
        return false;
    picture = Picture(size[0], size[1]);
    return read_all(fd, picture.pixels.data(), picture.pixels.size() * sizeof(Rgb8));
}

}  // namespace

bool load_picture(const std::string& path, Picture& picture, std::string& error)
{
    const std::string failed = "cannot read picture '" + path + "': ";
    int64_t width = 0, height = 0;
    if (declared_size(path, width, height) && too_large(width, height)) {
        error = failed + too_large_message(width, height);
        return false;
    }
    int channel[2];
    if (pipe(channel) != 0) {
        error = failed + std::strerror(errno);
        return false;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        error = failed + std::strerror(errno);
        close(channel[0]);
        close(channel[1]);
        return false;
    }
    if (pid == 0) {
        close(channel[0]);
        decode_in_child(path, channel[1]);
    }
    close(channel[1]);
    std::string message;
    const bool received = receive_picture(channel[0], picture, message);
    close(channel[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        error = failed + "the decoder crashed on it (" + strsignal(WTERMSIG(status)) +
                "): the file is damaged or not a picture it can take";
        return false;
    }
    if (!received) {
        error = failed + (message.empty() ? "the decoder gave no picture" : message);
        return false;
    }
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
