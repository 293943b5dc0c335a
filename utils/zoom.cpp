// Pixel repetition: a piece of a source line is widened pixel by pixel into
// a small block that stays in the first-level cache, and the block is then
// stored n times, once on each screen line it covers. The screen's lines,
// written once and read by the display, never by us again, are stored past
// the cache where the processor can (SSE2). An X server reads them from
// another core: stored through the cache, each line would first be fetched
// back from there, which on a virtual X server took longer than the zoom
// itself at every scale. Without such a reader (zoom_bench), frames smaller
// than a cache store faster through it; by_size does that.
#include "zoom.h"
#include "cpu_path.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(RT_X86_PATHS)
#include <immintrin.h>
#endif

namespace {
constexpr size_t kBlockBytes = 4096;  // a widened piece of a line
// by_size: frames of more screen bytes go past the cache. Measured with
// zoom_bench: tubewarp's 8.4 MB at scale 8 on 16 bits stores faster through
// the cache, its 16.8 MB on 32 bits past it. (What the system reports as
// its cache's size in a virtual machine is the host's, so it is not asked.)
constexpr size_t kPastCacheBytes = size_t{12} << 20;

zoom_store store = zoom_store::streamed;

// Whether a frame of screen_bytes is stored past the cache.
bool past_cache(size_t screen_bytes)
{
    if (store != zoom_store::by_size)
        return store == zoom_store::streamed;
    return screen_bytes > kPastCacheBytes;
}

// Stores bytes from block to dst; past the cache when stream is set and the
// processor can: the unaligned head and the tail (less than 16 bytes each)
// the plain way.
void put_block(uint8_t* dst, const uint8_t* block, size_t bytes, bool stream)
{
    if (!stream) {
        std::memcpy(dst, block, bytes);
        return;
    }
#if defined(__SSE2__)
    constexpr size_t kVector = 16;
    const size_t head = std::min(bytes, (kVector - reinterpret_cast<uintptr_t>(dst) % kVector) % kVector);
    std::memcpy(dst, block, head);
    size_t i = head;
    for (; i + kVector <= bytes; i += kVector)
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i)));
    std::memcpy(dst + i, block + i, bytes - i);
#else
    std::memcpy(dst, block, bytes);
#endif
}

#if defined(__SSE2__)
// A cache line of the streaming copy that clears as it goes, with SSE2's
// vectors and with AVX2's where the CPU has them: its loads, then its
// streaming stores, then its zeros. Zeros stored between the streaming
// stores of one line, or the whole line cleared after its copy, took as
// long again as the copy.
constexpr size_t kCacheLine = 64;
struct sse2_lines {
    static constexpr size_t vector_bytes = 16;
    static void stream_and_clear(uint8_t* dst, uint8_t* src)
    {
        auto* const from = reinterpret_cast<__m128i*>(src);
        auto* const to = reinterpret_cast<__m128i*>(dst);
        __m128i v[kCacheLine / vector_bytes];
        for (size_t k = 0; k < kCacheLine / vector_bytes; ++k)
            v[k] = _mm_loadu_si128(from + k);
        for (size_t k = 0; k < kCacheLine / vector_bytes; ++k)
            _mm_stream_si128(to + k, v[k]);
        for (size_t k = 0; k < kCacheLine / vector_bytes; ++k)
            _mm_storeu_si128(from + k, _mm_setzero_si128());
    }
};
#if defined(RT_X86_PATHS)
struct avx2_lines {
    static constexpr size_t vector_bytes = 32;
    static RT_TARGET_AVX2 void stream_and_clear(uint8_t* dst, uint8_t* src)
    {
        auto* const from = reinterpret_cast<__m256i*>(src);
        auto* const to = reinterpret_cast<__m256i*>(dst);
        const __m256i a = _mm256_loadu_si256(from), b = _mm256_loadu_si256(from + 1);
        _mm256_stream_si256(to, a);
        _mm256_stream_si256(to + 1, b);
        _mm256_storeu_si256(from, _mm256_setzero_si256());
        _mm256_storeu_si256(from + 1, _mm256_setzero_si256());
    }
};
#endif

// The plain copy and clear of src's bytes, for the pieces of a line that
// are not whole vectors (most lines have none: no call then).
inline void copy_and_clear(uint8_t* dst, uint8_t* src, size_t bytes)
{
    if (bytes == 0)
        return;
    std::memcpy(dst, src, bytes);
    std::memset(src, 0, bytes);
}

// src's bytes streamed to dst and zeroed, a cache line at a time; the head
// up to dst's first vector boundary and the tail after the last whole line
// the plain way.
template <class V>
__attribute__((always_inline)) inline void stream_and_clear(uint8_t* dst, uint8_t* src, size_t bytes)
{
    const size_t head =
        std::min(bytes, (V::vector_bytes - reinterpret_cast<uintptr_t>(dst) % V::vector_bytes) % V::vector_bytes);
    copy_and_clear(dst, src, head);
    size_t i = head;
    for (; i + kCacheLine <= bytes; i += kCacheLine)
        V::stream_and_clear(dst + i, src + i);
    copy_and_clear(dst + i, src + i, bytes - i);
}

