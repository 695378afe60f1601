// TImageProc: the processing object bound to one image. Every geometry, resampling,
// effect and colour operation is a method working on the whole image in place. The
// methods are grouped by family, each family in its own source file:
//   formatcheck.cpp   accepted formats and automatic conversion
//   resample*.cpp     resampling: dispatcher, then one file per family (resample/);
//                     its size rule with the other box fits in boxfit.cpp
//   rotate.cpp        rotation;  geometry.cpp  flip, crop and canvas resize
//   colorreduce.cpp   colour reduction (the palette builders: quantizer.h)
//   convolve.cpp      convolution, 3 x 3 presets, sharpen;  blur.cpp  Gaussian blur
//   coloradjust.cpp   grey, negative, colourise, HSV, intensity, equalize
//   alphaeffects.cpp  shadow, round corners, keying;  redeye.cpp  red-eye reduction
// Operations report no errors: on an empty image, or one that cannot be brought to an
// accepted format, they do nothing; bad arguments are clamped.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>

#include "engine/image/imgeometry.h"
#include "engine/image/imtypes.h"
#include "engine/proc/resamplefilter.h"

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

// A 3 x 3 integer filter: Values row by row (above, same, below; each left, centre,
// right), Divisor 0 taken as 1.
struct TGraphFilter {
  std::int32_t Values[9];
  std::int32_t Divisor;
};

