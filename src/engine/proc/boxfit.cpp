// The size rules of boxfit.h. The order of each multiplication and division is part of
// the rule: a ratio rounded differently moves a side by a pixel on the halfway cases.
#include "engine/proc/boxfit.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace scalvo {

namespace {

int ClampSide(long long v) {
  return int(std::clamp(v, 1LL, (long long)INT_MAX));
}

// Whole pixels; sizes beyond any picture stay beyond it.
int Round(double value) {
  return int(std::clamp(std::nearbyint(value), double(INT_MIN), double(INT_MAX)));
}

}  // namespace

TImSize FitSizeToBox(int width, int height, int boxWidth, int boxHeight) {
  const long double ratioX = (long double)width / boxWidth;
  const long double ratioY = (long double)height / boxHeight;
  const double scale = ratioX > ratioY ? double(boxWidth) / width : double(boxHeight) / height;
  // A 1-pixel side scaled up by a whole picture's width still fits in 64 bits.
  return {ClampSide((long long)std::nearbyint(width * scale)),
          ClampSide((long long)std::nearbyint(height * scale))};
}

TImSize ResampleSize(int srcWidth, int srcHeight, int newWidth, int newHeight,
                     bool maintainAspectRatio) {
  if (srcWidth < 1 || srcHeight < 1) return {0, 0};
  if (newWidth < 1 || newHeight < 1) maintainAspectRatio = false;
  long long w, h;
  if (newWidth < 0 && newHeight < 0) {
    w = std::llabs(newWidth);
    h = std::llabs(newHeight);
  } else {
    if (newWidth == -1)
      w = (long long)newHeight * srcWidth / srcHeight;
    else
      w = newWidth == 0 ? srcWidth : std::llabs(newWidth);
    w = ClampSide(w);
    if (newHeight == -1)
      h = w * srcHeight / srcWidth;
    else
      h = newHeight == 0 ? srcHeight : std::llabs(newHeight);
  }
  w = ClampSide(w);
  h = ClampSide(h);
  if (maintainAspectRatio) return FitSizeToBox(srcWidth, srcHeight, int(w), int(h));
  return {int(w), int(h)};
}

TImSize ShrinkSizeToBox(int width, int height, int boxWidth, int boxHeight) {
  // A box side below one pixel could never be met.
  boxWidth = std::max(boxWidth, 1);
  boxHeight = std::max(boxHeight, 1);
  int w = width, h = height;
  for (int pass = 0; pass < 8 && (w > boxWidth || h > boxHeight); ++pass) {
    if (w > boxWidth) {
      w = boxWidth;
      h = std::max(1, Round(w * (double(height) / width)));
    }
    if (h > boxHeight) {
      h = boxHeight;
      w = std::max(1, Round(h * (double(width) / height)));
    }
  }
  return {w, h};
}

TImSize ShrinkSizeToFrame(int width, int height, int frameWidth, int frameHeight) {
  int w = width, h = height;
  if (frameWidth < w) {
    h = Round(h * (double(frameWidth) / w));
    w = frameWidth;
  }
  if (frameHeight < h) {
    w = Round(w * (double(frameHeight) / h));
    h = frameHeight;
  }
  return {w, h};
}

TImSize GrowSizeToCover(int width, int height, int boxWidth, int boxHeight) {
  int w = width, h = height;
  if (width < boxWidth) {
    w = boxWidth;
    h = Round(h * (double(boxWidth) / width));
  }
  if (h < boxHeight) {
    w = Round(w * (double(boxHeight) / h));
    h = boxHeight;
  }
  return {w, h};
}

}  // namespace scalvo
