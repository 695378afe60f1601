// The algorithm families behind TImageProc::Resample, one source file each. Every
// function writes into a target already allocated at the destination size in the format
// named; none of them allocates the target or touches alpha channels.
#pragma once

#include <cstdint>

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
