/*
 * Keeps a bitmap in one memory block with rows padded to 32 bits and stored bottom-up, in the
 * formats Holds accepts. Allocate sets the geometry and the colour table, and ScanLine turns
 * top-down row numbers into addresses.
 */
#include "engine/image/platformbitmap.h"

#include <limits>

namespace scalvo {

bool TPlatformBitmap::Holds(TImPixelFormat format) {
  return format == im1g || format == im8p || format == im8g || format == im24RGB ||
         format == im32RGB;
}

bool TPlatformBitmap::Allocate(int width, int height, TImPixelFormat format) {
  // Freeing first means that any failure below leaves the bitmap empty.
  Free();
  if (width <= 0 || height <= 0 || !Holds(format)) return false;
  const int bits = format == im1g ? 1 : format == im24RGB ? 24 : format == im32RGB ? 32 : 8;
  // Rows are rounded up to whole 32-bit words: 10 pixels at 24 bits take 240 bits, which round up
  // to 256 bits, or 32 bytes.
  const std::int64_t rowlen = (std::int64_t(width) * bits + 31) / 32 * 4;
  // This check refuses a size whose total byte count would overflow.
  if (rowlen > std::numeric_limits<std::int64_t>::max() / height) return false;
  pixels_ = TImMemoryBlock::Allocate(std::uint64_t(rowlen * height), immaAuto);
  if (!pixels_) return false;
  width_ = width;
  height_ = height;
  format_ = format;
  rowlen_ = rowlen;
  if (format == im1g) {
    colorTable_ = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
  } else if (format == im8p) {
    colorTable_.assign(256, TRGB{0, 0, 0});
  } else if (format == im8g) {
    colorTable_.resize(256);
    for (int i = 0; i < 256; ++i)
      colorTable_[i] = TRGB{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
  }
  return true;
}

void TPlatformBitmap::Free() {
  pixels_ = TImMemoryBlock();
  colorTable_.clear();
  width_ = height_ = 0;
  rowlen_ = 0;
  format_ = imnull;
}

std::uint8_t* TPlatformBitmap::ScanLine(int y) const {
  if (!pixels_ || y < 0 || y >= height_) return nullptr;
  // Rows are stored bottom-up, so y = 0 is the last stored row.
  return pixels_.Data() + std::int64_t(height_ - 1 - y) * rowlen_;
}

}  // namespace scalvo
