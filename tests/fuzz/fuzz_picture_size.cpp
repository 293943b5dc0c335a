// libFuzzer harness: the picture-size reader on any header. It must return,
// read nothing past the bytes it has, and give sizes that are not negative.
// Input: one byte (bit 0: the file is named .tga), then the file's bytes.
#include "fuzz_input.h"
#include "picture_size.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in{data, size};
    const bool named_tga = (in.byte() & 1) != 0;
    int64_t width = -1, height = -1;
    if (header_declared_size(in.rest(), named_tga, width, height))
        FUZZ_CHECK(width >= 0 && height >= 0);
    return 0;
}
