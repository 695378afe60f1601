// The bitmap behind the imTBitmap location: the few formats a drawing surface takes.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/image/immemory.h"
#include "engine/image/imtypes.h"

namespace scalvo {

// A device-independent bitmap: rows padded to 32 bits and stored bottom-up in one block
// aligned to 64 bytes, with a colour table for the 1- and 8-bit formats. Holds only im1g,
// im8p, im8g, im24RGB and im32RGB.
class TPlatformBitmap {
 public:
  static bool Holds(TImPixelFormat format);

  // New geometry with undefined pixels. The colour table becomes black and white for
  // im1g, 256 black slots for im8p and the grey ramp for im8g. False, and an empty
  // bitmap, for a format it does not hold, a size that is not positive, or no memory.
  bool Allocate(int width, int height, TImPixelFormat format);
  void Free();
  bool IsEmpty() const { return !pixels_; }

  int Width() const { return width_; }
  int Height() const { return height_; }
  TImPixelFormat PixelFormat() const { return format_; }
  std::int64_t Rowlen() const { return rowlen_; }
  // Row y, 0 being the top row; nullptr outside the bitmap.
  std::uint8_t* ScanLine(int y) const;

  std::vector<TRGB>& ColorTable() { return colorTable_; }
  const std::vector<TRGB>& ColorTable() const { return colorTable_; }

 private:
  int width_ = 0;
  int height_ = 0;
  TImPixelFormat format_ = imnull;
  std::int64_t rowlen_ = 0;
  TImMemoryBlock pixels_;
  std::vector<TRGB> colorTable_;
};

}  // namespace scalvo
