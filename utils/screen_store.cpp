// Storing lines onto the screen through the cache or past it, and the copy
// that clears its source as it goes. Lines stored past the cache are not
// fetched into it first, which pays only for a screen larger than a cache.
#include "screen_store.h"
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
// Screens of more bytes go past the cache. On a virtual X server, tubewarp's
// 8.0 MiB at scale 8 on 16 bits stores faster through the cache, ringspin's
// 8.8 MiB at scale 6 on 32 bits past it; zoom_bench, with no reader, puts
// the turn between 8.0 and 16.1 MiB. (What the system reports as its
// cache's size in a virtual machine is the host's, so it is not asked.)
constexpr size_t kPastCacheBytes = size_t{17} << 19;  // 8.5 MiB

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
}  // namespace

zoom_store store_for_screen(size_t screen_bytes)
{
#if defined(__EMSCRIPTEN__)
    (void)screen_bytes;
    return zoom_store::streamed;
#else
    return screen_bytes > kPastCacheBytes ? zoom_store::streamed : zoom_store::cached;
#endif
}

bool past_cache(zoom_store how, size_t screen_bytes)
{
    if (how != zoom_store::by_size)
        return how == zoom_store::streamed;
    return screen_bytes > kPastCacheBytes;
}

// The unaligned head and the tail (less than 16 bytes each) the plain way.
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

void put_line_and_clear(uint8_t* dst, uint8_t* src, size_t bytes, zoom_store how)
{
    put_block_and_clear(dst, src, bytes, lines_past_cache(how));
}

void end_lines()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}
