// The vector operations both engines compute with, one set per width:
// sse2_ops (vector_sse2.h, 16 bytes, also WebAssembly's SIMD), avx2_ops
// (vector_avx2.h, 32 bytes) and avx512_ops (vector_avx512.h, 64 bytes). Code
// written once takes a set as a template parameter V and calls V::add,
// V::select, ... on V::ints, V::floats and V::mask; each operation gives the
// same bits as the scalar code's operation lane by lane.
//
// What every width does alike is written once: the operations that GCC's
// vector types spell for any width are in vector_lanewise.inc, which each
// width's header includes into its set, under its instruction set (GCC
// compiles a broadcast or a conversion of a width its target lacks piece by
// piece, and inlining does not put it together again). A width's own
// header holds only what its instructions do their own way: selects,
// shuffles, transposes, masks as bits and, on AVX-512, masks that are bit
// masks. So:
// - an operation that is lane by lane arithmetic goes into
//   vector_lanewise.inc, once;
// - one that takes a width's instructions goes into each width's header,
//   under the same name and with the same meaning (say it beside it);
// - a sequence of operations goes into the engine that uses it, written on
//   V's operations.
// Every operation is inlined into its caller, so a width's operations run
// only in code built for its instructions: GCC inlines a function only into
// one built for at least its instruction set, so a template that calls them
// must be defined after a `#pragma GCC target` for them (see
// trifill_avx2.cpp or tubewarp/rays_avx2.cpp), or be called only from
// functions so defined. sse2_ops needs nothing on x86-64.
//
// This header: the vector types of each width, and pairs of vectors.
#pragma once

#include <cstdint>
#include <cstring>

// GCC's vector types of one width: ints are 32-bit lanes; a vector of
// doubles has half the lanes of one of floats. Made per width by a macro, as
// GCC takes no vector size that depends on a template parameter.
template <int Bytes>
struct vector_types;
#define RT_VECTOR_TYPES(bytes)                                             \
    template <>                                                            \
    struct vector_types<bytes> {                                           \
        using ints = int32_t __attribute__((vector_size(bytes)));          \
        using uints = uint32_t __attribute__((vector_size(bytes)));        \
        using floats = float __attribute__((vector_size(bytes)));          \
        using half_floats = float __attribute__((vector_size(bytes / 2))); \
        using doubles = double __attribute__((vector_size(bytes)));        \
    }
RT_VECTOR_TYPES(16);
RT_VECTOR_TYPES(32);
RT_VECTOR_TYPES(64);
#undef RT_VECTOR_TYPES

#define RT_VECTOR_INLINE __attribute__((always_inline)) static inline

// Two vectors worked on in turn, each operation on both: doubles take two
// vectors for a vector of floats, and a long chain of dependent operations
// on two independent halves keeps the CPU's units busy where one would
// leave them waiting. +, -, * and / are GCC's, lane by lane, never fused.
template <class D>
struct vector_pair {
    D low, high;
};
template <class D>
__attribute__((always_inline)) inline vector_pair<D> operator+(vector_pair<D> a, vector_pair<D> b)
{
    return {a.low + b.low, a.high + b.high};
}
template <class D>
__attribute__((always_inline)) inline vector_pair<D> operator-(vector_pair<D> a, vector_pair<D> b)
{
    return {a.low - b.low, a.high - b.high};
}
template <class D>
__attribute__((always_inline)) inline vector_pair<D> operator*(vector_pair<D> a, vector_pair<D> b)
{
    return {a.low * b.low, a.high * b.high};
}
template <class D>
__attribute__((always_inline)) inline vector_pair<D> operator/(vector_pair<D> a, vector_pair<D> b)
{
    return {a.low / b.low, a.high / b.high};
}
template <class D>
__attribute__((always_inline)) inline vector_pair<D> operator+(vector_pair<D> a, double c)
{
    return {a.low + c, a.high + c};
}
// A sign flip, as the scalar negation (0 - x would turn -0 into +0).
template <class D>
__attribute__((always_inline)) inline vector_pair<D> operator-(vector_pair<D> a)
{
    return {-a.low, -a.high};
}
template <class D>
__attribute__((always_inline)) inline auto operator<(vector_pair<D> a, vector_pair<D> b)
{
    return vector_pair<decltype(a.low < b.low)>{a.low < b.low, a.high < b.high};
}
template <class D>
__attribute__((always_inline)) inline auto operator>(vector_pair<D> a, vector_pair<D> b)
{
    return b < a;
}
template <class D>
__attribute__((always_inline)) inline auto operator>=(vector_pair<D> a, vector_pair<D> b)
{
    return vector_pair<decltype(a.low >= b.low)>{a.low >= b.low, a.high >= b.high};
}
template <class M, class D>
__attribute__((always_inline)) inline vector_pair<D> choose(vector_pair<M> m, vector_pair<D> yes, vector_pair<D> no)
{
    return {m.low ? yes.low : no.low, m.high ? yes.high : no.high};
}

