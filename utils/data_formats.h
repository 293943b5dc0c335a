// The demos' data files as the programs read them and the tools write them:
// their names and the size of the picture each holds, in 16-bit words.
#pragma once

// ringspin's background: 320 x 100, shown on the odd lines of its screen.
constexpr const char* kPictureFile = "image.raw";
constexpr const char* kPictureRole = "background picture";  // in messages
constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 100;

// tubewarp's texture: 128 x 128 texels, once around the tube and along it.
constexpr const char* kTextureFile = "texture.data";
constexpr const char* kTextureRole = "tube texture";
constexpr int kTextureSide = 128;
