// Draws the default background picture and tube texture, integer arithmetic only.
#include "default_data.h"

#include <cstddef>
#include <cstdlib>

namespace {

// --- Small integer helpers -------------------------------------------------

// A fixed mixing function of our own choosing: the same numbers on every
// machine, unlike the C library's rand().
uint32_t mix(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

uint32_t hash3(uint32_t a, uint32_t b, uint32_t seed)
{
    return mix(a ^ mix(b ^ mix(seed)));
}

// A value in [-amplitude, amplitude] from a hash.
int signed_noise(uint32_t h, int amplitude)
{
    return static_cast<int>(h % static_cast<uint32_t>(2 * amplitude + 1)) - amplitude;
}

// Division rounding toward minus infinity, for positive divisors.
int floor_div(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

uint8_t clamp8(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// a + (b - a) * t / span, rounded to nearest; t in [0, span].
Rgb8 blend(Rgb8 a, Rgb8 b, int t, int span)
{
    const auto channel = [&](int ca, int cb) {
        return clamp8((ca * (span - t) + cb * t + span / 2) / span);
    };
    return Rgb8{channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
}

Rgb8 add(Rgb8 c, int dr, int dg, int db)
{
    return Rgb8{clamp8(c.r + dr), clamp8(c.g + dg), clamp8(c.b + db)};
}

Rgb8 brighten(Rgb8 c, int d)
{
    return add(c, d, d, d);
}

// --- The title font --------------------------------------------------------

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

struct Glyph {
    char letter;
    uint8_t rows[kGlyphHeight];  // bit 4 is the leftmost column
};

// Only the letters the title needs.
constexpr Glyph kFont[] = {
    {'G', {0b01110, 0b10001, 0b10000, 0b10111, 0b10001, 0b10001, 0b01111}},
    {'I', {0b01110, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'N', {0b10001, 0b10001, 0b11001, 0b10101, 0b10011, 0b10001, 0b10001}},
    {'P', {0b11110, 0b10001, 0b10001, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'R', {0b11110, 0b10001, 0b10001, 0b11110, 0b10100, 0b10010, 0b10001}},
    {'S', {0b01111, 0b10000, 0b10000, 0b01110, 0b00001, 0b00001, 0b11110}},
};

const Glyph* find_glyph(char letter)
{
    for (const Glyph& g : kFont)
        if (g.letter == letter)
            return &g;
    return nullptr;
}

bool glyph_bit(const Glyph& g, int column, int row)
{
    return ((g.rows[row] >> (kGlyphWidth - 1 - column)) & 1) != 0;
}

// --- The background picture ------------------------------------------------

constexpr int kImageWidth = kImageFormat.width;
constexpr int kImageHeight = kImageFormat.height;
constexpr int kCentreX = kImageWidth / 2;
constexpr int kHorizon = 64;  // the sun sits on it, the grid plain lies below

// Each picture line is shown once every second screen line, so a picture
// pixel is twice as tall as wide on screen; the shapes here are drawn
// twice as wide as tall to look round.
constexpr int kAspect = 2;

constexpr Rgb8 kSkyTop{6, 4, 36};
constexpr Rgb8 kSkyMiddle{64, 18, 104};
constexpr Rgb8 kSkyLow{252, 118, 92};
constexpr int kSkyMiddleRow = 38;

Rgb8 sky_colour(int y)
{
    if (y <= kSkyMiddleRow)
        return blend(kSkyTop, kSkyMiddle, y, kSkyMiddleRow);
    return blend(kSkyMiddle, kSkyLow, y - kSkyMiddleRow, kHorizon - 1 - kSkyMiddleRow);
}

void draw_sky(Picture& p)
{
    for (int y = 0; y < kHorizon; ++y)
        for (int x = 0; x < kImageWidth; ++x)
            p.at(x, y) = sky_colour(y);
}

constexpr uint32_t kStarSeed = 0x5EED0001u;
constexpr int kStarCount = 90;
constexpr int kStarTop = 23;
constexpr int kStarBottom = 50;
constexpr int kStarFaintest = 80;
constexpr int kStarRange = 176;     // strengths kStarFaintest .. 255
constexpr int kGlintStrength = 220;  // stars above this get a glint
constexpr int kGlintShare = 3;       // a glint has a third of the star's light

void draw_stars(Picture& p)
{
    for (int i = 0; i < kStarCount; ++i) {
        const uint32_t h = hash3(static_cast<uint32_t>(i), 0, kStarSeed);
        const int x = static_cast<int>(h % kImageWidth);
        const int y = kStarTop + static_cast<int>((h >> 12) % (kStarBottom - kStarTop));
        // Stars fade as the sky brightens toward the horizon.
        const int strength = kStarFaintest + static_cast<int>((h >> 20) % kStarRange);
        const int fade = strength * (kHorizon - y) / (kHorizon - kStarTop);
        p.at(x, y) = brighten(p.at(x, y), fade);
        // The brightest ones get a short horizontal glint.
        if (strength > kGlintStrength && x > 0 && x + 1 < kImageWidth) {
            p.at(x - 1, y) = brighten(p.at(x - 1, y), fade / kGlintShare);
            p.at(x + 1, y) = brighten(p.at(x + 1, y), fade / kGlintShare);
        }
    }
}

constexpr int kSunRadiusY = 19;
constexpr int kSunRadiusX = kSunRadiusY * kAspect;
constexpr Rgb8 kSunTop{255, 236, 96};
constexpr Rgb8 kSunBottom{255, 56, 136};

// Rows above the horizon (counted from it) where the sun is cut by a gap;
// the gaps widen toward the horizon.
bool sun_gap(int rows_above)
{
    constexpr int kGaps[] = {1, 2, 3, 5, 6, 9, 10, 14};
    for (int g : kGaps)
        if (g == rows_above)
            return true;
    return false;
}

void draw_sun(Picture& p)
{
    // From one line below the top, which would hold a lone pixel.
    for (int y = kHorizon - kSunRadiusY + 1; y < kHorizon; ++y) {
        const int dy = kHorizon - y;
        if (sun_gap(dy))
            continue;
        for (int x = kCentreX - kSunRadiusX; x <= kCentreX + kSunRadiusX; ++x) {
            const int dx = x - kCentreX;
            // Inside the ellipse: (dx/rx)^2 + (dy/ry)^2 <= 1, kept in integers.
            if (dx * dx * kSunRadiusY * kSunRadiusY + dy * dy * kSunRadiusX * kSunRadiusX
                > kSunRadiusX * kSunRadiusX * kSunRadiusY * kSunRadiusY)
                continue;
            p.at(x, y) = blend(kSunTop, kSunBottom, kSunRadiusY - dy, kSunRadiusY);
        }
    }
}

constexpr uint32_t kHillSeed = 0x5EED0002u;
constexpr Rgb8 kHillColour{34, 10, 52};
constexpr Rgb8 kHillRim{150, 60, 150};

// Value noise: random heights at every `period` columns, straight lines between.
int hill_octave(int x, int period, int amplitude, uint32_t octave)
{
    const int cell = x / period;
    const int left = signed_noise(hash3(static_cast<uint32_t>(cell), octave, kHillSeed), amplitude);
    const int right = signed_noise(hash3(static_cast<uint32_t>(cell + 1), octave, kHillSeed), amplitude);
    return left + (right - left) * (x % period) / period;
}

struct HillOctave {
    int period;
    int amplitude;
};
constexpr HillOctave kHillOctaves[] = {{40, 4}, {13, 2}, {5, 1}};

// Hills rise toward both sides and leave the middle open for the sun.
void draw_hills(Picture& p)
{
    constexpr int kRise = 16;
    for (int x = 0; x < kImageWidth; ++x) {
        const int distance = std::abs(x - kCentreX);
        int ridge = 0;
        uint32_t octave = 1;
        for (const HillOctave& o : kHillOctaves)
            ridge += hill_octave(x, o.period, o.amplitude, octave++);
        const int height = (distance - kSunRadiusX) * kRise / (kCentreX - kSunRadiusX) + ridge;
        if (distance < kSunRadiusX || height <= 0)
            continue;
        const int top = kHorizon - height;
        for (int y = top < 0 ? 0 : top; y < kHorizon; ++y)
            p.at(x, y) = y == top ? kHillRim : kHillColour;
    }
}

constexpr Rgb8 kHorizonGlow{255, 120, 190};
constexpr Rgb8 kGroundNear{14, 0, 30};
constexpr Rgb8 kGroundFar{58, 8, 74};
constexpr Rgb8 kGridColour{236, 64, 210};
// A grid cell is 1 unit of depth and kDepthScale / d units of depth lie at
// d lines below the horizon; vertical lines are d columns apart there.
constexpr int kDepthScale = 70;

bool horizontal_grid_line(int d)
{
    return kDepthScale / d != kDepthScale / (d + 1);
}

bool vertical_grid_line(int x, int d)
{
    return floor_div(x - kCentreX, d) != floor_div(x + 1 - kCentreX, d);
}

void draw_ground(Picture& p)
{
    const int depth = kImageHeight - kHorizon;
    for (int x = 0; x < kImageWidth; ++x)
        p.at(x, kHorizon) = kHorizonGlow;
    for (int y = kHorizon + 1; y < kImageHeight; ++y) {
        const int d = y - kHorizon;
        const Rgb8 ground = blend(kGroundFar, kGroundNear, d, depth);
        // Lines fade into the distance instead of piling up at the horizon.
        const Rgb8 line = blend(ground, kGridColour, d, depth);
        const bool row_line = horizontal_grid_line(d);
        for (int x = 0; x < kImageWidth; ++x)
            p.at(x, y) = row_line || vertical_grid_line(x, d) ? line : ground;
    }
}

// Broken dashes of sunlight on the plain below the sun.
void draw_reflection(Picture& p)
{
    constexpr uint32_t kSeed = 0x5EED0003u;
    constexpr int kRows = 14;
    constexpr int kWidthJitter = 4;
    constexpr int kShiftJitter = 3;
    for (int d = 1; d <= kRows; d += 2) {
        const int half = kSunRadiusX * (kRows + 2 - d) / (kRows + 2)
                         + signed_noise(hash3(static_cast<uint32_t>(d), 0, kSeed), kWidthJitter);
        const int shift = signed_noise(hash3(static_cast<uint32_t>(d), 1, kSeed), kShiftJitter);
        const Rgb8 glint = blend(kSunBottom, kSunTop, kRows - d, kRows);
        for (int x = kCentreX - half + shift; x <= kCentreX + half + shift; ++x)
            p.at(x, kHorizon + d) = blend(p.at(x, kHorizon + d), glint, kRows + 2 - d, kRows + 2);
    }
}

constexpr int kBandTop = 2;
constexpr int kBandBottom = 21;
constexpr Rgb8 kBandShade{10, 4, 34};
constexpr Rgb8 kBandEdge{240, 190, 80};
constexpr Rgb8 kBandInnerEdge{120, 70, 40};
// Three quarters band, one quarter sky showing through.
constexpr int kBandOpacity = 3;
constexpr int kBandOpacityScale = 4;

void draw_title_band(Picture& p)
{
    for (int y = kBandTop; y <= kBandBottom; ++y)
        for (int x = 0; x < kImageWidth; ++x) {
            Rgb8& c = p.at(x, y);
            if (y == kBandTop || y == kBandBottom)
                c = kBandEdge;
            else if (y == kBandTop + 1 || y == kBandBottom - 1)
                c = kBandInnerEdge;
            else
                c = blend(c, kBandShade, kBandOpacity, kBandOpacityScale);
        }
}

constexpr char kTitle[] = "RINGSPIN";
constexpr int kTitleScaleX = 2 * kAspect;
constexpr int kTitleScaleY = 2;
constexpr int kTitleAdvance = (kGlyphWidth + 1) * kTitleScaleX;
constexpr int kTitleTop = kBandTop + 3;
constexpr Rgb8 kTextTop{255, 250, 206};
constexpr Rgb8 kTextBottom{255, 130, 36};
constexpr Rgb8 kTextShadow{0, 0, 0};

template <typename Paint>
void for_each_title_pixel(Paint paint)
{
    constexpr int kLength = static_cast<int>(sizeof kTitle) - 1;
    constexpr int kWidth = kLength * kTitleAdvance - kTitleScaleX;
    const int left = (kImageWidth - kWidth) / 2;
    for (int i = 0; i < kLength; ++i) {
        const Glyph* g = find_glyph(kTitle[i]);
        if (g == nullptr)
            continue;
        for (int row = 0; row < kGlyphHeight * kTitleScaleY; ++row)
            for (int col = 0; col < kGlyphWidth * kTitleScaleX; ++col)
                if (glyph_bit(*g, col / kTitleScaleX, row / kTitleScaleY))
                    paint(left + i * kTitleAdvance + col, kTitleTop + row, row);
    }
}

void draw_title(Picture& p)
{
    for_each_title_pixel([&](int x, int y, int) { p.at(x + kAspect, y + 1) = kTextShadow; });
    for_each_title_pixel([&](int x, int y, int row) {
        p.at(x, y) = blend(kTextTop, kTextBottom, row, kGlyphHeight * kTitleScaleY - 1);
    });
}

// --- The tube texture ------------------------------------------------------

constexpr int kTextureSize = kTextureFormat.width;
constexpr int kBrickWidth = 32;
constexpr int kBrickHeight = 16;
constexpr int kMortar = 2;
constexpr int kBevel = 2;
constexpr uint32_t kBrickSeed = 0x5EED0010u;
constexpr uint32_t kGrainSeed = 0x5EED0011u;
constexpr int kMortarGrain = 10;
constexpr int kBrickVariation = 14;
constexpr int kBrickGrain = 9;
constexpr int kBevelLight = 46;
constexpr int kBevelShade = -52;
constexpr int kFallOffPerRow = 2;

static_assert(kTextureSize % kBrickWidth == 0, "whole bricks around the tube");
static_assert((kTextureSize / kBrickHeight) % 2 == 0, "an even number of courses, so the offset repeats");

constexpr Rgb8 kMortarColour{92, 88, 82};
constexpr Rgb8 kBrickColours[] = {
    {168, 58, 38}, {132, 40, 30}, {182, 96, 52}, {150, 70, 44}, {168, 58, 38}, {132, 40, 30}, {182, 96, 52},
    {36, 118, 132},  // a rare glazed brick, so the roll of the tube is visible
};
constexpr int kBrickColourCount = static_cast<int>(sizeof kBrickColours / sizeof kBrickColours[0]);

Rgb8 texel(int x, int y)
{
    const int course = y / kBrickHeight;
    // Every second course is shifted by half a brick; the sum wraps around
    // the tube, so a brick across the seam keeps one colour.
    const int bx = (x + (course % 2) * (kBrickWidth / 2)) % kTextureSize;
    const int brick = bx / kBrickWidth;
    const int lx = bx % kBrickWidth;
    const int ly = y % kBrickHeight;
    const uint32_t grain = hash3(static_cast<uint32_t>(x), static_cast<uint32_t>(y), kGrainSeed);

    if (lx < kMortar || ly < kMortar)
        return brighten(kMortarColour, signed_noise(grain, kMortarGrain));

    const uint32_t h = hash3(static_cast<uint32_t>(brick), static_cast<uint32_t>(course), kBrickSeed);
    Rgb8 c = brighten(kBrickColours[h % kBrickColourCount], signed_noise(h >> 8, kBrickVariation));
    // Light from above and the left: lit top and left bevels, shaded bottom and right ones.
    if (ly < kMortar + kBevel || lx < kMortar + kBevel)
        c = brighten(c, kBevelLight);
    else if (ly >= kBrickHeight - kBevel || lx >= kBrickWidth - kBevel)
        c = brighten(c, kBevelShade);
    else
        c = brighten(c, -(ly - kMortar - kBevel) * kFallOffPerRow);  // a slight fall-off toward the bottom
    return brighten(c, signed_noise(grain, kBrickGrain));
}

}  // namespace

Picture make_default_image()
{
    Picture p(kImageWidth, kImageHeight);
    draw_sky(p);
    draw_stars(p);
    draw_sun(p);
    draw_hills(p);
    draw_ground(p);
    draw_reflection(p);
    draw_title_band(p);
    draw_title(p);
    return p;
}

Picture make_default_texture()
{
    Picture p(kTextureSize, kTextureSize);
    for (int y = 0; y < kTextureSize; ++y)
        for (int x = 0; x < kTextureSize; ++x)
            p.at(x, y) = texel(x, y);
    return p;
}

bool write_default_files(const std::string& dir, std::string& error)
{
    const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    return write_file_atomically(prefix + kImageFormat.file_name,
                                 encode_picture(kImageFormat, make_default_image()), error)
           && write_file_atomically(prefix + kTextureFormat.file_name,
                                    encode_picture(kTextureFormat, make_default_texture()), error);
}
