// ringtube-record: frames of ringspin or tubewarp, exactly as a run shows
// them, rendered without any display and written as a PNG picture, an
// animated PNG, one PNG a frame, or a clip through ffmpeg.
#include "ffmpeg_pipe.h"
#include "frame_source.h"
#include "output_check.h"
#include "output_file.h"
#include "png_frames.h"
#include "project.h"
#include "run_settings.h"
#include "zoom.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr const char* kName = "ringtube-record";
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsageError = 2;

// Small enough that a count of frames also fits an int, which record_png relies on when it fills
// clip.frames.
constexpr int64_t kMostFrame = 1000000000;  // the last frame one may ask for
constexpr int64_t kDefaultLast = 180;       // three seconds at 60 frames a second
constexpr int kDefaultFps = 60;
constexpr int kDefaultDepth = 32;

enum class output_kind { png, directory, webm, mp4, gif };

struct request {
    source_request source;
    // Both ends are included, so the range holds last - first + 1 frames.
    int64_t first = 1, last = kDefaultLast;
    // Tells a range that was asked for from the default one, as a .png without --frames shrinks to
    // a single frame.
    bool frames_given = false;
    int scale = 1;
    int fps = kDefaultFps;
    std::string out;
    output_kind kind = output_kind::png;
};

constexpr const char* kUsage =
    "Usage: ringtube-record ringspin|tubewarp [OPTIONS] OUT\n"
    "Renders frames of a demo exactly as a run shows them, without any display,\n"
    "and writes them to OUT, as its name says:\n"
    "  OUT.png     an animated PNG of the frames, which loops; of one frame, a picture\n"
    "  OUT.webm    a clip through ffmpeg: VP9, lossless\n"
    "  OUT.mp4     a clip through ffmpeg: H.264 in its lossless RGB form\n"
    "  OUT.gif     a clip through ffmpeg: each frame with a palette of its own\n"
    "              colours, lossless where a frame has at most 256\n"
    "  DIR/        one PNG a frame, DIR/DEMO-FRAME.png (a directory there, or a name\n"
    "              ending in /, made if it is not there)\n"
    "\n"
    "Options:\n"
    "  --frames A-B    frames A to B of a run, the first being 1, the last at most\n"
    "                  1000000000; --frames N is frame N alone. Default: 1-180, three\n"
    "                  seconds at 60 frames a second; a .png without --frames is\n"
    "                  frame 180 alone\n"
    "  --scale N       every pixel an N x N square, as RINGTUBE_SCALE=N shows it:\n"
    "                  1 to 16 (default 1)\n"
    "  --fps F         the pace of an animated PNG and of a clip, 1 to 1000 frames a\n"
    "                  second (default 60)\n"
    "  --picture FILE  ringspin's background or tubewarp's texture: a data file\n"
    "                  (image.raw, texture.data) or a picture ringtube-convert reads,\n"
    "                  converted as its to-image or to-texture does. Default: the\n"
    "                  demo's own file, looked for where the demo looks\n"
    "  --depth 16|32   ringspin's pixels, as on a 16- or a 32-bit display (default\n"
    "                  32, the depth of a usual desktop, at which the picture keeps\n"
    "                  its colours whole); tubewarp draws at 16 bits only\n"
    "  --help, -h      show this text\n"
    "\n"
    "PNG pixels are 8-bit RGB; 16-bit pixels are widened by shifting, their low\n"
    "bits zero, as the demos show them on a 24-bit display. A clip needs ffmpeg\n"
    "(Debian's package ffmpeg). OUT is written under a temporary name and renamed\n"
    "once complete: a failed or interrupted run leaves nothing under its name.\n"
    "Exit status: 0 on success, 1 when a file cannot be read or written or ffmpeg\n"
    "fails, 2 on a usage error.\n";

// Returns the exit status, so that a caller can report and leave in one statement: return
// fail(...).
int fail(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", kName, message.c_str());
    return kFailed;
}

int usage_error(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kName, message.c_str(), kName);
    return kUsageError;
}

// A whole number from lo to hi, digits only.
bool read_number(const std::string& text, int64_t lo, int64_t hi, int64_t& value)
{
    // Eighteen digits stay below 10^18, which fits int64_t, so stoll cannot overflow. A sign, a
    // space or a decimal point is refused here as well.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoll(text);
    return value >= lo && value <= hi;
}

