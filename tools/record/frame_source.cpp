// The frame source: each demo's start-up and frame loop as its main has
// them, with memory of our own where the demo has the display's.
#include "frame_source.h"

#include "camera.h"
#include "datafile.h"
#include "driver.h"
#include "picture_io.h"
#include "picture_size.h"
#include "rawformats.h"
#include "resample.h"
#include "texture.h"
#include "torus.h"
#include "trifill.h"
#include "tube.h"
#include "xutils.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr size_t kTubeLineBytes = size_t{tube::kScreenSide} * sizeof(tube::word);

// The torus demo's off-screen frame and its screen; the tube demo draws
// into its screen itself, as into its surface. All start zeroed, as the
// display layer's memory does.
alignas(64) uint8_t torus_frame[size_t{kBufferWidth} * kBufferHeight * 4];
alignas(64) uint8_t torus_screen[size_t{kBufferWidth} * kBufferHeight * 4];
alignas(64) tube::word tube_screen[size_t{tube::kScreenSide} * tube::kScreenLines];
uint8_t picture_data[kPictureBytes];

demo_name shown_demo = demo_name::ringspin;
int factor = 4;                       // ringspin's bytes per pixel
buffer_region shown = kWholeBuffer;   // what the torus screen's even lines may hold
camera_state camera;

// A picture that ringtube-convert reads, made into the demo's data file in
// a temporary file, so that the demo's own loader reads it. Empty, with
// error set, when it cannot be converted.
std::string converted_picture(const std::string& path, const RawFormat& format, std::string& error)
{
    Picture picture;
    if (!load_picture(path, picture, error))
        return {};
    picture = scale_area_average(picture, format.width, format.height);
    const std::vector<uint8_t> bytes = encode_picture(format, picture);
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/ringtube-record-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        error = "cannot write a temporary file for the converted picture: " + std::string(std::strerror(errno));
        if (fd >= 0) {
            close(fd);
            unlink(name.c_str());
        }
        return {};
    }
    close(fd);
    return name;
}

// The data file to load: the one asked for, converted when it is a
// picture (temporary then), or the demo's own. Empty, with error set, on
// failure.
std::string data_path(const source_request& request, const char* file, const RawFormat& format,
                      const char* role, bool& temporary, std::string& error)
{
    temporary = false;
    if (request.picture.empty()) {
        data_file_error found;
        std::string path = locate_data_file(file, found);
        if (path.empty())
            error = data_file_message(role, found);
        return path;
    }
    int64_t w = 0, h = 0;
    if (!declared_size(request.picture, w, h))
        return request.picture;  // no picture's header: a data file
    temporary = true;
    return converted_picture(request.picture, format, error);
}

bool open_ringspin(const source_request& request, std::string& error)
{
    factor = request.depth / 8;
    const pixel_layout layout = factor == 2 ? kLayout565 : kLayoutXrgb8888;
    bool temporary = false;
    const std::string path = data_path(request, kPictureFile, kImageFormat, kPictureRole, temporary, error);
    if (path.empty())
        return false;
    data_file_error failed;
    const bool loaded = load_picture(path, layout, factor, picture_data, failed);
    if (temporary)
        unlink(path.c_str());
    if (!loaded) {
        error = data_file_message(kPictureRole, temporary ? data_file_error{failed.action, request.picture, failed.reason}
                                                          : failed);
        return false;
    }
    depth = request.depth;
    return true;
}

// As the demo's start-up: the mesh, the filler for the depth, and the
// picture onto the odd lines once; its frame starts zeroed, as the display
// layer hands it out.
void start_ringspin()
{
    torus::init_3d();
    buffer = torus_frame;
    std::memset(torus_frame, 0, sizeof torus_frame);
    trifill = factor == 2 ? trifill16 : trifill32;
    const size_t line_bytes = size_t{kBufferWidth} * factor;
    copy_picture_lines(torus_screen, line_bytes, picture_data, line_bytes, 1, zoom_store::cached);
    shown = kWholeBuffer;
}

bool open_tubewarp(const source_request& request, std::string& error)
{
    bool temporary = false;
    const std::string path = data_path(request, kTextureFile, kTextureFormat, kTextureRole, temporary, error);
    if (path.empty())
        return false;
    data_file_error failed;
    tube::texture = tube::load_texture(path.c_str(), failed);
    if (temporary)
        unlink(path.c_str());
    if (tube::texture == nullptr) {
        error = data_file_message(kTextureRole, temporary ? data_file_error{failed.action, request.picture, failed.reason}
                                                          : failed);
        return false;
    }
    depth = 16;
    return true;
}
}  // namespace

bool open_source(const source_request& request, std::string& error)
{
    shown_demo = request.demo;
    const bool opened = request.demo == demo_name::ringspin ? open_ringspin(request, error)
                                                            : open_tubewarp(request, error);
    if (opened)
        rewind_source();
    return opened;
}

void rewind_source()
{
    if (shown_demo == demo_name::ringspin) {
        start_ringspin();
        return;
    }
    // The camera from its start; line 0 of the screen is never drawn.
    buffer = reinterpret_cast<uint8_t*>(tube_screen);
    camera = camera_state{};
}

demo_screen source_screen()
{
    if (shown_demo == demo_name::ringspin)
        return {torus_screen, kBufferWidth, kBufferHeight, size_t{kBufferWidth} * factor, factor};
    return {reinterpret_cast<const uint8_t*>(tube_screen), tube::kScreenSide, tube::kScreenLines, kTubeLineBytes, 2};
}

void skip_frames(int64_t n)
{
    if (shown_demo == demo_name::ringspin) {
        torus::skip_frames(n);
        return;
    }
    for (int64_t k = 0; k < n; ++k)
        step_camera(camera);
}

demo_screen draw_next_frame()
{
    if (shown_demo == demo_name::ringspin) {
        // The demo's loop: draw, then the even lines onto the screen, the
        // frame cleared for the next as they go; through the cache, as the
        // screen is read back at once.
        const buffer_region drawn = torus::refresh();
        copy_and_clear_even_lines(torus_screen, size_t{kBufferWidth} * factor, buffer,
                                  size_t{kBufferWidth} * factor, 1, drawn, shown, zoom_store::cached);
        shown = drawn;
    } else {
        const camera_view v = advance_camera(camera);
        tube::do_precalc(v.Xd, v.Z, v.dalpha, v.cx, v.cy, v.cz, v.vx1, v.vy1, v.vz1, v.vx2, v.vy2, v.vz2);
        tube::refresh();
    }
    return source_screen();
}
