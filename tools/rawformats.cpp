// 5-6-5 packing, byte orders and careful file writing for image.raw and texture.data.
#include "rawformats.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

constexpr int kMax8 = 255;
constexpr int kMax5 = 31;
constexpr int kMax6 = 63;
constexpr int kRedShift = 11;
constexpr int kGreenShift = 5;

// Nearest level of a `levels_max`-level scale, in integers so that every
// machine packs alike.
int round_to_levels(int value8, int levels_max)
{
    return (value8 * levels_max + kMax8 / 2) / kMax8;
}

std::string system_error(const std::string& what, const std::string& path)
{
    return what + " '" + path + "': " + std::strerror(errno);
}

// 0666 less the process's umask, which mkstemp does not apply. In the
// browser build the umask is emscripten's own, which starts at 0777 and says
// nothing of the host's, so files there get the usual 0644.
mode_t new_file_mode()
{
#ifdef __EMSCRIPTEN__
    return 0644;
#else
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
#endif
}

}  // namespace

std::string too_large_message(int64_t width, int64_t height)
{
    const std::string limit = std::to_string(kMaxPictureSide);
    return std::to_string(width) + " x " + std::to_string(height) + " pixels, more than the " + limit + " x "
         + limit + " this converter takes";
}

uint8_t over_black(uint8_t channel, uint8_t alpha)
{
    return static_cast<uint8_t>((channel * alpha + kMax8 / 2) / kMax8);
}

Picture::Picture(int w, int h, Rgb8 fill)
    : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), fill)
{
}

uint16_t pack_rgb565(Rgb8 colour)
{
    const int r = round_to_levels(colour.r, kMax5);
    const int g = round_to_levels(colour.g, kMax6);
    const int b = round_to_levels(colour.b, kMax5);
    return static_cast<uint16_t>((r << kRedShift) | (g << kGreenShift) | b);
}

Rgb8 unpack_rgb565(uint16_t word)
{
    const int r = (word >> kRedShift) & kMax5;
    const int g = (word >> kGreenShift) & kMax6;
    const int b = word & kMax5;
    // Repeating the top bits spreads 0..31 (0..63) over the whole 0..255.
    return Rgb8{static_cast<uint8_t>((r << 3) | (r >> 2)), static_cast<uint8_t>((g << 2) | (g >> 4)),
                static_cast<uint8_t>((b << 3) | (b >> 2))};
}

void store_word(uint16_t word, ByteOrder order, uint8_t* bytes)
{
    const auto high = static_cast<uint8_t>(word >> 8);
    const auto low = static_cast<uint8_t>(word & 0xFF);
    if (order == ByteOrder::most_significant_first) {
        bytes[0] = high;
        bytes[1] = low;
    } else {
        bytes[0] = low;
        bytes[1] = high;
    }
}

uint16_t load_word(const uint8_t* bytes, ByteOrder order)
{
    if (order == ByteOrder::most_significant_first)
        return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
    return static_cast<uint16_t>((bytes[1] << 8) | bytes[0]);
}

std::vector<uint8_t> encode_picture(const RawFormat& format, const Picture& picture)
{
    if (picture.width != format.width || picture.height != format.height)
        throw std::invalid_argument("picture size does not match the raw format");
    std::vector<uint8_t> bytes(byte_size(format));
    for (size_t i = 0; i < word_count(format); ++i)
        store_word(pack_rgb565(picture.pixels[i]), format.order, &bytes[i * kBytesPerWord]);
    return bytes;
}

Picture decode_picture(const RawFormat& format, const std::vector<uint8_t>& bytes)
{
    if (bytes.size() != byte_size(format))
        throw std::invalid_argument("raw data size does not match the raw format");
    Picture picture(format.width, format.height);
    for (size_t i = 0; i < word_count(format); ++i)
        picture.pixels[i] = unpack_rgb565(load_word(&bytes[i * kBytesPerWord], format.order));
    return picture;
}

bool read_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error, size_t most)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        error = system_error("cannot open", path);
        return false;
    }
    bytes.clear();
    constexpr size_t kChunk = 65536;
    std::vector<uint8_t> chunk(kChunk);
    size_t got = 0;
    while (bytes.size() < most
           && (got = std::fread(chunk.data(), 1, std::min(kChunk, most - bytes.size()), f)) > 0)
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    const bool failed = std::ferror(f) != 0;
    if (failed)
        error = system_error("cannot read", path);
    std::fclose(f);
    return !failed;
}

namespace {

// What replacing `path` takes: the file to replace (the one a symbolic link
// points to) and, for an existing file, its status. False with a message for
// an output that may not be replaced.
bool replace_target(const std::string& path, std::string& target, struct stat& old, bool& exists,
                    std::string& error)
{
    target = path;
    exists = false;
    if (lstat(path.c_str(), &old) != 0)
        return true;  // a new file; its directory may be missing, which writing says
    if (S_ISLNK(old.st_mode)) {
        char* real = realpath(path.c_str(), nullptr);
        if (real == nullptr) {
            error = system_error("cannot write through the symbolic link", path);
            return false;
        }
        target = real;
        std::free(real);
        if (stat(target.c_str(), &old) != 0) {
            error = system_error("cannot write", path);
            return false;
        }
    }
    if (!S_ISREG(old.st_mode)) {
        error = "cannot write '" + path + "': it exists and is not a regular file";
        return false;
    }
    // Renaming needs only the directory: the file itself must be writable
    // too, as it would be for writing in place.
    if (access(target.c_str(), W_OK) != 0) {
        error = system_error("cannot write", path);
        return false;
    }
    exists = true;
    return true;
}

// The new file takes the old one's permissions, owner and group.
bool same_status(int fd, const struct stat& old)
{
    struct stat now {};
    if (fstat(fd, &now) != 0)
        return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    return fchmod(fd, old.st_mode & 0777) == 0;
}

}  // namespace

bool write_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes,
                           std::string& error)
{
    std::string target;
    struct stat old {};
    bool exists = false;
    if (!replace_target(path, target, old, exists, error))
        return false;
    // The temporary sits next to the target so that rename stays within one file system.
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = dir + "." + base + ".tmp-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');

    const int fd = mkstemp(name.data());
    if (fd < 0) {
        error = system_error("cannot create a file in the directory of", path);
        return false;
    }
    temp = name.data();

    bool ok = exists ? same_status(fd, old) : fchmod(fd, new_file_mode()) == 0;
    if (!ok)
        error = system_error("cannot give the new file the owner and permissions of", path);
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = system_error("cannot write", path);
            ok = false;
        } else {
            done += static_cast<size_t>(n);
        }
    }
    if (close(fd) != 0 && ok) {
        error = system_error("cannot write", path);
        ok = false;
    }
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) {
        error = system_error("cannot write", path);
        ok = false;
    }
    if (!ok)
        std::remove(temp.c_str());
    return ok;
}
