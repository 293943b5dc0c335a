// Flat triangle filler for 16- and 32-bit pixels: the entry points, the
// walker on the plain path, and lists of triangles, whose runs inside the
// canvas the vector paths take a vector's lanes at a time (span_batch.h).
#include "torus_stages.h"
#include "trifill.h"
#include "trifill_walk.h"
#include "xutils.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

trifill_fn trifill = nullptr;

float advance_edge(float x, float step, int64_t n)
{
    // Inside one binade of x every addition of step rounds to the same
    // increment, once the mantissa parity that decides ties has settled
    // (checked by taking the next two steps). So a run of steps that stays
    // in the binade is one multiplication, and only the few steps around a
    // change of binade are taken one at a time.
    while (n > 0) {
        const float next = x + step;
        --n;
        if (next == x)
            return x;  // the step is lost in rounding, now and for ever
        x = next;
        if (n < 2 || !(std::fabs(x) >= FLT_MIN))
            continue;
        const float after = x + step;
        const double d = static_cast<double>(after) - x;
        if (d == 0 || static_cast<double>(after + step) - after != d)
            continue;
        int exponent;
        std::frexp(x, &exponent);  // |x| lies in [lo, hi)
        const double lo = std::ldexp(1.0, exponent - 1);
        const double hi = std::ldexp(1.0, exponent);
        // Mirror to positive x; every quantity below is exact in double.
        const double sign = x > 0 ? 1.0 : -1.0;
        const double xs = sign * x;
        const double ss = sign * step;
        const double room = ss > 0 ? hi - (xs + ss) : (xs + ss) - lo;
        if (room < 0)
            continue;
        // Steps 0..floor(room / |d|) keep x + step in the binade; one fewer
        // guards against the rounding of the quotient.
        const double fits = std::floor(room / std::fabs(d)) - 1;
        if (fits < 1)
            continue;
        const int64_t k = std::min(n, static_cast<int64_t>(fits));
        x = static_cast<float>(x + static_cast<double>(k) * d);  // on the grid: exact
        n -= k;
    }
    return x;
}

template <typename Pixel>
void walk_plain(const canvas& c, const flat_triangle* list, int count)
{
    trifill_walk::walk_list<Pixel, trifill_walk::plain_run>(c, list, count);
}
template void walk_plain<uint16_t>(const canvas&, const flat_triangle*, int);
template void walk_plain<uint32_t>(const canvas&, const flat_triangle*, int);

template <typename Pixel>
void walk_plain_inside(const canvas& c, const flat_triangle* list, int count, span_records&)
{
    walk_plain<Pixel>(c, list, count);
}
template void walk_plain_inside<uint16_t>(const canvas&, const flat_triangle*, int, span_records&);
template void walk_plain_inside<uint32_t>(const canvas&, const flat_triangle*, int, span_records&);

// The entry points read the frame's globals, as refresh does, and draw one
// triangle on the current path.
void trifill16(int x1, int y1, int x2, int y2, int x3, int y3, uint8_t r, uint8_t g, uint8_t b)
{
    const flat_triangle t{x1, y1, x2, y2, x3, y3, r, g, b};
    torus::kernels_for(current_cpu_path()).fill.walk[0](torus_canvas(buffer, 2), &t, 1);
}

void trifill32(int x1, int y1, int x2, int y2, int x3, int y3, uint8_t r, uint8_t g, uint8_t b)
{
    const flat_triangle t{x1, y1, x2, y2, x3, y3, r, g, b};
    torus::kernels_for(current_cpu_path()).fill.walk[1](torus_canvas(buffer, 4), &t, 1);
}

bool box_inside_buffer(int x0, int x1, int y0, int y1)
{
    using trifill_walk::in_column;
    using trifill_walk::in_line;
    return in_column(x0) && in_column(x1) && in_line(y0) && in_line(y1);
}

void fill_triangles(const fill_kernels& k, const canvas& c, const flat_triangle* list, int count,
                    span_records& spans)
{
    const int d = depth_slot(c);
    // Runs of triangles inside the canvas through the inside passes, the
    // others one by one through the walker, clipped; all in the list's order.
    int n = 0;
    while (n < count) {
        int inside = 0;
        while (n + inside < count && trifill_walk::inside_buffer(list[n + inside]))
            ++inside;
        if (inside > 0) {
            k.inside[d](c, list + n, inside, spans);
            n += inside;
        } else {
            k.walk[d](c, list + n, 1);
            ++n;
        }
    }
}