// The named presets: 0 "None", 1 "Blur", 2 "Edges", 3 "Emboss", 4 to 6 "High Pass 1" to
// "High Pass 3", 7 and 8 "Low Pass 1" and "Low Pass 2". FilterPreset clamps the index;
// FilterPresetName gives "" outside the table.
constexpr int kFilterPresetCount = 9;
const TGraphFilter& FilterPreset(int index);
const char* FilterPresetName(int index);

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

  // Resampling. Resample changes the image in place; ResampleTo leaves it alone and
  // writes the result into target. Sizes follow ResampleSize (boxfit.h): 0 keeps that
  // side, -1 scales it in proportion to the other, other negatives count by their absolute
  // value, and with maintainAspectRatio (both sides positive) the picture is fitted into
  // the box by FitSizeToBox.
  // Any filter but rfNone gives im24RGB, except that im8g stays im8g, im48RGB and im16g
  // keep their format under rfBilinear/rfBicubic, and the projections give im1g. The
  // alpha channel is resampled alongside. Resample does nothing for the current size, on
  // an empty image or when the result cannot be had; ResampleTo then leaves target empty.
  void Resample(int newWidth, int newHeight, TResampleFilter filter, bool maintainAspectRatio);
  void ResampleTo(TImBitmap& target, int newWidth, int newHeight, TResampleFilter filter,
                  bool maintainAspectRatio);

  // Geometry; each carries the alpha channel along.
  // Rotates by angle degrees counter-clockwise. Whole multiples of 90 are exact in every
  // format; other angles interpolate (antiAlias on im24RGB) or take the nearest pixel.
  // New areas get backgroundColor (00BBGGRR; -1 = Background), alpha 0.
  void Rotate(double angle, bool antiAlias = true, TImAntialiasMode mode = imrBicubic,
              std::int64_t backgroundColor = -1);
  void Flip(TFlipDir dir);
  // Cuts out the rectangle x1..x2 x y1..y2 (inclusive). Does nothing when it is empty,
  // covers the whole image or lies entirely outside; parts outside the image are clipped.
  void Crop(int x1, int y1, int x2, int y2);
  void Crop(const TImRect& rect) { Crop(rect.Left, rect.Top, rect.Right, rect.Bottom); }
  // Changes the canvas size, placing the old content by the alignment; new area gets
  // Background and alpha fillAlpha (an alpha channel is added when fillAlpha < 255).
  void ImageResize(int newWidth, int newHeight, TImHAlign horizAlign, TImVAlign vertAlign,
                   int fillAlpha);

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

  // --- Effects. Each works on the whole image, reports progress and leaves the alpha
  // channel alone unless it says otherwise.

  // Filters (im24RGB); borders repeat outward, results are clamped to 0..255 and computed
  // from the image as it was before the call.
  // Convolution with a filterWidth x filterHeight kernel given row by row (odd sizes centre
  // it), sums kept in doubles, times factor, rounded halves to even. Runs on one worker per
  // core (one when the image lives in a temporary file). Nothing when factor is 0, a size
  // is below 1 or the kernel is shorter than the sizes say.
  void Convolve(std::span<const double> kernel, int filterWidth, int filterHeight, double factor);
  // |sum of Values x component| integer-divided by Divisor.
  void ApplyFilter(const TGraphFilter& filter);
  // ApplyFilter with preset filter; nothing for an index outside the table.
  void ApplyFilterPreset(int filter);
  // p + (p - mean) x Intensity / 10, truncated, where the mean is over the square of
  // Neighbourhood div 2 pixels around p without its own row and column (clipped). A pixel
  // without such neighbours (one-pixel strips, Neighbourhood below 2) is kept.
  void Sharpen(int Intensity, int Neighbourhood);
  // Gaussian blur with sigma = radius (im8g, im24RGB): integer weights scaled by 65536,
  // trimmed to those not 0; borders repeat. Nothing for a radius not above 0.
  void Blur(double radius);

  // Colour adjustments; the integer HSV model has H 0..359 and S, V 0..99.
  // Every pixel becomes its grey level (im24RGB).
  void ConvertToGray();
  // Inverts every format: bits, bytes, 16-bit words, 1 - v for floats, the palette of
  // im8p, and CMYK or CIELab through RGB. im32RGB keeps its fourth byte.
  void Negative();
  // Every pixel (im24RGB) or palette entry (im8p) becomes the HSV colour (hue, saturation,
  // trunc(luminosity x L)) with L its grey level on the 0..99 scale.
  void Colorize(int hue, int saturation, double luminosity);
  // Adds the offsets in the integer HSV model (im24RGB); every pixel passes through the
  // 0..99 scale even with offsets 0.
  void HSVvar(int oHue, int oSat, int oVal);
  // Adds the offsets to red, green and blue, clamped to 0..255 (im24RGB).
  void IntensityRGBAll(int red, int green, int blue);
  // Spreads the grey histogram evenly over 0..255, mapping each component through the
  // tables of its pixel's grey level (im24RGB).
  void HistAutoEqualize();

  // Alpha effects (every format unless named).
  // A soft shadow of the picture's alpha channel (created opaque when missing), blurred
  // with sigma radius and moved by the offsets, shows where the picture is transparent, in
  // ShadowColor (00BBGGRR; im24RGB, and black in im1g). With AdaptSize the canvas first
  // grows by max(2 x max(|OffSetX|, |OffSetY|) + trunc(5 x radius), 1) on each axis, the
  // picture centred on a transparent margin. Intensity 0..100: the shadow's alpha is
  // divided by 3 - 2 x Intensity / 100. Opaque picture pixels keep colour and alpha.
  void AddSoftShadow(double radius, int OffSetX, int OffSetY, bool AdaptSize, TColor ShadowColor,
                     int Intensity);
  // Gives alpha Alpha (clamped to 0..255) to every pixel whose components all lie within
  // MinColor..MaxColor (im24RGB); in im1g to the black pixels when MinColor's red is 0,
  // else to the white ones. Other pixels keep their alpha.
  void SetTransparentColors(TRGB MinColor, TRGB MaxColor, int Alpha);
  // Makes the four corners transparent along a Bezier quarter curve of RoundWidth x
  // RoundHeight pixels; colours stay. Nothing when a size is 0 or less.
  void RoundImage(int RoundWidth, int RoundHeight);
  // Darkens strongly red pixels toward a neutral colour (im24RGB): red most, blue at most
  // by half, green at most by a quarter; grey, green and blue pixels stay.
  void RemoveRedEyes();

 private:
  TImBitmap* image_ = nullptr;
};

}  // namespace scalvo
