/*
 * Converts pixels between formats, one row at a time or a whole bitmap at once. Small row
 * functions take each format into and out of 24-bit colour, and a few direct pairs keep the
 * precision of 16-bit and float grey. TPixelRowConverter chooses, once in its constructor, between
 * a byte copy, a direct function and a pass through a scratch 24-bit row; Convert then applies
 * that choice to each row. CopyAndConvertFormat switches both bitmaps to bulk access. It sends
 * bilevel and palette targets to routines that read the whole image and every other target to the
 * row path, then copies the source's alpha channel.
 */
#include "engine/image/pixelconvert.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/image/bilevel.h"
#include "engine/image/colorspace.h"
#include "engine/image/imbitmap.h"
#include "engine/image/quantizer.h"

namespace scalvo {

namespace {

using Row = const std::uint8_t*;
using OutRow = std::uint8_t*;

template <class T>
const T* As(Row p) {
  return reinterpret_cast<const T*>(p);
}
template <class T>
T* As(OutRow p) {
  return reinterpret_cast<T*>(p);
}

// Float grey is expected in 0.0 .. 1.0; anything outside (or NaN) is clamped.
int TruncLevel(double v, int max) {
  // Written as !(v > 0) so that NaN also gives 0, since every comparison with NaN is false; 0.5
  // grey scaled by 255 gives 127.5, which truncates to 127.
  if (!(v > 0)) return 0;
  return v >= max ? max : int(v);
}

bool Bit(Row s, int x) {
  // Bits are packed with the most significant bit first: pixel 10 is bit 0x80 >> 2 = 0x20 of byte
  // 1.
  return s[x >> 3] & (0x80 >> (x & 7));
}

void PutRGB(OutRow d, int x, int b, int g, int r) {
  // Blue comes first, then green, then red; every 24-bit function here reads red at x * 3 + 2 and
  // blue at x * 3.
  d[x * 3] = std::uint8_t(b);
  d[x * 3 + 1] = std::uint8_t(g);
  d[x * 3 + 2] = std::uint8_t(r);
}

// --- Into 24-bit colour.

void Bits1ToRGB(Row s, OutRow d, int w, const TRGB*) {
  for (int x = 0; x < w; ++x) std::memset(d + x * 3, Bit(s, x) ? 255 : 0, 3);
}
void PaletteToRGB(Row s, OutRow d, int w, const TRGB* p) {
  for (int x = 0; x < w; ++x) As<TRGB>(d)[x] = p[s[x]];
}
void Grey8ToRGB(Row s, OutRow d, int w, const TRGB*) {
  for (int x = 0; x < w; ++x) std::memset(d + x * 3, s[x], 3);
}
void Grey16ToRGB(Row s, OutRow d, int w, const TRGB*) {
  // Keeps only the high byte, so 0xABCD becomes 0xAB.
  for (int x = 0; x < w; ++x) std::memset(d + x * 3, As<std::uint16_t>(s)[x] >> 8, 3);
}
void FloatToRGB(Row s, OutRow d, int w, const TRGB*) {
  for (int x = 0; x < w; ++x) std::memset(d + x * 3, TruncLevel(As<float>(s)[x] * 255.0, 255), 3);
}
void CMYKToRGBRow(Row s, OutRow d, int w, const TRGB*) {
  for (int x = 0; x < w; ++x) As<TRGB>(d)[x] = CMYKToRGB(As<TCMYK>(s)[x]);
}
void RGB48ToRGB(Row s, OutRow d, int w, const TRGB*) {
  for (int x = 0; x < w; ++x) {
    const TRGB48 c = As<TRGB48>(s)[x];
    PutRGB(d, x, c.b >> 8, c.g >> 8, c.r >> 8);
  }
}
void CIELabToRGBRow(Row s, OutRow d, int w, const TRGB*) {
  for (int x = 0; x < w; ++x) As<TRGB>(d)[x] = CIELabToRGB(As<TCIELab>(s)[x]);
}
void RGBAToRGB(Row s, OutRow d, int w, const TRGB*) {
  // Drops the fourth byte of each pixel and copies the colour bytes unchanged.
  for (int x = 0; x < w; ++x) std::memcpy(d + x * 3, s + x * 4, 3);
}

// --- Out of 24-bit colour.

void RGBToGrey8(Row s, OutRow d, int w, const TRGB*) {
  for (int x = 0; x < w; ++x) d[x] = std::uint8_t(GreyLevel(s[x * 3 + 2], s[x * 3 + 1], s[x * 3]));
}
void RGBToGrey16(Row s, OutRow d, int w, const TRGB*) {
  // The three weights sum to 257000, so dividing by 1000 scales 0..255 by 257, and white gives 255
  // * 257 = 65535.
  for (int x = 0; x < w; ++x)
    As<std::uint16_t>(d)[x] =
        std::uint16_t((s[x * 3 + 2] * 54484 + s[x * 3 + 1] * 183241 + s[x * 3] * 19275) / 1000);
}
void RGBToFloat(Row s, OutRow d, int w, const TRGB*) {
  // The weights sum to 1, so white divided by 255 gives 1.0.
  for (int x = 0; x < w; ++x)
    As<float>(d)[x] =
        float((s[x * 3 + 2] * 0.2126 + s[x * 3 + 1] * 0.7152 + s[x * 3] * 0.0722) / 255);
}
void RGBToCMYKRow(Row s, OutRow d, int w, const TRGB*) {
  for (int x = 0; x < w; ++x) As<TCMYK>(d)[x] = RGBToCMYK(As<TRGB>(s)[x]);
}
void RGBToRGB48(Row s, OutRow d, int w, const TRGB*) {
  // Multiplying by 257 maps 0xFF to 0xFFFF exactly, the reverse of the >> 8 in RGB48ToRGB.
  for (int x = 0; x < w; ++x)
    As<TRGB48>(d)[x] = {std::uint16_t(s[x * 3 + 2] * 257), std::uint16_t(s[x * 3 + 1] * 257),
                        std::uint16_t(s[x * 3] * 257)};
}
void RGBToCIELabRow(Row s, OutRow d, int w, const TRGB*) {
  for (int x = 0; x < w; ++x) As<TCIELab>(d)[x] = RGBToCIELab(As<TRGB>(s)[x]);
}
void RGBToRGBA(Row s, OutRow d, int w, const TRGB*) {
  for (int x = 0; x < w; ++x) {
    std::memcpy(d + x * 4, s + x * 3, 3);
    // The added channel is 255, fully opaque.
    d[x * 4 + 3] = 255;
  }
}

// --- Pairs whose values differ from the way through 24-bit colour: they keep the
// precision of 16-bit and float grey.

void Bits1ToFloat(Row s, OutRow d, int w, const TRGB*) {
  for (int x = 0; x < w; ++x) As<float>(d)[x] = Bit(s, x) ? 1.0f : 0.0f;
}
void Grey8ToFloat(Row s, OutRow d, int w, const TRGB*) {
  for (int x = 0; x < w; ++x) As<float>(d)[x] = float(s[x] / 255.0);
}
void Grey16ToFloat(Row s, OutRow d, int w, const TRGB*) {
  for (int x = 0; x < w; ++x) As<float>(d)[x] = float(As<std::uint16_t>(s)[x] / 65535.0);
}
void Grey16ToRGB48(Row s, OutRow d, int w, const TRGB*) {
  for (int x = 0; x < w; ++x) {
    const std::uint16_t v = As<std::uint16_t>(s)[x];
    As<TRGB48>(d)[x] = {v, v, v};
  }
}
void FloatToGrey16(Row s, OutRow d, int w, const TRGB*) {
  for (int x = 0; x < w; ++x)
    As<std::uint16_t>(d)[x] = std::uint16_t(TruncLevel(As<float>(s)[x] * 65535.0, 65535));
}
void FloatToRGB48(Row s, OutRow d, int w, const TRGB*) {
  for (int x = 0; x < w; ++x) {
    const auto v = std::uint16_t(TruncLevel(As<float>(s)[x] * 65535.0, 65535));
    As<TRGB48>(d)[x] = {v, v, v};
  }
}
void RGB48ToGrey16(Row s, OutRow d, int w, const TRGB*) {
  for (int x = 0; x < w; ++x) {
    const TRGB48 c = As<TRGB48>(s)[x];
    // The weights sum to 1000, so white stays 65535. The largest sum, 65535 * 1000, fits in an
    // int.
    As<std::uint16_t>(d)[x] = std::uint16_t((c.r * 212 + c.g * 713 + c.b * 75) / 1000);
  }
}
// Scaled by 65535 so that white is 1.0, as for every other source of float grey.
void RGB48ToFloat(Row s, OutRow d, int w, const TRGB*) {
  for (int x = 0; x < w; ++x) {
    const TRGB48 c = As<TRGB48>(s)[x];
    As<float>(d)[x] = float((c.r * 0.2126 + c.g * 0.7152 + c.b * 0.0722) / 65535);
  }
}

using RowFunction = TPixelRowConverter::RowFunction;

// The way of every format into and out of 24-bit colour (none out of it into im1g and
// im8p, which need the whole image).
struct RGBRows {
  TImPixelFormat format;
  RowFunction into, outOf;
};
// There is no row for im24RGB, so IntoRGB and OutOfRGB give nullptr for it, as they do for any
// format that is not listed.
constexpr RGBRows kRGBRows[] = {
    {im1g, Bits1ToRGB, nullptr},       {im8p, PaletteToRGB, nullptr},
    {im8g, Grey8ToRGB, RGBToGrey8},    {im16g, Grey16ToRGB, RGBToGrey16},
    {im32f, FloatToRGB, RGBToFloat},   {imCMYK, CMYKToRGBRow, RGBToCMYKRow},
    {im48RGB, RGB48ToRGB, RGBToRGB48}, {imCIELab, CIELabToRGBRow, RGBToCIELabRow},
    {im32RGB, RGBAToRGB, RGBToRGBA},
};

RowFunction IntoRGB(TImPixelFormat from) {
  for (const RGBRows& rows : kRGBRows)
    if (rows.format == from) return rows.into;
  return nullptr;
}

RowFunction OutOfRGB(TImPixelFormat to) {
  for (const RGBRows& rows : kRGBRows)
    if (rows.format == to) return rows.outOf;
  return nullptr;
}

// Returns nullptr unless this exact ordered pair is listed; the constructor tries these pairs
// before the path through 24-bit colour.
RowFunction Direct(TImPixelFormat from, TImPixelFormat to) {
  struct Pair {
    TImPixelFormat from, to;
    RowFunction convert;
  };
  static constexpr Pair kPairs[] = {
      {im1g, im32f, Bits1ToFloat},     {im8g, im32f, Grey8ToFloat},
      {im16g, im32f, Grey16ToFloat},   {im16g, im48RGB, Grey16ToRGB48},
      {im32f, im16g, FloatToGrey16},   {im32f, im48RGB, FloatToRGB48},
      {im48RGB, im16g, RGB48ToGrey16}, {im48RGB, im32f, RGB48ToFloat},
  };
  for (const Pair& p : kPairs)
    if (p.from == from && p.to == to) return p.convert;
  return nullptr;
}

bool IsGrey(TImPixelFormat f) {
  return f == im8g || f == im16g || f == im32f;
}

// Sets the source to read-only and the target to write-only for a bulk copy, as the file
// location wants, and restores both afterwards.
class TBulkAccess {
 public:
  // The old modes are saved before they are changed, and the destructor restores them on every way
  // out of the scope. Copying is deleted so that a restore never runs twice.
  TBulkAccess(TImBitmap& source, TImBitmap& target)
      : source_(source),
        target_(target),
        sourceAccess_(source.Access),
        targetAccess_(target.Access) {
    source.Access = imdRead;
    target.Access = imdWrite;
  }
  ~TBulkAccess() {
    source_.Access = sourceAccess_;
    target_.Access = targetAccess_;
  }
  TBulkAccess(const TBulkAccess&) = delete;
  TBulkAccess& operator=(const TBulkAccess&) = delete;

