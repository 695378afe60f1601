// Small geometry types shared by the buffer's canvas operations and the processing object.
#pragma once

#include <cstdint>

namespace scalvo {

// Where old content goes when a canvas changes size.
enum TImHAlign : std::uint8_t { imhLeft = 0, imhCenter = 1, imhRight = 2 };
enum TImVAlign : std::uint8_t { imvTop = 0, imvCenter = 1, imvBottom = 2 };

enum TFlipDir : std::uint8_t {
  fdHorizontal = 0,  // mirror left to right
  fdVertical = 1,    // mirror top to bottom
};

// How Rotate interpolates when anti-aliasing.
enum TImAntialiasMode : std::uint8_t { imrFast = 0, imrBilinear = 1, imrBicubic = 2 };

// A rectangle whose right and bottom edges are inclusive.
struct TImRect {
  int Left = 0, Top = 0, Right = -1, Bottom = -1;
};

}  // namespace scalvo
