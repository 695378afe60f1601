// TImageProc: the processing object bound to one image. Every geometry, resampling,
// effect and colour operation is a method working on the whole image in place. The
// methods are grouped by family, each family in its own source file:
//   formatcheck.cpp   accepted formats and automatic conversion
//   colorreduce.cpp   colour reduction (the palette builders: quantizer.h)
//   (further families add their files: resampling, geometry, filters, colour,
//    alpha effects, quantization)
// Operations report no errors: on an empty image, or one that cannot be brought to an
// accepted format, they do nothing; bad arguments are clamped.
#pragma once

#include <functional>
#include <initializer_list>

#include "engine/image/imtypes.h"

namespace scalvo {

class TImBitmap;

// A set of pixel formats an operation works on; empty accepts every format.
class TImPixelFormatSet {
 public:
  TImPixelFormatSet() = default;
  TImPixelFormatSet(std::initializer_list<TImPixelFormat> formats) {
    for (TImPixelFormat f : formats) bits_ |= 1u << f;
  }
  bool Empty() const { return bits_ == 0; }
  bool Contains(TImPixelFormat f) const { return bits_ & (1u << f); }

 private:
  unsigned bits_ = 0;
};

class TImageProc {
 public:
  explicit TImageProc(TImBitmap* image = nullptr) : image_(image) {}
  TImageProc(const TImageProc&) = delete;
  TImageProc& operator=(const TImageProc&) = delete;

  TImBitmap* AttachedBitmap() const { return image_; }
  void SetAttachedBitmap(TImBitmap* image) { image_ = image; }

  // May an operation convert an image of a format it does not accept?
  bool AutoConvertFormat = true;
  // Background colour used where an operation needs one and is given -1.
  TColor Background = 0xFFFFFF;
  // Percent done of long operations, reported only when it changes.
  std::function<void(int percent)> OnProgress;

  // The format check every operation starts with: true when there is an image in an
  // accepted format, converting it first when AutoConvertFormat allows.
  bool MakeConsistentBitmap(const TImPixelFormatSet& accepted);

  // --- Colour reduction (colorreduce.cpp). The alpha channel is left as it is.

  // Reduces the image (converted to im24RGB first) to numColors: below 3 to a
  // black-and-white im1g image by the dither method (imOrdered: the 8 x 8 ordered dither,
  // near-white pixels always white; imThreshold: an automatic global threshold); 3 to
  // 1024 to an im24RGB image of at most numColors colours of a palette built for it;
  // above 1024 nothing. Reports progress per row.
  void ConvertTo(int numColors, TImDitherMethod ditherMethod);
  // ConvertTo(2, imOrdered).
  void ConvertToBWOrdered();
  // An im1g image becomes im24RGB (set bits white, clear bits black); others stay.
  void ConvertTo24Bit();

 private:
  TImBitmap* image_ = nullptr;
};

}  // namespace scalvo