 private:
  TImBitmap& source_;
  TImBitmap& target_;
  TImDataAccess sourceAccess_, targetAccess_;
};

// Calls convert(sourceRow, targetRow, y) for every row.
template <class Convert>
void ForEachRow(const TImBitmap& source, const TImBitmap& target, Convert convert) {
  // Loops over the target's height; CopyAndConvertFormat has already required both bitmaps to be
  // the same size. Each row pair is freed before the next one is fetched.
  for (int y = 0; y < target.Height(); ++y) {
    std::uint8_t* s = source.GetRow(y);
    std::uint8_t* d = target.GetRow(y);
    convert(s, d, y);
    target.FreeRow(d);
    source.FreeRow(s);
  }
}

// Grey sources stretched from the display range [black, white] to 0..255.
void StretchGreyRows(const TImBitmap& source, TImBitmap& target) {
  const bool wide = source.PixelFormat() == im16g;
  const double black = target.BlackValue, white = target.WhiteValue;
  const int low = int(black), high = int(white);
  // A lookup table covers every possible input value: 256 entries, or 65536 for im16g. With black
  // 100 and white 200, value 150 gives 50 / 100 * 255 = 127.5, stored as 127. Values at or below
  // black map to 0, and values at or above white map to 255.
  std::vector<std::uint8_t> table(wide ? 65536 : 256);
  for (std::size_t v = 0; v < table.size(); ++v) {
    const int level = std::max(low, std::min(int(v), high));
    table[v] = std::uint8_t(std::clamp(int((level - black) / (white - black) * 255), 0, 255));
  }
  ForEachRow(source, target, [&](Row s, OutRow d, int) {
    for (int x = 0; x < target.Width(); ++x)
      std::memset(d + x * 3, table[wide ? As<std::uint16_t>(s)[x] : s[x]], 3);
  });
}

void ConvertRows(const TImBitmap& source, TImBitmap& target) {
  // Only im8g and im16g sources going into 24-bit colour, with a display range set, are stretched.
  // Setting black and white to 0 afterwards leaves them equal, so a later call takes the plain
  // path.
  if (target.PixelFormat() == im24RGB &&
      (source.PixelFormat() == im8g || source.PixelFormat() == im16g) &&
      target.BlackValue != target.WhiteValue) {
    StretchGreyRows(source, target);
    target.BlackValue = target.WhiteValue = 0;
    return;
  }
  TPixelRowConverter converter(source.PixelFormat(), target.PixelFormat(), target.Width(),
                               source.PaletteBuffer());
  // The source's palette is passed along so that an im8p source can be looked up through
  // PaletteToRGB.
  ForEachRow(source, target, [&](Row s, OutRow d, int) { converter.Convert(s, d); });
}

void ConvertToBilevel(const TImBitmap& source, TImBitmap& target) {
  const int width = target.Width();
  TPixelRowConverter toGrey(source.PixelFormat(), im8g, width, source.PaletteBuffer());
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(width));
  // Ordered dither works row by row after the grey levels are shifted down to 0..63.
  if (target.DefaultDitherMethod == imOrdered) {
    ForEachRow(source, target, [&](Row s, OutRow d, int y) {
      toGrey.Convert(s, grey.data());
      for (auto& level : grey) level >>= 2;
      PackOrderedRow(grey.data(), width, y, d);
    });
    return;
  }
  // Otherwise the image is read twice: the first pass builds a histogram of every grey level in
  // the image, and OtsuThreshold picks one threshold from it for the second pass.
  std::array<std::uint64_t, 256> histogram{};
  for (int y = 0; y < source.Height(); ++y) {
    std::uint8_t* s = source.GetRow(y);
    toGrey.Convert(s, grey.data());
    source.FreeRow(s);
    for (std::uint8_t level : grey) ++histogram[level];
  }
  const int threshold = OtsuThreshold(histogram);
  ForEachRow(source, target, [&](Row s, OutRow d, int) {
    toGrey.Convert(s, grey.data());
    PackThresholdRow(grey.data(), width, threshold, d);
  });
}

void ConvertToPalette(const TImBitmap& source, TImBitmap& target) {
  const int width = target.Width();
  const TImPixelFormat from = source.PixelFormat();
  // Each bilevel bit becomes index 0 for black or index 1 for white.
  if (from == im1g) {
    target.SetPalette(0, {0, 0, 0});
    target.SetPalette(1, {255, 255, 255});
    target.SetPaletteUsed(2);
    ForEachRow(source, target, [&](Row s, OutRow d, int) {
      for (int x = 0; x < width; ++x) d[x] = Bit(s, x) ? 1 : 0;
    });
    return;
  }
  if (IsGrey(from)) {
    // Grey sources get a 256-entry ramp, so each 8-bit grey level is its own index. No palette is
    // needed here, because the source is not im8p.
    for (int i = 0; i < 256; ++i)
      target.SetPalette(i, {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)});
    TPixelRowConverter toGrey(from, im8g, width);
    ForEachRow(source, target, [&](Row s, OutRow d, int) { toGrey.Convert(s, d); });
    return;
  }
  // Colour: a palette built for the picture in 24-bit colour.
  TImBitmap converted;
  const TImBitmap* rgb = &source;
  if (from != im24RGB) {
    // If the 24-bit copy cannot be allocated, the target is left as it was.
    if (!converted.Allocate(width, target.Height(), im24RGB)) return;
    ConvertRows(source, converted);
    rgb = &converted;
  }
  // The palette size comes from the target's PaletteUsed, clamped to 1..256.
  const int colors = std::clamp(target.PaletteUsed(), 1, 256);
  std::vector<TRGB> palette(std::size_t(colors), TRGB{});
  const TImQuantizer quantizer(*rgb, colors, palette.data());
  for (int i = 0; i < colors; ++i) target.SetPalette(i, palette[i]);
  ForEachRow(*rgb, target, [&](Row s, OutRow d, int) {
    for (int x = 0; x < width; ++x)
      d[x] = std::uint8_t(std::clamp(quantizer.GetRGBIndex(As<TRGB>(s)[x]), 0, colors - 1));
  });
}

}  // namespace