void stream_and_clear_sse2(uint8_t* dst, uint8_t* src, size_t bytes)
{
    stream_and_clear<sse2_lines>(dst, src, bytes);
}
#if defined(RT_X86_PATHS)
RT_TARGET_AVX2 void stream_and_clear_avx2(uint8_t* dst, uint8_t* src, size_t bytes)
{
    stream_and_clear<avx2_lines>(dst, src, bytes);
}
#endif
#endif

// put_block of src's bytes, zeroing them as it goes.
void put_block_and_clear(uint8_t* dst, uint8_t* src, size_t bytes, bool stream)
{
#if defined(__SSE2__)
    if (stream) {
#if defined(RT_X86_PATHS)
        if (avx2_or_wider()) {
            stream_and_clear_avx2(dst, src, bytes);
            return;
        }
#endif
        stream_and_clear_sse2(dst, src, bytes);
        return;
    }
#endif
    put_block(dst, src, bytes, stream);
    std::memset(src, 0, bytes);
}

// Stores that bypass the cache are ordered by nothing else: they must be
// done before the display is told to read the screen.
void end_puts()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

bool lines_streamed()
{
    return store != zoom_store::cached;
}

// Each of count pixels converted and repeated n times. N is n known at
// compile time for the common scales, so that the compiler writes the
// repeats as whole stores; 0 leaves it to run time.
template <typename In, typename Out, int N, typename Convert>
void widen(uint8_t* dst, const uint8_t* src, int count, int n, Convert convert)
{
    const int reps = N > 0 ? N : n;
    for (int x = 0; x < count; ++x) {
        In in;
        std::memcpy(&in, src + x * sizeof(In), sizeof in);
        const Out p = convert(in);
        for (int k = 0; k < reps; ++k)
            std::memcpy(dst + (x * reps + k) * sizeof(Out), &p, sizeof p);
    }
}

template <typename In, typename Out, typename Convert>
void widen_any(uint8_t* dst, const uint8_t* src, int count, int n, Convert convert)
{
    switch (n) {
    case 1: widen<In, Out, 1>(dst, src, count, n, convert); break;
    case 2: widen<In, Out, 2>(dst, src, count, n, convert); break;
    case 3: widen<In, Out, 3>(dst, src, count, n, convert); break;
    case 4: widen<In, Out, 4>(dst, src, count, n, convert); break;
    case 8: widen<In, Out, 8>(dst, src, count, n, convert); break;
    default: widen<In, Out, 0>(dst, src, count, n, convert); break;
    }
}

// One source line onto its n screen lines, a block at a time.
template <typename In, typename Out, typename Convert>
void zoom_line_as(uint8_t* dst, size_t pitch, const uint8_t* src, int w, int n, Convert convert, bool stream)
{
    alignas(64) uint8_t block[kBlockBytes];
    const size_t wide = sizeof(Out) * n;  // bytes of screen line per source pixel
    const int per_block = static_cast<int>(kBlockBytes / wide);
    for (int x = 0; x < w; x += per_block) {
        const int count = std::min(per_block, w - x);
        widen_any<In, Out>(block, src + x * sizeof(In), count, n, convert);
        for (int k = 0; k < n; ++k)
            put_block(dst + k * pitch + x * wide, block, count * wide, stream);
    }
}

template <typename Pixel>
Pixel same(Pixel p)
{
    return p;
}
}  // namespace

namespace {
void zoom_line_stored(uint8_t* dst, size_t pitch, const uint8_t* src, int w, int bytes_per_pixel, int n,
                      bool stream)
{
    if (n == 1) {
        put_block(dst, src, static_cast<size_t>(w) * bytes_per_pixel, stream);
        return;
    }
    if (bytes_per_pixel == 2)
        zoom_line_as<uint16_t, uint16_t>(dst, pitch, src, w, n, same<uint16_t>, stream);
    else
        zoom_line_as<uint32_t, uint32_t>(dst, pitch, src, w, n, same<uint32_t>, stream);
}
}  // namespace

void zoom_line(uint8_t* dst, size_t pitch, const uint8_t* src, int w, int bytes_per_pixel, int n)
{
    zoom_line_stored(dst, pitch, src, w, bytes_per_pixel, n, lines_streamed());
}

void put_line_and_clear(uint8_t* dst, uint8_t* src, size_t bytes)
{
    put_block_and_clear(dst, src, bytes, lines_streamed());
}

void end_lines()
{
    end_puts();
}

void set_zoom_store(zoom_store how)
{
    store = how;
}

void zoom_frame(uint8_t* dst, size_t pitch, const uint8_t* src, size_t src_pitch, int w, int h,
                int bytes_per_pixel, int n)
{
    const bool stream = past_cache(pitch * h * n);
    for (int y = 0; y < h; ++y)
        zoom_line_stored(dst + static_cast<size_t>(y) * n * pitch, pitch, src + y * src_pitch, w,
                         bytes_per_pixel, n, stream);
    end_puts();
}

void zoom_frame_565(uint8_t* dst, size_t pitch, const uint8_t* src, size_t src_pitch, int w, int h,
                    int n, rgb_shifts to)
{
    const auto convert = [to](uint16_t p) { return widen_565(p, to); };
    const bool stream = past_cache(pitch * h * n);
    for (int y = 0; y < h; ++y)
        zoom_line_as<uint16_t, uint32_t>(dst + static_cast<size_t>(y) * n * pitch, pitch,
                                         src + y * src_pitch, w, n, convert, stream);
    end_puts();
}
