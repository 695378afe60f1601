// Bounds every reader holds to, so that a small file cannot make the program allocate
// gigabytes.
#pragma once

#include <cstdint>

namespace scalvo {

// The largest picture, in pixels, a reader decodes.
constexpr std::int64_t kMaxPicturePixels = std::int64_t(1) << 28;

}  // namespace scalvo
