// ringtube-convert: turns pictures into the demos' raw data files and back,
// and writes the default files.
#include "default_data.h"
#include "output_check.h"
#include "picture_io.h"
#include "picture_size.h"
#include "rawformats.h"
#include "resample.h"

#include <sys/stat.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace {

// Parses the command line, checks that the options fit the command and passes the operands to one
// of three jobs: picture to raw data, raw data to PNG, or writing the default files. Each job
// returns the exit status as an int, which run hands up to main. Errors go to standard error
// through fail or usage_error. A success message counts only once output_checked has found
// standard output in order, so a run can end with status 1 although its file is already in place.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsageError = 2;

constexpr const char* kUsage =
    "Usage: ringtube-convert COMMAND ARGUMENTS...\n"
    "Converts pictures to and from the raw data files of ringspin and tubewarp.\n"
    "\n"
    "Commands:\n"
    "  to-image IN OUT.raw [--crop] [--time-limit SECONDS]\n"
    "                                   picture (PNG, JPEG, BMP, ...) to a 320 x 100 image.raw\n"
    "  to-texture IN OUT.data [--crop] [--time-limit SECONDS]\n"
    "                                   picture to a 128 x 128 texture.data\n"
    "  from-image IN.raw OUT.png [--as-shown]\n"
    "                                   image.raw to a 320 x 100 PNG picture, or with\n"
    "                                   --as-shown to 320 x 200, each line twice, as\n"
    "                                   ringspin shows it\n"
    "  from-texture IN.data OUT.png     texture.data to a PNG picture\n"
    "  defaults DIR                     write the default image.raw and texture.data into DIR\n"
    "  --help                           show this text\n"
    "\n"
    "Resizing is an area average: each output pixel is the mean of the part of the\n"
    "input it covers; when enlarging, input pixels simply grow. Without --crop the\n"
    "whole picture is stretched to the size. With --crop the largest centred part\n"
    "with the proportions of the shown result is cut out first, so nothing is\n"
    "distorted: 16:10 for image.raw, whose 100 lines fill every second line of a\n"
    "320 x 200 screen, and square for texture.data.\n"
    "\n"
    "Colours are rounded to the nearest 5-6-5 value (red 5 bits, green 6, blue 5);\n"
    "translucent pixels are laid over black. image.raw stores each 16-bit word most\n"
    "significant byte first, texture.data least significant byte first; neither has\n"
    "a header. PNG output widens 5-6-5 colours to the full 0-255 range.\n"
    "\n";
// After the limits: the outputs and the exit status.
constexpr const char* kUsageEnd =
    "\n"
    "Every output is written to a temporary file beside it and renamed into place,\n"
    "so a failed run leaves no partial file. A file it replaces keeps its\n"
    "permissions, owner and group; an output that is a symbolic link is written\n"
    "through (the file it points to is replaced, the link stays). An output that\n"
    "is not a regular file or that you may not write, and an output that is the\n"
    "input, are refused. A run that succeeds says what it wrote. Exit status:\n"
    "0 on success, 1 when a file cannot be read or written, 2 on a usage error.\n";

// The limits come from the constants the code itself checks, so the help text follows when one of
// them changes.
std::string usage_text()
{
    const auto n = [](int value) { return std::to_string(value); };
    // The parentheses matter: n returns a std::string, which makes the inner sum one too, and only
    // then can the plain pointer kUsage be joined to it.
    return kUsage + ("Pictures wider or higher than " + n(kMaxPictureSide)) + " pixels are refused.\n"
         + "A damaged picture ends the run with a message: its decoder runs in a process\n"
         + "of its own, which may take " + n(kDecoderSeconds) + " seconds of processor time and "
         + n(2 * kDecoderSeconds) + " on the clock;\n"
         + "--time-limit SECONDS (1 to " + n(kMaxDecoderSeconds)
         + ") gives it SECONDS, and twice as many on the\n"
         + "clock. Of what the decoder writes, the first " + n(kDecoderMessageLines) + " lines are shown.\n"
         + kUsageEnd;
}

// How a raw format's picture is seen on screen, for --crop, and which demo
// reads it, for the closing message.
struct Target {
    const RawFormat* format;
    // Used only as a proportion when cropping; the size of the written picture comes from format.
    int shown_width;
    int shown_height;
    const char* demo;
    const char* role;
};

// The shown height is twice the format's 100 lines. With --crop a 1000 x 1000 picture is cut to
// 1000 x 625, which is 16:10, and then squeezed to 320 x 100; showing each line at double height
// undoes the squeeze.
constexpr Target kImageTarget{&kImageFormat, 320, 200, "ringspin", "background picture"};
constexpr Target kTextureTarget{&kTextureFormat, 128, 128, "tubewarp", "tube texture"};

