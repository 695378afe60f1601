// The rotation algorithms behind TImageProc::Rotate. Each writes a new buffer in the
// source's format (palette copied) and leaves the source alone; the result is empty when
// it cannot be had.
#pragma once

#include "engine/image/imbitmap.h"
#include "engine/proc/rowaccess.h"

namespace scalvo {

// Exact turns of every format: quarters = 1 (counter-clockwise), -1 (clockwise) or 2.
void QuarterTurn(const TImBitmap& src, TImBitmap& dst, int quarters);

// Nearest-pixel rotation by degrees counter-clockwise onto a canvas that holds the turned
// picture, filled with fill (read per format as Fill does; formats below 8 bits get 0).
// Whole multiples of 90 degrees turn exactly. With quantised, sine and cosine are rounded
// to 1/10000.
void RotateNearest(const TImBitmap& src, TImBitmap& dst, double degrees, double fill,
                   bool quantised);

// im24RGB or im8g rotations that blend pixels: sampled bilinearly or bicubically after
// framing the picture with 3 pixels of background, or by three shears in 1/4096 steps
// after exact quarter turns. background is a colour 00BBGGRR (im8g: its low byte).
void RotateInterpolating(const TImBitmap& src, TImBitmap& dst, double degrees, bool bicubic,
                         TColor background);
void RotateByShears(const TImBitmap& src, TImBitmap& dst, double degrees, TColor background);

}  // namespace scalvo
