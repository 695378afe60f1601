// Bounds every reader holds to, so that a small file cannot make the program allocate
// gigabytes.
#pragma once

#include <cstdint>

namespace scalvo {

// The largest picture, in pixels, a reader decodes unless told otherwise.
constexpr std::int64_t kMaxPicturePixels = std::int64_t(1) << 28;

// The largest picture, in pixels, the readers decode now; one value for the whole
// program, kMaxPicturePixels until set.
std::int64_t MaxPicturePixels();
// Sets that value; a value below 1 restores kMaxPicturePixels. Safe to call from any
// thread, but meant for start-up: a read already under way may see either value.
void SetMaxPicturePixels(std::int64_t pixels);
// Whether a picture of width x height pixels is within MaxPicturePixels(); false for a
// side below 1. Takes any 64-bit sides without overflowing.
bool PictureSizeAllowed(std::int64_t width, std::int64_t height);

}  // namespace scalvo
