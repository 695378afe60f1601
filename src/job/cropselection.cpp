/*
 * Maps a rectangle selected on a scaled copy back onto the picture's own pixels and stores it as
 * crop options. SelectionToPicture orders, clamps and scales the corners, and SetCropSettings
 * writes the result into the settings.
 */
#include "job/cropselection.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "job/jobsettings.h"

namespace scalvo {

namespace {

// v * to / from, rounded down (up with roundUp), in 64 bits: a copy's corner times a
// 50-megapixel picture's side overflows an int.
int Scale(int v, int to, int from, bool roundUp) {
  // Both the product and the rounding run in 64 bits; only the quotient, which is at most `to` for
  // a clamped v, is narrowed back to int.
  const std::int64_t product = std::int64_t{v} * to;
  return static_cast<int>(roundUp ? (product + from - 1) / from : product / from);
}

}  // namespace

TCropRect SelectionToPicture(int x1, int y1, int x2, int y2, int copyWidth, int copyHeight,
                             int pictureWidth, int pictureHeight) {
  if (copyWidth <= 0 || copyHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0) return {};
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  x1 = std::clamp(x1, 0, copyWidth);
  x2 = std::clamp(x2, 0, copyWidth);
  y1 = std::clamp(y1, 0, copyHeight);
  y2 = std::clamp(y2, 0, copyHeight);
  // Left and top round down and right and bottom round up, so partly covered pixels are kept. For
  // example, with a copy 100 wide and a picture 333 wide, x1 = 10 gives 3330 / 100 = 33 and x2 =
  // 20 gives 6660 / 100 rounded up = 67, a width of 34.
  const int left = Scale(x1, pictureWidth, copyWidth, false);
  const int top = Scale(y1, pictureHeight, copyHeight, false);
  const int right = Scale(x2, pictureWidth, copyWidth, true);
  const int bottom = Scale(y2, pictureHeight, copyHeight, true);
  return {left, top, right - left, bottom - top};
}

void SetCropSettings(JobSettings& settings, const TCropRect& rect) {
  settings.Set("ResizingMethod", "By Cropping");
  settings.Set("CropX", std::to_string(rect.x));
  settings.Set("CropY", std::to_string(rect.y));
  settings.Set("resizewidth", std::to_string(rect.width));
  settings.Set("resizeheight", std::to_string(rect.height));
}

}  // namespace scalvo
