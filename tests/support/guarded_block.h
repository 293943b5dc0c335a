// Test support: a block of memory for an engine to write into, between two
// guard bands of a known byte, so that a plain build sees a write past
// either end: such a write lands on padding or another variable and goes
// unnoticed otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

constexpr uint8_t kGuardByte = 0xA5;

// The first byte of bytes[0..size) that is not kGuardByte, or -1.
inline long first_changed_byte(const void* bytes, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t k = 0; k < size; ++k)
        if (p[k] != kGuardByte)
            return static_cast<long>(k);
    return -1;
}

// count elements of T with guard elements on each side, the whole block
// aligned for the widest vector store.
template <class T>
class guarded_block {
public:
    explicit guarded_block(size_t count, size_t guard = 64)
        : count_(count), guard_(guard), storage_((count + 2 * guard) * sizeof(T) + kAlign)
    {
        std::memset(storage_.data(), kGuardByte, storage_.size());
    }

    T* data() { return reinterpret_cast<T*>(start() + guard_ * sizeof(T)); }
    size_t size() const { return count_; }

    // "" while both bands hold kGuardByte, else where the first write landed.
    std::string damage()
    {
        const size_t band = guard_ * sizeof(T);
        const long before = first_changed_byte(start(), band);
        if (before >= 0)
            return "written " + std::to_string(band - before) + " bytes before the block";
        const long after = first_changed_byte(start() + band + count_ * sizeof(T), band);
        if (after >= 0)
            return "written at byte " + std::to_string(after) + " past the end of the block";
        return "";
    }

private:
    static constexpr size_t kAlign = 64;
    uint8_t* start()
    {
        const auto at = reinterpret_cast<uintptr_t>(storage_.data());
        return storage_.data() + (kAlign - at % kAlign) % kAlign;
    }
    size_t count_;
    size_t guard_;
    std::vector<uint8_t> storage_;
};
