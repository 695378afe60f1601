// Translation of pixel rows from one format into another.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/image/imtypes.h"

namespace scalvo {

// Converts rows of one pixel format into rows of another, one row at a time. Every pair of
// formats works except the targets im1g and im8p, which need the whole image (see
// TImBitmap::CopyAndConvertFormat). Pairs without a rule of their own pass through 24-bit
// colour; equal formats copy the bytes.
class TPixelRowConverter {
 public:
  // palette: the source's palette, needed when from is im8p; it must outlive the converter.
  TPixelRowConverter(TImPixelFormat from, TImPixelFormat to, int width,
                     const TRGB* palette = nullptr);
  // False for the pairs this class cannot convert; Convert then does nothing.
  bool Valid() const { return valid_; }
  void Convert(const std::uint8_t* source, std::uint8_t* target);

  using RowFunction = void (*)(const std::uint8_t* source, std::uint8_t* target, int width,
                               const TRGB* palette);

 private:
  int width_;
  const TRGB* palette_;
  bool valid_ = false;
  std::int64_t copyBytes_ = 0;  // equal formats
  RowFunction direct_ = nullptr;
  RowFunction toRGB_ = nullptr;
  RowFunction fromRGB_ = nullptr;
  std::vector<std::uint8_t> rgbRow_;
};

}  // namespace scalvo