// Returns the status so that callers can report and leave in one statement.
int fail(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", kConverterName, message.c_str());
    return kFailed;
}

int usage_error(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kConverterName, message.c_str(),
                 kConverterName);
    return kUsageError;
}

// A run's last step: what it printed on standard output must have got there
// (a full disk, a closed output), or the run fails, saying `lost` and why.
int output_checked(const std::string& lost)
{
    // A null pointer means all output arrived; otherwise it is the reason, appended to `lost`.
    // Call this after the last print, since it can say nothing of later output.
    const char* failure = output_failure();
    return failure == nullptr ? kOk : fail(lost + ": " + failure);
}

// A whole number of seconds the decoder may take, 1 to kMaxDecoderSeconds.
bool read_seconds(const std::string& text, int& seconds)
{
    // Digits only, so signs, blanks and fractions such as 1.5 are refused. At most six of them
    // keeps the value within 999999, so std::stoi can neither overflow nor throw.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // Stored before the range check: after a false return `seconds` may hold a refused value such
    // as 0 and must not be used.
    seconds = std::stoi(text);
    return seconds >= 1 && seconds <= kMaxDecoderSeconds;
}

int picture_to_raw(const Target& target, const std::string& in, const std::string& out, bool crop, int seconds)
{
    Picture picture;
    std::string error;
    if (!load_picture(in, picture, error, seconds))
        return fail(error);
    // Cropping has to come before scaling, because the scaled picture has the format's size
    // whatever the proportions of its source.
    if (crop)
        picture = cut(picture, centred_region(picture.width, picture.height, target.shown_width,
                                              target.shown_height));
    const RawFormat& format = *target.format;
    // encode_picture throws unless the picture has exactly this size, so the scaling is needed
    // even for a picture that was cut.
    picture = scale_area_average(picture, format.width, format.height);
    // The first step that touches the output: when loading fails, an existing file at `out` is
    // still as it was.
    if (!write_file_atomically(out, encode_picture(format, picture), error))
        return fail(error);
    std::printf("Wrote %s: a %d x %d %s for %s, which reads %s from the directory it runs in\n",
                out.c_str(), format.width, format.height, target.role, target.demo, format.file_name);
    return output_checked("wrote " + out + ", but cannot say so on standard output");
}

// ringspin shows image.raw on every second line of its screen: with each line
// twice the picture has the proportions it has there.
Picture lines_doubled(const Picture& picture)
{
    Picture doubled(picture.width, picture.height * 2);
    // Rows 0 and 1 both read source row 0, and for 100 lines rows 198 and 199 read row 99, so y /
    // 2 stays within the source.
    for (int y = 0; y < doubled.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            doubled.at(x, y) = picture.at(x, y / 2);
    return doubled;
}

int raw_to_png(const RawFormat& format, const std::string& in, const std::string& out, bool as_shown)
{
    std::vector<uint8_t> bytes;
    std::string error;
    // One byte more than the format holds tells a longer file, however long.
    const size_t exact = byte_size(format);
    // For a 320 x 100 image.raw exact is 64000, so reading stops at 64001 bytes even if the file
    // is gigabytes long.
    if (!read_file(in, bytes, error, exact + 1))
        return fail(error);
    // decode_picture throws on a wrong size, so the check here turns that into a message. An empty
    // file is reported as holding 0 bytes; for a longer one the true size is unknown, hence "more
    // than".
    if (bytes.size() != exact)
        return fail("'" + in + "' holds " + (bytes.size() > exact ? "more than " + std::to_string(exact)
                                                                  : std::to_string(bytes.size()))
                    + " bytes; " + format.file_name + " files hold exactly " + std::to_string(exact));
    Picture picture = decode_picture(format, bytes);
    if (as_shown)
        picture = lines_doubled(picture);
    if (!save_png(out, picture, error))
        return fail(error);
    // The size is taken from the picture after doubling, so --as-shown reports 320 x 200.
    std::printf("Wrote %s: the %d x %d picture in %s%s\n", out.c_str(), picture.width, picture.height,
                in.c_str(), as_shown ? ", each line twice, as ringspin shows it" : "");
    return output_checked("wrote " + out + ", but cannot say so on standard output");
}

// Whether both names lead to one existing file (links included): writing the
// output would destroy the input.
bool same_file(const std::string& in, const std::string& out)
{
    // stat follows symbolic links, and device plus inode also match hard links; an inode number
    // alone is unique only within one file system. An output that does not exist yet makes stat
    // fail, which counts as different files.
    struct stat a {}, b {};
    return stat(in.c_str(), &a) == 0 && stat(out.c_str(), &b) == 0 && a.st_dev == b.st_dev
        && a.st_ino == b.st_ino;
}

int convert_file(const std::string& command, const std::string& in, const std::string& out, bool crop,
                 bool as_shown, int seconds)
{
    // Must run before any conversion, as the write at the end would replace the input.
    if (same_file(in, out))
        return fail("'" + in + "' and '" + out + "' are the same file; the output would overwrite the input");
    if (command == "to-image")
        return picture_to_raw(kImageTarget, in, out, crop, seconds);
    if (command == "to-texture")
        return picture_to_raw(kTextureTarget, in, out, crop, seconds);
    if (command == "from-image")
        return raw_to_png(kImageFormat, in, out, as_shown);
    // Whatever is left is taken as from-texture, since run lets only four commands through. A new
    // command needs its own test above this line.
    return raw_to_png(kTextureFormat, in, out, false);
}

int write_defaults(const std::string& dir)
{
    std::string error;
    if (!write_default_files(dir, error))
        return fail(error);
    std::printf("Wrote the default %s and %s into %s\n", kImageFormat.file_name, kTextureFormat.file_name,
                dir.c_str());
    return output_checked(std::string("wrote the default ") + kImageFormat.file_name + " and "
                          + kTextureFormat.file_name + " into " + dir + ", but cannot say so on standard output");
}

}  // namespace

