// Loads and stores of GCC's vector types from and to arrays of their lanes'
// type, at any alignment: a copy of the bytes, which the compiler makes one
// unaligned load or store.
#pragma once

#include <cstring>

template <class V, class T>
__attribute__((always_inline)) inline V load_lanes(const T* p)
{
    static_assert(sizeof(V) % sizeof(T) == 0, "whole lanes");
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V, class T>
__attribute__((always_inline)) inline void store_lanes(T* p, V v)
{
    static_assert(sizeof(V) % sizeof(T) == 0, "whole lanes");
    std::memcpy(p, &v, sizeof v);
}
