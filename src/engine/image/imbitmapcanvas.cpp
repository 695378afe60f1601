// Canvas operations of the buffer: moving a region and changing the canvas size.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/image/imbitmap.h"

namespace scalvo {

namespace {

// Copies n pixels starting at pixel x of a row into out (bytes, or one byte per bit).
void ReadPixels(const std::uint8_t* row, int x, int n, int bitCount, std::uint8_t* out) {
  if (bitCount == 1) {
    for (int i = 0; i < n; ++i) out[i] = (row[(x + i) >> 3] >> (7 - ((x + i) & 7))) & 1;
  } else {
    std::memcpy(out, row + std::size_t(x) * (bitCount / 8), std::size_t(n) * (bitCount / 8));
  }
}

void WritePixels(std::uint8_t* row, int x, int n, int bitCount, const std::uint8_t* in) {
  if (bitCount == 1) {
    for (int i = 0; i < n; ++i) {
      const int bit = x + i;
      const auto mask = std::uint8_t(0x80 >> (bit & 7));
      row[bit >> 3] = in[i] ? row[bit >> 3] | mask : row[bit >> 3] & ~mask;
    }
  } else {
    std::memcpy(row + std::size_t(x) * (bitCount / 8), in, std::size_t(n) * (bitCount / 8));
  }
}

// The canvas steps on one buffer, its alpha channel aside.
void ResizeCanvas(TImBitmap& image, int newWidth, int newHeight, double fill, TImHAlign h,
                  TImVAlign v) {
  const int w = image.Width(), ht = image.Height();
  // Shrinking first: the part to keep goes to the left and top edges.
  if (newWidth < w && h != imhLeft) {
    const int from = h == imhCenter ? (w - newWidth) / 2 : w - newWidth;
    image.MoveRegion(from, 0, from + newWidth - 1, ht - 1, 0, 0, fill, true);
  }
  if (newHeight < ht && v != imvTop) {
    const int from = v == imvCenter ? (ht - newHeight) / 2 : ht - newHeight;
    image.MoveRegion(0, from, w - 1, from + newHeight - 1, 0, 0, fill, true);
  }
  image.SetWidth(newWidth);
  image.SetHeight(newHeight);
  if (image.IsEmpty()) return;
  // Enlarging afterwards: fill the new area, then move the old content into place.
  const int keptHeight = std::min(ht, newHeight);
  if (newWidth > w) {
    image.FillRect(w, 0, newWidth - 1, newHeight - 1, fill);
    const int shift = h == imhCenter ? (newWidth - w) / 2 : h == imhRight ? newWidth - w : 0;
    if (shift > 0) image.MoveRegion(0, 0, w - 1, keptHeight - 1, shift, 0, fill, true);
  }
  if (newHeight > ht) {
    image.FillRect(0, ht, newWidth - 1, newHeight - 1, fill);
    const int shift = v == imvCenter ? (newHeight - ht) / 2 : v == imvBottom ? newHeight - ht : 0;
    if (shift > 0) image.MoveRegion(0, 0, newWidth - 1, ht - 1, 0, shift, fill, true);
  }
}

}  // namespace

void TImBitmap::MoveRegion(int x1, int y1, int x2, int y2, int dstX, int dstY,
                           double backgroundValue, bool fillSource) {
  if (IsEmpty()) return;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // Clip the source to the image, then the destination, moving both together.
  const auto clip = [](int& from, int& to, int& dst, int limit) {
    if (from < 0) {
      dst -= from;
      from = 0;
    }
    to = std::min(to, limit - 1);
    if (dst < 0) {
      from -= dst;
      dst = 0;
    }
    to = std::min(to, from + (limit - 1 - dst));
  };
  int sx1 = x1, sx2 = x2, dx = dstX, sy1 = y1, sy2 = y2, dy = dstY;
  clip(sx1, sx2, dx, width_);
  clip(sy1, sy2, dy, height_);
  if (sx1 <= sx2 && sy1 <= sy2 && (dx != sx1 || dy != sy1)) {
    const int n = sx2 - sx1 + 1;
    std::vector<std::uint8_t> buffer(std::size_t(n) * std::max(1, bitCount_ / 8));
    // Rows in the order that never overwrites a row still to be read.
    const int rows = sy2 - sy1 + 1;
    for (int i = 0; i < rows; ++i) {
      const int r = dy > sy1 ? rows - 1 - i : i;
      std::uint8_t* src = GetRow(sy1 + r);
      ReadPixels(src, sx1, n, bitCount_, buffer.data());
      FreeRow(src);
      std::uint8_t* dst = GetRow(dy + r);
      WritePixels(dst, dx, n, bitCount_, buffer.data());
      FreeRow(dst);
    }
  }
  if (!fillSource) return;
  // The uncovered part of the requested rectangle (clipped): up to four bands around the
  // destination rectangle.
  const int fx1 = std::max(x1, 0), fx2 = std::min(x2, width_ - 1);
  const int fy1 = std::max(y1, 0), fy2 = std::min(y2, height_ - 1);
  if (fx1 > fx2 || fy1 > fy2) return;
  const int ox1 = dstX, ox2 = dstX + (x2 - x1), oy1 = dstY, oy2 = dstY + (y2 - y1);
  const double value = backgroundValue;
  if (ox1 > fx2 || ox2 < fx1 || oy1 > fy2 || oy2 < fy1) {
    FillRect(fx1, fy1, fx2, fy2, value);
    return;
  }
  if (oy1 > fy1) FillRect(fx1, fy1, fx2, oy1 - 1, value);
  if (oy2 < fy2) FillRect(fx1, oy2 + 1, fx2, fy2, value);
  const int my1 = std::max(fy1, oy1), my2 = std::min(fy2, oy2);
  if (ox1 > fx1) FillRect(fx1, my1, ox1 - 1, my2, value);
  if (ox2 < fx2) FillRect(ox2 + 1, my1, fx2, my2, value);
}

void TImBitmap::Resize(int newWidth, int newHeight, double backgroundValue, int alphaValue,
                       TImHAlign horizAlign, TImVAlign vertAlign) {
  if (newWidth < 1 || newHeight < 1) return;
  std::unique_ptr<TImBitmap> alpha = DetachAlphaChannel();
  ResizeCanvas(*this, newWidth, newHeight, backgroundValue, horizAlign, vertAlign);
  if (alpha) {
    ResizeCanvas(*alpha, newWidth, newHeight, alphaValue, horizAlign, vertAlign);
    alpha->SyncFull();
    if (alpha->Width() == width_ && alpha->Height() == height_)
      ReplaceAlphaChannel(std::move(alpha));
  }
}

}  // namespace scalvo
