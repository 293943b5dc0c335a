// The filler's passes over triangles inside the buffer with AVX-512, sixteen
// triangles at a time (see span_batch.h), for CPUs that have it (chosen at
// run time). The spans are drawn with AVX2's vectors, blends of the 32-byte
// windows the masks are made for: AVX-512's masked stores, which fetch no
// line before they write to it, drew them slower, most of the canvas being
// out of the first-level cache by then.
#if defined(__x86_64__)  // Built for x86-64 only.
#include "trifill.h"
#include "vector_avx2.h"
#include "vector_avx512.h"

// Everything below may use the AVX-512 path's instructions; the headers
// above keep their own target.
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw,avx512dq,avx512vl,bmi2")

#include "span_batch.h"

template void span_batch::fill_inside<avx512_ops, uint16_t, avx2_ops>(const canvas&, const flat_triangle*, int,
                                                                     span_records&);
template void span_batch::fill_inside<avx512_ops, uint32_t, avx2_ops>(const canvas&, const flat_triangle*, int,
                                                                     span_records&);

#pragma GCC pop_options
#endif  // __x86_64__
