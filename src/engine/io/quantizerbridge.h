// Temporary: the writers' palettes come from TImQuantizer once colour reduction is in the
// tree; until then this stand-in covers pictures that need no palette building (exact
// colours, grey pictures, palette pictures) and gives index 0 to anything else.
#pragma once

#if __has_include("engine/proc/quantizer.h")
#include "engine/proc/quantizer.h"
#else
#include <vector>

#include "engine/image/imbitmap.h"

namespace scalvo {

// Stands in for the palette builder: it fills a palette for grey, exact-colour and 8-bit palette
// pictures, and maps each colour to an index in that palette.
class TImQuantizer {
 public:
  // The branches are tried in order, so an 8-bit palette picture always copies its own palette,
  // even when it is grey. A 24-bit grey picture gets the grey ramp rather than an exact list.
  TImQuantizer(const TImBitmap& source, int numColors, TRGB* palette)
      : source_(source), colors_(numColors) {
    grey_ = IsGrey();
    if (source.PixelFormat() == im8p) {
      for (int i = 0; i < numColors && i < 256; ++i) palette[i] = source.Palette(i);
    } else if (grey_) {
      for (int i = 0; i < numColors; ++i) {
        // The ramp steps evenly from black; for numColors 4 the greys are 0, 64, 128 and 192.
        const auto t = std::uint8_t(256.0 / numColors * i);
        palette[i] = {t, t, t};
      }
    } else if (source.PixelFormat() == im24RGB) {
      // Collecting stops once one colour more than numColors has been seen, so only that many are
      // ever compared against.
      for (int y = 0; y < source.Height() && exact_.size() <= std::size_t(numColors); ++y) {
        const auto* row = reinterpret_cast<const TRGB*>(source.ScanLine(y));
        for (int x = 0; x < source.Width(); ++x) {
          bool found = false;
          for (const TRGB& c : exact_) found = found || c == row[x];
          if (!found) exact_.push_back(row[x]);
          if (exact_.size() > std::size_t(numColors)) break;
        }
      }
      // With too many colours the list is dropped: no palette entries are written from it, and
      // GetRGBIndex falls through to its later cases.
      if (exact_.size() > std::size_t(numColors)) exact_.clear();
      for (std::size_t i = 0; i < exact_.size(); ++i) palette[i] = exact_[i];
    }
  }
  // Lookup follows the constructor's order: exact list, then grey ramp, then source palette, else
  // index 0.
  int GetRGBIndex(TRGB color) const {
    if (!exact_.empty()) {
      for (std::size_t i = 0; i < exact_.size(); ++i)
        if (exact_[i] == color) return int(i);
      // A colour absent from a non-empty exact list gives -1.
      return -1;
    }
    // Only red is read, since grey pixels have equal channels; for r 200 and 4 colours, 800 / 256
    // gives 3, the ramp entry at 192.
    if (grey_) return color.r * colors_ / 256;
    if (source_.PixelFormat() == im8p) {
      for (int i = 0; i < source_.PaletteLength(); ++i)
        if (source_.Palette(i) == color) return i;
      // An unmatched colour gives one past the last palette entry.
      return source_.PaletteLength();
    }
    return 0;
  }

 private:
  // Formats other than the two checked count as grey.
  bool IsGrey() const {
    switch (source_.PixelFormat()) {
      case im8p:
        for (int i = 0; i < source_.PaletteLength(); ++i) {
          const TRGB c = source_.Palette(i);
          if (c.r != c.g || c.g != c.b) return false;
        }
        return true;
      case im24RGB:
        for (int y = 0; y < source_.Height(); ++y) {
          const auto* row = reinterpret_cast<const TRGB*>(source_.ScanLine(y));
          for (int x = 0; x < source_.Width(); ++x)
            if (row[x].r != row[x].g || row[x].g != row[x].b) return false;
        }
        return true;
      default:
        return true;
    }
  }

  // A reference: the bitmap must outlive this object, as GetRGBIndex reads it.
  const TImBitmap& source_;
  int colors_;
  bool grey_ = false;
  std::vector<TRGB> exact_;
};

}  // namespace scalvo
#endif