int run(int argc, char** argv)
{
    std::vector<std::string> args;
    bool crop = false;
    bool as_shown = false;
    bool timed = false;
    int seconds = kDecoderSeconds;
    // Options may stand before or after the command, so the loop only collects them; whether they
    // fit is checked once the command is known. A lone "-" is kept as an operand.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Acts as soon as it is reached, so a bad option further left is reported instead of the
        // help.
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage_text().c_str(), stdout);
            return output_checked("cannot write the help text to standard output");
        }
        if (arg == "--crop")
            crop = true;
        else if (arg == "--time-limit" || arg.rfind("--time-limit=", 0) == 0) {
            if (arg == "--time-limit" && i + 1 == argc)
                return usage_error("--time-limit takes a number of seconds");
            // Both "--time-limit 30" and "--time-limit=30" give "30". The ++i steps over the
            // separate value so that it is not taken for an operand; the test above ensures there
            // is one.
            const std::string value = arg == "--time-limit" ? argv[++i] : arg.substr(arg.find('=') + 1);
            if (!read_seconds(value, seconds))
                return usage_error("--time-limit takes a whole number of seconds from 1 to "
                                   + std::to_string(kMaxDecoderSeconds) + ", not '" + value + "'");
            // Kept apart from `seconds`, which cannot tell a limit given as the default from no
            // limit given.
            timed = true;
        }
        else if (arg == "--as-shown")
            as_shown = true;
        else if (arg.size() > 1 && arg[0] == '-')
            return usage_error("unknown option '" + arg + "'");
        else
            args.push_back(arg);
    }
    if (args.empty())
        return usage_error("no command given");

    const std::string& command = args[0];
    const size_t operands = args.size() - 1;
    const bool converts_a_picture = command == "to-image" || command == "to-texture";
    // An option that would have no effect is refused rather than ignored. These checks precede the
    // command's own, so an unknown command with --crop is told about --crop.
    if (crop && !converts_a_picture)
        return usage_error("--crop goes only with to-image and to-texture");
    if (timed && !converts_a_picture)
        return usage_error("--time-limit goes only with to-image and to-texture");
    if (as_shown && command != "from-image")
        return usage_error("--as-shown goes only with from-image");

    // convert_file relies on this list, and args[1] and args[2] exist only because of the operand
    // count checked here.
    if (converts_a_picture || command == "from-image" || command == "from-texture") {
        if (operands != 2)
            return usage_error(command + " takes an input and an output file");
        return convert_file(command, args[1], args[2], crop, as_shown, seconds);
    }
    if (command == "defaults") {
        if (operands != 1)
            return usage_error("defaults takes one directory");
        return write_defaults(args[1]);
    }
    return usage_error("unknown command '" + command + "'");
}

int main(int argc, char** argv)
{
    // A picture or file too large for this machine's memory is a failure
    // like any other, not an abort.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        // The stack of run has unwound by now and its pictures are freed, which leaves room to
        // build the message.
        return fail("not enough memory");
    }
}