std::string lower(std::string s)
{
    // Changes ASCII letters only, whatever the locale; other bytes of a UTF-8 name pass through
    // unchanged.
    for (char& c : s)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

bool ends_with(const std::string& s, const std::string& end)
{
    // The sizes are compared first, as the unsigned subtraction would wrap round for a string
    // shorter than end.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

bool is_directory(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a link to a directory counts as a directory.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The options into r; a usage error's status, or kOk.
int read_request(int argc, char** argv, request& r, bool& help)
{
    // Counting from 1 keeps these values apart from the characters getopt_long returns: 'h', ':'
    // and '?'.
    enum { kFrames = 1, kScale, kFps, kPicture, kDepth, kHelp };
    static const option options[] = {
        {"frames", required_argument, nullptr, kFrames}, {"scale", required_argument, nullptr, kScale},
        {"fps", required_argument, nullptr, kFps},       {"picture", required_argument, nullptr, kPicture},
        {"depth", required_argument, nullptr, kDepth},   {"help", no_argument, nullptr, kHelp},
        {nullptr, 0, nullptr, 0},
    };
    // getopt's own messages are silenced, as usage_error words them. The colon that starts the
    // short options below makes a missing value come back as ':' instead of '?'.
    opterr = 0;
    // 0 stands for "not given". It lets ringspin take its default, and tubewarp refuse a 32 that
    // was asked for without refusing a plain call.
    int depth = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":h", options, nullptr)) != -1) {
        const std::string arg = optarg != nullptr ? optarg : "";
        int64_t v = 0;
        switch (c) {
        case kHelp:
        case 'h':
            // Help ends the reading at once: what follows it is not checked, and a demo and OUT
            // are not required. A wrong option before it is still reported.
            help = true;
            return kOk;
        case kFrames: {
            const size_t dash = arg.find('-');
            // "5-9" gives a = "5" and b = "9". "7" has no dash, so both are "7". "5-" leaves b
            // empty and "1-2-3" leaves it "2-3", and read_number refuses both.
            const std::string a = arg.substr(0, dash), b = dash == std::string::npos ? a : arg.substr(dash + 1);
            int64_t first = 0, last = 0;
            if (!read_number(a, 1, INT64_MAX / 2, first) || !read_number(b, 1, INT64_MAX / 2, last) ||
                first > last)
                return usage_error("--frames takes A-B, frames A to B with 1 <= A <= B, or N, not '" + arg + "'");
            // Checked apart from the form of the argument, so that a well-formed range that goes
            // too far gets a message naming the limit.
            if (last > kMostFrame)
                return usage_error("--frames goes up to frame " + std::to_string(kMostFrame) + ", not " +
                                   std::to_string(last));
            r.first = first, r.last = last, r.frames_given = true;
            break;
        }
        case kScale:
            if (!read_number(arg, 1, kMaxScale, v))
                return usage_error("--scale takes a whole number from 1 to " + std::to_string(kMaxScale) +
                                   ", not '" + arg + "'");
            r.scale = static_cast<int>(v);
            break;
        case kFps:
            if (!read_number(arg, 1, kMaxFrameRate, v))
                return usage_error("--fps takes a whole number from 1 to " + std::to_string(kMaxFrameRate) +
                                   ", not '" + arg + "'");
            r.fps = static_cast<int>(v);
            break;
        case kPicture:
            if (arg.empty())
                return usage_error("--picture takes a file");
            r.source.picture = arg;
            break;
        case kDepth:
            if (arg != "16" && arg != "32")
                return usage_error("--depth takes 16 or 32, not '" + arg + "'");
            depth = std::stoi(arg);
            break;
        case ':':
            return usage_error(std::string("option '") + argv[optind - 1] + "' needs a value");
        default:
            return usage_error(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    // getopt_long has moved the arguments that are not options to the end, so options may also
    // stand between or after these two.
    if (argc - optind != 2)
        return usage_error("it takes a demo, ringspin or tubewarp, and OUT");
    const std::string demo = argv[optind];
    if (demo == "ringspin") {
        r.source.demo = demo_name::ringspin;
        r.source.depth = depth != 0 ? depth : kDefaultDepth;
    } else if (demo == "tubewarp") {
        if (depth == 32)
            return usage_error("tubewarp draws at 16 bits only: --depth 16, or no --depth");
        r.source.demo = demo_name::tubewarp;
        r.source.depth = 16;
    } else {
        return usage_error("the demo is ringspin or tubewarp, not '" + demo + "'");
    }
    r.out = argv[optind + 1];
    if (r.out.empty())
        return usage_error("OUT is empty");
    // Only the copy used to compare the ending is lowered, so "A.PNG" is taken as a PNG and still
    // written under the name as given.
    const std::string name = lower(r.out);
    // The directory test comes before the endings: a directory already there and called "clip.gif"
    // receives one PNG a frame.
    if (ends_with(r.out, "/") || is_directory(r.out))
        r.kind = output_kind::directory;
    else if (ends_with(name, ".png"))
        r.kind = output_kind::png;
    else if (ends_with(name, ".webm"))
        r.kind = output_kind::webm;
    else if (ends_with(name, ".mp4"))
        r.kind = output_kind::mp4;
    else if (ends_with(name, ".gif"))
        r.kind = output_kind::gif;
    else
        return usage_error("OUT names a .png, .webm, .mp4 or .gif file, or a directory, not '" + r.out + "'");
    // The default 1-180 becomes frame 180 alone. Clips and directories keep the whole default
    // range.
    if (r.kind == output_kind::png && !r.frames_given)
        r.first = r.last;
    return kOk;
}

// ---------------------------------------------------------------- progress
// A line on standard error that a long recording keeps up to date, when
// standard error is a terminal: frames done, frames a second, time left.
struct progress {
    // Set once a line has been drawn, so that end_progress erases only a line that is there.
    bool shown = false;
    bool terminal = false;
    std::chrono::steady_clock::time_point start, last;
    int64_t total = 0;
    const char* what = "";
};

progress start_progress(int64_t total, const char* what)
{
    progress p;
    p.terminal = isatty(STDERR_FILENO) == 1;
    p.start = p.last = std::chrono::steady_clock::now();
    p.total = total;
    p.what = what;
    return p;
}

void show_progress(progress& p, int64_t done)
{
    if (!p.terminal)
        return;
    // The steady clock is not moved when the system time is set, so the elapsed time cannot jump
    // or run backwards.
    const auto now = std::chrono::steady_clock::now();
    const double since = std::chrono::duration<double>(now - p.start).count();
    // Only a recording that takes a while says how far it is, a few times a second.
    if (since < 1.0 || std::chrono::duration<double>(now - p.last).count() < 0.25)
        return;
    p.last = now;
    p.shown = true;
    // With 90 of 180 frames done after 3 seconds the rate is 30 a second, and the 90 left take 3
    // more.
    const double rate = done / since;
    const double left = rate > 0 ? (p.total - done) / rate : 0;
    // The carriage return goes back to the start of the line, and the escape sequence clears what
    // a longer earlier text left at its end.
    std::fprintf(stderr, "\r%s: %s frame %" PRId64 " of %" PRId64 ", %.0f frames a second, %.0f s left\033[K", kName,
                 p.what, done, p.total, rate, left);
    std::fflush(stderr);
}

void end_progress(progress& p)
{
    if (p.shown)
        std::fputs("\r\033[K", stderr);
    p.shown = false;
}

// ---------------------------------------------------------------- frames
// The screen as 0x00RRGGBB pixels at scale n, as the display layer's zoom
// shows it: 32-bit pixels bit for bit, 5-6-5 widened; stored through the
// cache, as the frames are read back at once.
void zoomed(const demo_screen& s, int n, std::vector<uint32_t>& out)
{
    // The buffer belongs to the caller and is reused from frame to frame, so after the first frame
    // of a size this allocates nothing. 320 x 200 at scale 2 takes 640 x 400 pixels.
    out.resize(size_t(s.width) * n * s.height * n);
    // In bytes, with no padding between lines: add_png_frame and the raw video for ffmpeg both
    // need the lines back to back.
    const size_t pitch = size_t(s.width) * n * sizeof(uint32_t);
    auto* dst = reinterpret_cast<uint8_t*>(out.data());
    if (s.bytes_per_pixel == 2)
        zoom_frame_565(dst, pitch, s.pixels, s.pitch, s.width, s.height, n, {16, 8, 0}, zoom_store::cached);
    else
        zoom_frame(dst, pitch, s.pixels, s.pitch, s.width, s.height, 4, n, zoom_store::cached);
}

const char* demo_text(demo_name d)
{
    return d == demo_name::ringspin ? "ringspin" : "tubewarp";
}

// Frames first to last of the open source, from the start of a run, each
// handed to put (screen, number); false once put is.
template <typename Put>
bool each_frame(const request& r, const char* what, Put put)
{
    // Makes each pass independent of the one before: record_png may walk the same frames twice,
    // first for their colours and then to write them.
    rewind_source();
    // To begin at frame 100, 99 frames are stepped over undrawn, and the next one drawn is number
    // 100.
    skip_frames(r.first - 1);
    progress p = start_progress(r.last - r.first + 1, what);
    for (int64_t n = r.first; n <= r.last; ++n) {
        if (!put(draw_next_frame(), n)) {
            // The progress line is cleared before the caller prints its error, which would
            // otherwise land on the same line.
            end_progress(p);
            return false;
        }
        show_progress(p, n - r.first + 1);
    }
    end_progress(p);
    return true;
}

// The colours of the frames, when there are at most 256; empty otherwise.
void clip_palette(const request& r, std::vector<uint32_t>& palette)
{
    std::vector<uint32_t> frame;
    const bool few = each_frame(r, "looking at the colours of", [&](const demo_screen& s, int64_t) {
        // Scale 1 is enough here, as enlarging a pixel to a square adds no colour.
        zoomed(s, 1, frame);
        // A false return also stops each_frame, so the pass ends at the frame that brings the
        // 257th colour instead of drawing the rest.
        return gather_colours(frame.data(), s.width, s.height, palette);
    });
    // After a failed gathering the set still holds 256 colours. It must be emptied, as the PNG
    // writer takes any palette that is not empty as complete and would write wrong indices for the
    // missing colours.
    if (!few)
        palette.clear();
}

std::string megabytes(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return "?";
    char text[32];
    // The same test picks the format and the value, so the two must change together. 99999 bytes
    // print as "100 kB" and 100000 as "0.1 MB".
    std::snprintf(text, sizeof text, st.st_size >= 100000 ? "%.1f MB" : "%.0f kB",
                  st.st_size >= 100000 ? st.st_size / 1e6 : st.st_size / 1e3);
    return text;
}

int record_png(const request& r)
{
    std::string error;
    const int64_t count = r.last - r.first + 1;
    png_clip clip;
    // A PNG's palette comes before its image data, so the colours of all frames must be known
    // before the first is written. An animation is therefore rendered twice; a single frame
    // gathers its colours in the writing pass below.
    if (count > 1)
        clip_palette(r, clip.palette);
    output_file out;
    if (!open_output(out, r.out, error))
        return fail(error);
    png_writer w;
    std::vector<uint32_t> frame;
    const bool done = each_frame(r, "writing", [&](const demo_screen& s, int64_t) {
        zoomed(s, 1, frame);
        // written stays 0 until a frame has been added, and a failed frame ends the loop, so the
        // clip is begun exactly once, with the size of the first screen.
        if (w.written == 0) {
            clip.width = s.width, clip.height = s.height, clip.scale = r.scale;
            clip.frames = static_cast<int>(count), clip.fps = r.fps;
            // For several frames the palette is already settled, and gathering here would judge it
            // by the first frame alone.
            if (count == 1 && !gather_colours(frame.data(), s.width, s.height, clip.palette))
                clip.palette.clear();
            begin_png(w, out.stream, clip);
        }
        return add_png_frame(w, frame.data(), error);
    });
    // The order matters: end_png checks the number of frames and writes the closing chunk, and
    // only then may the file take its final name. When commit_output fails it has already
    // discarded the file; the second discard finds the stream null and does not close it again.
    if (!done || !end_png(w, error) || !commit_output(out, error)) {
        discard_output(out);
        return fail(error.empty() ? "cannot write '" + r.out + "'" : error);
    }
    const demo_screen s = source_screen();
    if (count == 1)
        std::printf("Wrote %s: frame %" PRId64 " of %s, %d x %d pixels (%s)\n", r.out.c_str(), r.first,
                    demo_text(r.source.demo), s.width * r.scale, s.height * r.scale, megabytes(r.out).c_str());
    else
        std::printf("Wrote %s: frames %" PRId64 " to %" PRId64 " of %s, %d x %d pixels, an animated PNG that "
                    "loops at %d frames a second (%s)\n",
                    r.out.c_str(), r.first, r.last, demo_text(r.source.demo), s.width * r.scale,
                    s.height * r.scale, r.fps, megabytes(r.out).c_str());
    return kOk;
}

int record_directory(const request& r)
{
    std::string error;
    std::string dir = r.out;
    // Trailing slashes go, so that the paths built below have just one. The size test keeps "/"
    // itself from becoming empty.
    while (dir.size() > 1 && ends_with(dir, "/"))
        dir.pop_back();
    // mkdir makes the last level only, so the parent directory must be there already.
    if (!is_directory(dir) && mkdir(dir.c_str(), 0777) != 0)
        return fail("cannot make the directory '" + dir + "': " + std::strerror(errno));
    // The width comes from the last number, so the names sort in frame order: with 180 as the
    // last, frame 7 is written as "007".
    const int digits = static_cast<int>(std::to_string(r.last).size());
    std::vector<uint32_t> frame;
    const bool done = each_frame(r, "writing", [&](const demo_screen& s, int64_t n) {
        char number[24];
        std::snprintf(number, sizeof number, "%0*" PRId64, digits, n);
        const std::string path = dir + "/" + demo_text(r.source.demo) + "-" + number + ".png";
        zoomed(s, 1, frame);
        // Each file stands alone, so every frame starts with an empty palette and may be indexed
        // even when the whole range has more than 256 colours. frames keeps its default of 1,
        // which gives a plain PNG.
        png_clip clip;
        clip.width = s.width, clip.height = s.height, clip.scale = r.scale;
        if (!gather_colours(frame.data(), s.width, s.height, clip.palette))
            clip.palette.clear();
        // Every frame is opened and committed by itself. If frame 50 of a run from 1 fails, the 49
        // files before it stay and nothing is left of the 50th.
        output_file out;
        png_writer w;
        if (!open_output(out, path, error))
            return false;
        begin_png(w, out.stream, clip);
        if (!add_png_frame(w, frame.data(), error) || !end_png(w, error) || !commit_output(out, error)) {
            discard_output(out);
            return false;
        }
        return true;
    });
    if (!done)
        return fail(error);
    const demo_screen s = source_screen();
    std::printf("Wrote %s: frames %" PRId64 " to %" PRId64 " of %s, one PNG of %d x %d pixels a frame\n",
                dir.c_str(), r.first, r.last, demo_text(r.source.demo), s.width * r.scale, s.height * r.scale);
    return kOk;
}

// ffmpeg's arguments for a clip of w x h pixels into path.
std::vector<std::string> ffmpeg_arguments(const request& r, int w, int h, const std::string& path)
{
    // The zoom's 32-bit pixels as bytes: blue, green, red, zero on a
    // little-endian machine.
    const char* raw = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? "bgr0" : "0rgb";
    // Raw video has no header, so pixel format, size and rate must all be stated, and must come
    // before -i to describe the input. Options after it apply to the output.
    std::vector<std::string> a = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats",
                                  "-f", "rawvideo", "-pix_fmt", raw,
                                  "-video_size", std::to_string(w) + "x" + std::to_string(h),
                                  "-framerate", std::to_string(r.fps), "-i", "pipe:0"};
    switch (r.kind) {
    // Each kind names its container with -f, because the temporary file's name ends in random
    // characters and ffmpeg could not tell the format from it.
    case output_kind::webm:
        // VP9 keeps RGB exact in its 4:4:4 planar form, lossless.
        a.insert(a.end(), {"-c:v", "libvpx-vp9", "-lossless", "1", "-pix_fmt", "gbrp", "-row-mt", "1", "-f", "webm"});
        break;
    case output_kind::mp4:
        a.insert(a.end(), {"-c:v", "libx264rgb", "-qp", "0", "-pix_fmt", "rgb24", "-movflags", "+faststart", "-f",
                           "mp4"});
        break;
    // Leaving out the reserved transparent entry gives all 256 palette places to colours. For the
    // gif format, a -loop of 0 repeats without end.
    default:
        // Each frame its own palette of the colours it has, undithered.
        a.insert(a.end(), {"-filter_complex",
                           "split[a][b];[a]palettegen=stats_mode=single:reserve_transparent=0[p];"
                           "[b][p]paletteuse=new=1:dither=none",
                           "-loop", "0", "-f", "gif"});
        break;
    }
    // The temporary file exists already, created empty by open_output, so ffmpeg must be told to
    // overwrite it.
    a.insert(a.end(), {"-y", path});
    return a;
}

const char* clip_text(output_kind k)
{
    switch (k) {
    case output_kind::webm:
        return "a WebM clip (VP9, lossless)";
    case output_kind::mp4:
        return "an MP4 clip (H.264, lossless RGB)";
    // The default means GIF only because main sends the png and directory kinds elsewhere.
    default:
        return "an animated GIF";
    }
}

int record_clip(const request& r, const std::string& ffmpeg)
{
    std::string error;
    const demo_screen s = source_screen();
    output_file out;
    if (!open_output(out, r.out, error))
        return fail(error);
    std::fclose(out.stream);  // ffmpeg writes the temporary file by its name
    // The null stream tells commit_output to set the mode by name, and keeps discard_output from
    // closing the stream a second time.
    out.stream = nullptr;
    ffmpeg_run run;
    // The size given is the scaled one and must agree with the buffers fed below, as ffmpeg cuts
    // the stream into frames by it alone. At scale 2, a 320 x 200 screen makes 640 x 400 x 4 =
    // 1024000 bytes a frame.
    if (!start_ffmpeg(run, ffmpeg, ffmpeg_arguments(r, s.width * r.scale, s.height * r.scale, out.temporary),
                      error)) {
        discard_output(out);
        return fail(error);
    }
    std::vector<uint32_t> frame;
    const bool fed = each_frame(r, "writing", [&](const demo_screen& shown, int64_t) {
        // The scaling is done here, while the PNG paths pass scale 1 and leave it to the writer.
        zoomed(shown, r.scale, frame);
        return feed_ffmpeg(run, frame.data(), frame.size() * sizeof(uint32_t), error);
    });
    std::string ended;
    // Called whether or not the feeding succeeded, and before the temporary file is committed or
    // removed.
    const bool finished = finish_ffmpeg(run, ended);
    if (!fed || !finished || !commit_output(out, error)) {
        discard_output(out);
        // When ffmpeg itself failed, its own message is preferred, as an error in feeding it may
        // be only a consequence.
        return fail(!finished ? ended : error);
    }
    std::printf("Wrote %s: frames %" PRId64 " to %" PRId64 " of %s, %d x %d pixels, %s at %d frames a second (%s)\n",
                r.out.c_str(), r.first, r.last, demo_text(r.source.demo), s.width * r.scale, s.height * r.scale,
                clip_text(r.kind), r.fps, megabytes(r.out).c_str());
    return kOk;
}
}  // namespace

int main(int argc, char** argv)
{
    request r;
    bool help = false;
    // A status of kOk covers both a complete request and a call for help, so help is looked at
    // separately below.
    const int status = read_request(argc, argv, r, help);
    if (status != kOk)
        return status;
    if (help) {
        std::fputs(kUsage, stdout);
        std::printf("\nReport bugs to %s; home page: %s\n", kContactEmail, kWebsite);
        return output_written("usage text") ? kOk : kFailed;
    }
    // What the output needs, before any frame is drawn.
    std::string why;
    if (r.kind == output_kind::directory) {
        std::string dir = r.out;
        // With the slash left on, unwritable("out/new/") would look for the directory "out/new"
        // instead of its parent "out".
        while (dir.size() > 1 && ends_with(dir, "/"))
            dir.pop_back();
        // Three cases follow: a directory that is there must itself be writable, another kind of
        // entry under the name is refused, and a missing one depends on its parent. lstat also
        // notices a link that leads nowhere.
        struct stat st {};
        if (is_directory(dir))
            why = access(dir.c_str(), W_OK | X_OK) == 0 ? "" : "it may not be written";
        else if (lstat(dir.c_str(), &st) == 0)
            why = "it is there and is not a directory";
        else
            why = unwritable(dir);
    } else {
        why = unwritable(r.out);
    }
    if (!why.empty())
        return usage_error("cannot write '" + r.out + "': " + why);

    const bool clip = r.kind != output_kind::png && r.kind != output_kind::directory;
    // Looked for before the demo's data is loaded, so a missing ffmpeg is reported without that
    // work. The path found is handed on to record_clip.
    const std::string ffmpeg = clip ? find_program("ffmpeg") : "";
    if (clip && ffmpeg.empty())
        return fail("writing '" + r.out + "' needs ffmpeg, which is not installed: it comes in Debian's package "
                    "ffmpeg (apt-get install ffmpeg)");
    std::string error;
    if (!open_source(r.source, error))
        return fail(error);

    // Set before the first temporary file is made. It also ignores SIGPIPE for the whole process,
    // so if ffmpeg dies early a write to its pipe returns an error, and the temporary file can
    // still be removed.
    remove_output_on_signals();
    int result = kOk;
    switch (r.kind) {
    case output_kind::png:
        result = record_png(r);
        break;
    case output_kind::directory:
        result = record_directory(r);
        break;
    default:
        result = record_clip(r, ffmpeg);
        break;
    }
    // The record functions have already printed their reason through fail, so only the status is
    // passed on.
    if (result != kOk)
        return result;
    return output_written("what it wrote") ? kOk : kFailed;
}
