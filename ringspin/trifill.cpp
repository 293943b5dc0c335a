// Flat triangle filler for 16- and 32-bit pixels.
#include "trifill.h"
#include "xutils.h"

trifill_fn trifill = nullptr;

void trifill16(int, int, int, int, int, int, uint8_t, uint8_t, uint8_t) {}
void trifill32(int, int, int, int, int, int, uint8_t, uint8_t, uint8_t) {}
