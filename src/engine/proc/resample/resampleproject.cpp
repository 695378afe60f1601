// Projection into black and white: a destination pixel takes the marked colour (black for
// rfProjectBW, white for rfProjectWB) when any source pixel it covers has it, so thin
// lines survive any shrinking.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/proc/resample/resampling.h"

namespace scalvo {

namespace {

// Marks the source pixels of one row that carry the kept colour.
void MarkRow(const TImBitmap& src, int y, bool blackOnWhite, std::vector<char>& marks) {
  TRowRef row(src, y);
  const std::uint8_t* s = row;
  const int sw = src.Width();
  if (src.PixelFormat() == im1g) {
    for (int x = 0; x < sw; ++x) {
      const bool white = s[x >> 3] & (0x80 >> (x & 7));
      if (white != blackOnWhite) marks[std::size_t(x)] = 1;
    }
    return;
  }
  for (int x = 0; x < sw; ++x, s += 3) {
    const bool hit = blackOnWhite ? s[0] < 128 && s[1] < 128 && s[2] < 128
                                  : s[0] > 128 && s[1] > 128 && s[2] > 128;
    if (hit) marks[std::size_t(x)] = 1;
  }
}

}  // namespace

void ProjectResample(const TImBitmap& src, TImBitmap& dst, bool blackOnWhite) {
  const int sw = src.Width(), sh = src.Height(), dw = dst.Width(), dh = dst.Height();
  const double cx = double(sw) / dw, cy = double(sh) / dh;
  std::vector<int> q(static_cast<std::size_t>(dw));
  for (int i = 0; i < dw; ++i) q[std::size_t(i)] = std::min(int(cx * i), sw - 1);
  std::vector<char> marks(static_cast<std::size_t>(sw));
  const std::size_t rowBytes = std::size_t((dw + 7) / 8);
  for (int j = 0; j < dh; ++j) {
    const int y0 = j == 0 ? 0 : std::min(int(cy * (j - 1)), sh - 1);
    const int y1 = std::clamp(int(cy * j), y0, sh - 1);
    std::fill(marks.begin(), marks.end(), 0);
    for (int y = y0; y <= y1; ++y) MarkRow(src, y, blackOnWhite, marks);
    TRowRef out(dst, j);
    std::memset(out, blackOnWhite ? 0xFF : 0x00, rowBytes);
    for (int k = 0; k < dw; ++k) {
      const int x0 = k == 0 ? 0 : q[std::size_t(k - 1)];
      const int x1 = q[std::size_t(k)];
      if (!std::any_of(marks.begin() + x0, marks.begin() + x1 + 1, [](char m) { return m; }))
        continue;
      const std::uint8_t bit = std::uint8_t(0x80 >> (k & 7));
      if (blackOnWhite)
        out[k >> 3] &= std::uint8_t(~bit);
      else
        out[k >> 3] |= bit;
    }
  }
}

}  // namespace scalvo
