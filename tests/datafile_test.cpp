// Tests of the data-file lookup: which place wins for a given program path
// and set of existing files, and the list of places a message shows.
#include "datafile.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {
// A row has no field for the file name: file_of takes it from the last entry of tried, so tried
// must never be empty and its entries must all end in the same name.
struct lookup_case {
    const char* name;
    const char* exe;                   // the program's own path
    // Matched as exact strings: "texture.data" does not count as "./texture.data", which the
    // "nowhere" row relies on.
    std::set<std::string> existing;    // places that exist
    const char* found;                 // expected path; "" for none
    std::vector<std::string> tried;    // expected places, in order
};

// The installed place follows from the program's path, not from a fixed prefix: /usr/bin/ringspin
// leads to /usr/share/ringtube, /src/build/bin/ringspin to /src/build/share/ringtube, and a
// program directory named exactly games to share/games/ringtube beside it. When the path has no
// directory, only the current directory is tried. Where a place wins early, tried stops at the
// winner.
const lookup_case kCases[] = {
    {"user's file wins", "/usr/bin/ringspin",
     {"./image.raw", "/usr/bin/image.raw", "/usr/share/ringtube/image.raw"},
     "./image.raw", {"./image.raw"}},
    {"installed default", "/usr/bin/ringspin", {"/usr/share/ringtube/image.raw"},
     "/usr/share/ringtube/image.raw",
     {"./image.raw", "/usr/bin/image.raw", "/usr/share/ringtube/image.raw"}},
    {"build tree: next to the program", "/src/build/bin/ringspin",
     {"/src/build/bin/image.raw", "/src/build/share/ringtube/image.raw"},
     "/src/build/bin/image.raw", {"./image.raw", "/src/build/bin/image.raw"}},
    {"moved tree", "/home/me/games/rt/bin/tubewarp",
     {"/home/me/games/rt/share/ringtube/texture.data", "/usr/share/ringtube/texture.data"},
     "/home/me/games/rt/share/ringtube/texture.data",
     {"./texture.data", "/home/me/games/rt/bin/texture.data",
      "/home/me/games/rt/share/ringtube/texture.data"}},
    {"nowhere", "/opt/rt/bin/tubewarp", {"/usr/share/ringtube/texture.data", "texture.data"},
     "", {"./texture.data", "/opt/rt/bin/texture.data", "/opt/rt/share/ringtube/texture.data"}},
    {"program at the root", "/ringspin", {"/share/ringtube/image.raw"},
     "/share/ringtube/image.raw", {"./image.raw", "/image.raw", "/share/ringtube/image.raw"}},
    {"dots in the program's path", "/opt/rt/./bin/../bin/ringspin", {},
     "", {"./image.raw", "/opt/rt/bin/image.raw", "/opt/rt/share/ringtube/image.raw"}},
    {"program path unknown", "", {"/usr/share/ringtube/image.raw"}, "", {"./image.raw"}},
    {"program path without a directory", "ringspin", {"ringspin", "./image.raw"},
     "./image.raw", {"./image.raw"}},
    {"Debian's games layout", "/usr/games/ringspin",
     {"/usr/share/games/ringtube/image.raw", "/usr/share/ringtube/image.raw"},
     "/usr/share/games/ringtube/image.raw",
     {"./image.raw", "/usr/games/image.raw", "/usr/share/games/ringtube/image.raw"}},
    {"games layout, moved and reached through dots", "/opt/x/bin/../games/tubewarp", {},
     "", {"./texture.data", "/opt/x/games/texture.data", "/opt/x/share/games/ringtube/texture.data"}},
    {"a directory that only ends in games is not the games layout", "/opt/minigames/tubewarp",
     {"/opt/share/ringtube/texture.data"}, "/opt/share/ringtube/texture.data",
     {"./texture.data", "/opt/minigames/texture.data", "/opt/share/ringtube/texture.data"}},
    {"a place that exists but may not be readable still wins", "/usr/games/tubewarp",
     {"/usr/games/texture.data"}, "/usr/games/texture.data",
     {"./texture.data", "/usr/games/texture.data"}},
};

std::string file_of(const lookup_case& c)
{
    const std::string tried_last = c.tried.back();
    // Every place in the table has a slash, so "/image.raw" gives "image.raw". Without one, npos +
    // 1 would wrap to 0 and the whole string would be the name.
    return tried_last.substr(tried_last.rfind('/') + 1);
}

TEST(DataFile, LookupTable)
{
    for (const lookup_case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Fresh for each row. The callback below takes the place of the file system and logs every
        // question, so the lookup is tested without touching the disk.
        std::vector<std::string> asked;
        const data_file_search s =
            find_data_file(file_of(c), c.exe, [&](const std::string& place) {
                asked.push_back(place);
                return c.existing.count(place) != 0;
            });
        EXPECT_EQ(s.path, c.found);
        EXPECT_EQ(s.tried, c.tried);
        EXPECT_EQ(asked, c.tried);  // nothing looked at past the winner
    }
}

TEST(DataFile, TriedPlacesForMessages)
{
    // Covers the edges of the joining: no place gives an empty text, and one place gets no
    // separator.
    const struct {
        std::vector<std::string> tried;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{"./image.raw"}, "./image.raw"},
        {{"./image.raw", "/usr/bin/image.raw", "/usr/share/ringtube/image.raw"},
         "./image.raw, /usr/bin/image.raw, /usr/share/ringtube/image.raw"},
    };
    for (const auto& c : cases) {
        data_file_search s;
        s.tried = c.tried;
        EXPECT_EQ(tried_places(s), c.text);
    }
}

TEST(DataFile, OwnExecutableIsThisTest)
{
    // Only the leading slash and the binary's name are checked, since the directory depends on
    // where the test was built.
    const std::string exe = own_executable();
    // An ASSERT, because front() on an empty string is undefined.
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.front(), '/');
    EXPECT_NE(exe.find("datafile_test"), std::string::npos) << exe;
}
}  // namespace
