// tubewarp: a flight through an endless textured tube.
#include "fps.h"
#include "main.h"
#include "xutils.h"

#include <cstdio>
#include <cstdlib>

word* texture = nullptr;
float alpha[kGrid][kGrid];
float zede[kGrid][kGrid];

void do_precalc(float, float, float, float, float, float, float, float, float, float, float, float) {}
void refresh() {}

int main(int argc, char** argv)
{
    (void)argc;
    init_x(0, 0, 256, 257, 16, argv[0]);
    if (depth != 16) {
        std::fputs("Erreur :\n", stderr);
        std::fprintf(stderr, "  Vos couleurs sont codees sur %d bits\n", depth);
        std::fputs("  La demo code les couleurs sur 16 bits\n", stderr);
        close_x();
        std::exit(1);
    }
    init_fps();
    while (event_x()) {
        refresh();
        update_x();
        next_fps();
    }
    aff_fps(argv[0]);
    close_x();
    std::exit(0);
}
