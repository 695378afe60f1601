// Arguments of the geometry operations of the processing object.
#pragma once

#include <cstdint>

namespace scalvo {

enum TFlipDir : std::uint8_t {
  fdHorizontal = 0,  // mirror left to right
  fdVertical = 1,    // mirror top to bottom
};

// How Rotate interpolates when anti-aliasing.
enum TImAntialiasMode : std::uint8_t { imrFast = 0, imrBilinear = 1, imrBicubic = 2 };

}  // namespace scalvo