TPixelRowConverter::TPixelRowConverter(TImPixelFormat from, TImPixelFormat to, int width,
                                       const TRGB* palette)
    : width_(width), palette_(palette) {
  if (from == imnull || to == imnull || width <= 0) return;
  if (from == to) {
    // Bytes per row are rounded up to whole bytes: 10 pixels of im1g need (10 + 7) / 8 = 2 bytes,
    // and 10 pixels of 24-bit colour need 30.
    copyBytes_ = (std::int64_t(width) * BitCountOf(from) + 7) / 8;
    valid_ = true;
    return;
  }
  // im1g and im8p targets need the whole image; an im8p source cannot be read without its palette.
  // All of these leave valid_ false.
  if (to == im1g || to == im8p || (from == im8p && !palette)) return;
  direct_ = Direct(from, to);
  if (!direct_) {
    // A null step means that side is already 24-bit colour, and Convert then runs only the other
    // step.
    toRGB_ = from == im24RGB ? nullptr : IntoRGB(from);
    fromRGB_ = to == im24RGB ? nullptr : OutOfRGB(to);
    // The scratch row of 3 bytes per pixel is needed only when both steps run.
    if (toRGB_ && fromRGB_) rgbRow_.resize(std::size_t(width) * 3);
  }
  valid_ = true;
}

