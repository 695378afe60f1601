// The algorithm families behind TImageProc::Resample, one source file each. Every
// function writes into a target already allocated at the destination size in the format
// named; none of them allocates the target or touches alpha channels.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/image/imbitmap.h"
#include "engine/proc/resamplefilter.h"
#include "engine/proc/rowaccess.h"
#include "engine/stream/improgress.h"

namespace scalvo {

// rfNone: every destination pixel copies the source pixel its position maps to; any format.
void PointSample(const TImBitmap& src, TImBitmap& dst);

// Filters 1 to 8, im24RGB to im24RGB (horizontal pass on WorkerCount() workers) or im8g to
// im8g (single-threaded). Returns false when the intermediate storage cannot be had.
bool ConvolveResample(const TImBitmap& src, TImBitmap& dst, TResampleFilter filter,
                      TImProgress& progress);

// ConvolveResample of an im24RGB source whose rows arrive one at a time, top to bottom,
// so that the source is never stored whole: each strip of rows goes through the
// horizontal pass as soon as it is complete. The target comes out exactly as
// ConvolveResample would write it.
// The convolution uses the processor's wider instructions where it has them, with the same
// results to the bit; true keeps it on the portable kernels (to compare the two).
void SetPlainKernelsOnly(bool plain);

class TRowFedResample {
 public:
  // A srcWidth x srcHeight source into a target of dstWidth x dstHeight, filter 1 to 8;
  // rows of 3 channels (blue, green, red) or of 1 (grey, alpha).
  TRowFedResample(int srcWidth, int srcHeight, int dstWidth, int dstHeight, TResampleFilter filter,
                  int channels = 3);
  ~TRowFedResample();
  TRowFedResample(const TRowFedResample&) = delete;
  TRowFedResample& operator=(const TRowFedResample&) = delete;

  // False when the weights or the intermediate storage cannot be had; nothing else works
  // then.
  bool Ok() const { return ok_; }
  // The next source row: srcWidth pixels of the channels. A row written where NextRow
  // said is taken without a copy.
  void AddRow(const std::uint8_t* row);
  // Where the next source row may be written; null when no row is wanted any more.
  std::uint8_t* NextRow();
  // After every source row: the vertical pass into dst, an im24RGB (im8g for one channel)
  // target of the destination size. False when rows are missing.
  bool Finish(TImBitmap& dst, TImProgress& progress);

 private:
  struct TState;
  std::unique_ptr<TState> state_;
  bool ok_ = false;
};

// rfFastLinear: im24RGB to im24RGB or im8g to im8g. With floorFraction the interpolation
// shifts (floors) instead of dividing (truncating).
bool FastLinearResample(const TImBitmap& src, TImBitmap& dst, bool floorFraction = false);

// rfBilinear/rfBicubic by area: im24RGB, im8g, im48RGB or im16g, same format in and out.
// srcAlpha (24-bit sources only, may be null) keeps transparent colours from bleeding when
// both directions grow under rfBilinear.
bool AreaResample(const TImBitmap& src, const TImBitmap* srcAlpha, TImBitmap& dst, bool bicubic);

// rfProjectBW/rfProjectWB: an im24RGB or im1g source into an im1g target.
void ProjectResample(const TImBitmap& src, TImBitmap& dst, bool blackOnWhite);

// An im1g source into an im24RGB grey target: filters 1 to 8 by convolution of the bits
// read as 0 or 255; rfFastLinear, rfBilinear and rfBicubic by interpolation or block means.
bool BitsToGreyResample(const TImBitmap& src, TImBitmap& dst, TResampleFilter filter,
                        TImProgress& progress);

}  // namespace scalvo
