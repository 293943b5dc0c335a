// The torus engine: mesh construction, the three-angle transform and the
// frame renderer. Nothing here touches SDL; pixels reach buffer via trifill.
#pragma once

void init_3d();
void rotate3d(float* xr, float* yr, float* zr, float ax, float ay, float az);
void refresh();
