// The camera path of the tube flight: four angles stepped once a frame and
// the eye, view direction and screen vectors derived from them.
#pragma once

// The animation state; all 0 at start, never wrapped (radians).
struct camera_state {
    float aa = 0.0f;      // longitude of the view direction
    float thet = 0.0f;    // latitude of the view direction
    float eaa = 0.0f;     // turn of the screen vectors about the view
    float dalpha = 0.0f;  // swing and travel of the eye, roll of the texture
};

// What one frame hands to do_precalc, in its argument order.
struct camera_view {
    float Xd, Z, dalpha;
    float cx, cy, cz;
    float vx1, vy1, vz1;
    float vx2, vy2, vz2;
};

// Moves the camera one frame along its path and returns that frame's view.
camera_view advance_camera(camera_state& state);

// Only the step of the angles that advance_camera takes: for frames that
// are passed over, not drawn.
void step_camera(camera_state& state);
