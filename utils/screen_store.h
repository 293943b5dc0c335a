// How lines reach the screen: stored through the cache, or past it where
// the processor can (SSE2's streaming stores). The zoom and the interlace
// copy store with these; what the display layer chose for the display
// (init_x) travels to them as a zoom_store.
#pragma once

#include <cstddef>
#include <cstdint>

// Past the cache (streamed: whoever reads the screen next reads it from
// another core), through it (cached), or past it only for frames larger
// than a cache holds (by_size, for a screen that only this process reads;
// single lines go past the cache then too).
enum class zoom_store { streamed, cached, by_size };

// How the copies store onto a screen of screen_bytes: through the cache
// (cached) unless it is larger than a cache holds (streamed). Measured on
// every display the screen goes to (docs/performance.md, "The screen's
// store"): the dummy driver, where nobody reads it or only the layer over
// SDL2 copies it in this process, and an X server at 16 and 24 bits, which
// reads it from another core, under either SDL runtime: each took a screen
// that fits a cache faster through it. In the browser, where WebAssembly
// has no store past the cache, streamed is the one pass that copies and
// clears, which the page took faster than a copy and a clear.
zoom_store store_for_screen(size_t screen_bytes);

// Whether the lines of a frame of screen_bytes go past the cache.
bool past_cache(zoom_store how, size_t screen_bytes);

// Whether lines stored one at a time go past the cache.
constexpr bool lines_past_cache(zoom_store how)
{
    return how != zoom_store::cached;
}

// Stores bytes from block to dst; past the cache when stream is set and the
// processor can.
void put_block(uint8_t* dst, const uint8_t* block, size_t bytes, bool stream);

// A line read for the last time: src's bytes go to dst, and src is zeroed
// as they go, a cache line at a time, where a clear of the line after its
// copy (a memset) took as long again as the copy.
void put_line_and_clear(uint8_t* dst, uint8_t* src, size_t bytes, zoom_store how);

// After the lines, before the screen is shown: stores past the cache are
// ordered by nothing else.
void end_lines();
