// The display globals, in a file of their own so that the renderers and their
// tests can link against them without SDL.
#include "xutils.h"

SDL_Surface* screen = nullptr;
int depth = 0;
int width = 0;
int height = 0;
uint8_t* buffer = nullptr;
