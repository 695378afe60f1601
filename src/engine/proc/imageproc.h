// TImageProc: the processing object bound to one image. Every geometry, resampling,
// effect and colour operation is a method working on the whole image in place. The
// methods are grouped by family, each family in its own source file:
//   formatcheck.cpp   accepted formats and automatic conversion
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

 private:
  TImBitmap* image_ = nullptr;
};

}  // namespace scalvo
