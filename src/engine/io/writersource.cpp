/*
 * Helpers that bring a bitmap to a format a writer can store. InFormat converts through a
 * temporary bitmap the caller owns. MakeBilevel builds a 1-bit picture and keeps exactly two
 * colours apart, while the grey test and nearest-colour search read colours directly. A converted
 * result lives in the caller's temp, so a returned reference lasts only as long as that temp.
 */
#include "engine/io/writersource.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace scalvo {

const TImBitmap& InFormat(const TImBitmap& source, TImPixelFormat format, TImBitmap& temp) {
  if (source.PixelFormat() == format) return source;
  // The copy loses its alpha channel before conversion, so the result carries no mask.
  temp.Assign(source);
  temp.RemoveAlphaChannel();
  temp.SetPixelFormat(format);
  return temp;
}

namespace {
// Grey level rounded after the division, as the two-colour rule compares them.
double RoundedGrey(TRGB c) {
  // Weights are 21, 71 and 8 per hundred, rounded in the default rounding mode: pure red 255 gives
  // 53.55, rounded to 54.
  return std::nearbyint((c.r * 21 + c.g * 71 + c.b * 8) / 100.0);
}

// The distinct colours of an im24RGB picture when there are exactly two.
bool FindTwoColors(const TImBitmap& rgb, TRGB colors[2]) {
  int found = 0;
  for (int y = 0; y < rgb.Height(); ++y) {
    const auto* row = reinterpret_cast<const TRGB*>(rgb.ScanLine(y));
    for (int x = 0; x < rgb.Width(); ++x) {
      const TRGB c = row[x];
      // found guards each slot from being read before it is set, and a third distinct colour ends
      // the search at once.
      if (found > 0 && c == colors[0]) continue;
      if (found > 1 && c == colors[1]) continue;
      if (found == 2) return false;
      colors[found++] = c;
    }
  }
  return found == 2;
}
}  // namespace

bool MakeBilevel(const TImBitmap& source, TImBitmap& temp, TRGB colors[2]) {
  if (source.PixelFormat() != im1g) {
    TImBitmap rgbTemp;
    const TImBitmap& rgb = InFormat(source, im24RGB, rgbTemp);
    if (rgb.PixelFormat() == im24RGB && FindTwoColors(rgb, colors)) {
      // The colours swap only when the second is strictly darker, so on equal grey the first
      // colour met stays first.
      if (RoundedGrey(colors[1]) < RoundedGrey(colors[0])) std::swap(colors[0], colors[1]);
      if (!temp.Allocate(rgb.Width(), rgb.Height(), im1g)) return false;
      for (int y = 0; y < rgb.Height(); ++y) {
        const auto* in = reinterpret_cast<const TRGB*>(rgb.ScanLine(y));
        std::uint8_t* out = temp.ScanLine(y);
        std::memset(out, 0, std::size_t(temp.Rowlen()));
        for (int x = 0; x < rgb.Width(); ++x)
          if (!(in[x] == colors[0])) out[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
      }
      return true;
    }
  }
  // Reached for an im1g source, a failed 24-bit conversion or a colour count other than two.
  temp.Assign(source);
  temp.RemoveAlphaChannel();
  temp.SetPixelFormat(im1g);
  return false;
}

int NearestPaletteIndex(const TRGB* palette, int count, TRGB color) {
  // The start distance 1000 is above the largest possible sum of 3 * 255 = 765, so the first entry
  // always replaces it. With count 0 the result stays 0.
  int best = 0, bestDistance = 1000;
  for (int i = 0; i < count; ++i) {
    const int d = std::abs(palette[i].r - color.r) + std::abs(palette[i].g - color.g) +
                  std::abs(palette[i].b - color.b);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

bool IsGreyPicture(const TImBitmap& picture) {
  const auto grey = [](TRGB c) { return c.r == c.g && c.g == c.b; };
  switch (picture.PixelFormat()) {
    case im8p:
      for (int i = 0; i < picture.PaletteLength(); ++i)
        if (!grey(picture.Palette(i))) return false;
      return true;
    case im24RGB:
      for (int y = 0; y < picture.Height(); ++y) {
        const auto* row = reinterpret_cast<const TRGB*>(picture.ScanLine(y));
        for (int x = 0; x < picture.Width(); ++x)
          if (!grey(row[x])) return false;
      }
      return true;
    // Other formats count as grey without their pixels being read.
    default:
      return true;
  }
}

}  // namespace scalvo
