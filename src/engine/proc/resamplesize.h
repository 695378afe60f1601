// The size rule of TImageProc::Resample, on its own so that callers can predict a result.
#pragma once

namespace scalvo {

struct TImSize {
  int width = 0, height = 0;
};

// The size a resample of a srcWidth x srcHeight picture to newWidth x newHeight gives:
// 0 keeps that side; -1 scales it in proportion to the other (the width from the height
// as given, the height from the width just computed); other negatives count by their
// absolute value (both sides negative: both do); a side below 1 becomes 1. With
// maintainAspectRatio and both sides positive, the picture is fitted into the box with
// its own proportions (enlarging allowed), rounding half to even.
TImSize ResampleSize(int srcWidth, int srcHeight, int newWidth, int newHeight,
                     bool maintainAspectRatio);

}  // namespace scalvo
