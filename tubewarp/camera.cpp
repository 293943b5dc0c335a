// The camera path: each quantity is kept in single precision, every
// expression is evaluated in double and rounded when it is stored.
#include "camera.h"

#include <cmath>

namespace {
constexpr double kStepAa = 0.004;
constexpr double kStepThet = 0.006203;
constexpr double kStepEaa = 0.002;
constexpr double kStepDalpha = 0.01;
constexpr double kSwing = 0.9;       // Xd stays within the tube, radius 1
constexpr double kTravel = 700.0;    // Z, in zede units
constexpr double kTravelDalpha = 0.12001;
constexpr double kTravelAa = 0.1;
constexpr double kTravelThet = 0.2;
constexpr double kViewLength = 4.0;  // length of c
constexpr double kTangentScale = 2.0;  // ex and ey, hence V1 and V2, of length 2

float stepped(float angle, double step)
{
    return static_cast<float>(static_cast<double>(angle) + step);
}
}  // namespace

void step_camera(camera_state& state)
{
    state.aa = stepped(state.aa, kStepAa);
    state.thet = stepped(state.thet, kStepThet);
    state.eaa = stepped(state.eaa, kStepEaa);
    state.dalpha = stepped(state.dalpha, kStepDalpha);
}

camera_view advance_camera(camera_state& state)
{
    const double a = state.aa;
    const double th = state.thet;
    const double d = state.dalpha;

    // Tangents from the angles before the advance; each is rounded, then doubled.
    float exx = static_cast<float>(-std::sin(a));
    float exy = static_cast<float>(std::cos(a));
    float eyx = static_cast<float>(-std::cos(a) * std::sin(th));
    float eyy = static_cast<float>(-std::sin(a) * std::sin(th));
    float eyz = static_cast<float>(std::cos(th));
    exx = static_cast<float>(exx * kTangentScale);
    exy = static_cast<float>(exy * kTangentScale);
    eyx = static_cast<float>(eyx * kTangentScale);
    eyy = static_cast<float>(eyy * kTangentScale);
    eyz = static_cast<float>(eyz * kTangentScale);

    camera_view v;
    v.Xd = static_cast<float>(kSwing * std::sin(d));
    v.Z = static_cast<float>(kTravel * std::sin(kTravelDalpha * d + kTravelAa * a - kTravelThet * th));

    step_camera(state);
    v.dalpha = state.dalpha;

    // The view direction from the advanced angles.
    const double aa = state.aa;
    const double thet = state.thet;
    v.cx = static_cast<float>(kViewLength * std::cos(aa) * std::cos(thet));
    v.cy = static_cast<float>(kViewLength * std::sin(aa) * std::cos(thet));
    v.cz = static_cast<float>(kViewLength * std::sin(thet));

    const double ce = std::cos(static_cast<double>(state.eaa));
    const double se = std::sin(static_cast<double>(state.eaa));
    v.vx1 = static_cast<float>(ce * exx + se * eyx);
    v.vy1 = static_cast<float>(ce * exy + se * eyy);
    v.vz1 = static_cast<float>(se * eyz);
    v.vx2 = static_cast<float>(ce * eyx - se * exx);
    v.vy2 = static_cast<float>(ce * eyy - se * exy);
    v.vz2 = static_cast<float>(ce * eyz);
    return v;
}