void TPixelRowConverter::Convert(const std::uint8_t* source, std::uint8_t* target) {
  if (!valid_) return;
  // The order of these tests follows the constructor: copyBytes_ is set only for equal formats,
  // and direct_ is tried before the 24-bit path.
  if (copyBytes_) {
    std::memcpy(target, source, std::size_t(copyBytes_));
  } else if (direct_) {
    direct_(source, target, width_, palette_);
  } else if (!toRGB_) {
    fromRGB_(source, target, width_, palette_);
  } else if (!fromRGB_) {
    toRGB_(source, target, width_, palette_);
  } else {
    toRGB_(source, rgbRow_.data(), width_, palette_);
    fromRGB_(rgbRow_.data(), target, width_, palette_);
  }
}

void TImBitmap::CopyAndConvertFormat(TImBitmap& source) {
  // Returns without changing anything if this bitmap is at the imTBitmap location, if either
  // bitmap is empty, or if the sizes differ.
  if (location_ == imTBitmap || source.IsEmpty() || IsEmpty() || source.width_ != width_ ||
      source.height_ != height_)
    return;
  {
    // The inner scope ends the bulk access, restoring both access modes, before the alpha channel
    // is copied.
    TBulkAccess access(source, *this);
    if (source.format_ == format_) {
      ConvertRows(source, *this);
      // With equal formats, ConvertRows copies the bytes and the palette is copied along with
      // them.
      source.CopyPaletteTo(*this);
    } else if (format_ == im1g) {
      ConvertToBilevel(source, *this);
    } else if (format_ == im8p) {
      ConvertToPalette(source, *this);
    } else {
      ConvertRows(source, *this);
    }
  }
  // The source's alpha, if it has one, is copied and replaces this bitmap's alpha channel.
  if (source.alpha_) {
    auto alpha = std::make_unique<TImBitmap>();
    alpha->Assign(*source.alpha_);
    ReplaceAlphaChannel(std::move(alpha));
  }
}

}  // namespace scalvo
