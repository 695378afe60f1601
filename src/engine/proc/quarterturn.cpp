// Exact quarter and half turns. Destination rows are filled in bands: every source row is
// read once per band and scattered into the band's rows, so both buffers are walked in
// row order (the temporary-file location allows that) and the band stays in cache.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/proc/rotation.h"

namespace scalvo {

namespace {

constexpr int kBandRows = 16;

template <int Bytes>
void Turn(const TImBitmap& src, TImBitmap& dst, int quarters) {
  const int w = src.Width(), h = src.Height();
  if (quarters == 2) {
    for (int y = 0; y < h; ++y) {
      TRowRef in(src, h - 1 - y);
      TRowRef out(dst, y);
      for (int x = 0; x < w; ++x) CopyPixel<Bytes>(in, w - 1 - x, out, x);
    }
    return;
  }
  // Destination row y is source column w - 1 - y (counter-clockwise) or y (clockwise);
  // destination pixel x is source row x or h - 1 - x.
  THeldRows band(dst);
  for (int y0 = 0; y0 < w; y0 += kBandRows) {
    const int rows = std::min(kBandRows, w - y0);
    band.Clear();
    for (int r = 0; r < rows; ++r) band.Hold(y0 + r);
    for (int sy = 0; sy < h; ++sy) {
      TRowRef in(src, sy);
      const int x = quarters == 1 ? sy : h - 1 - sy;
      for (int r = 0; r < rows; ++r) {
        const int sx = quarters == 1 ? w - 1 - (y0 + r) : y0 + r;
        CopyPixel<Bytes>(in, sx, band[std::size_t(r)], x);
      }
    }
  }
}

}  // namespace

void QuarterTurn(const TImBitmap& src, TImBitmap& dst, int quarters) {
  const bool swap = quarters != 2;
  dst.MinFileSize = src.MinFileSize;
  if (!dst.Allocate(swap ? src.Height() : src.Width(), swap ? src.Width() : src.Height(),
                    src.PixelFormat()))
    return;
  src.CopyPaletteTo(dst);
  const bool known =
      WithPixelBytes(src.BitCount(), [&]<int Bytes>() { Turn<Bytes>(src, dst, quarters); });
  if (!known) dst.FreeImage(true);
}

}  // namespace scalvo
