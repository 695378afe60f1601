// From the samples of a TIFF row to the rows of the image buffer: which buffer a stored
// layout goes into, and the conversion of one row.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/image/imtypes.h"

namespace scalvo {

// Photometric interpretation codes as stored.
enum : int {
  kPhotoWhiteIsZero = 0,
  kPhotoBlackIsZero = 1,
  kPhotoRGB = 2,
  kPhotoPalette = 3,
  kPhotoMask = 4,
  kPhotoSeparated = 5,
  kPhotoYCbCr = 6,
  kPhotoCIELab = 8,
};

// How stored rows are turned into buffer rows, in the order the tests are made.
enum class TTiffRowKind {
  None,  // a layout this reader does not convert: rows stay as allocated
  RGB8,
  RGB16,
  Palette1,
  Grey,  // 2, 4, 7 or 8 bits
  GreyAlpha8,
  Grey16,
  Grey12,
  Bilevel,
  CMYK,
  CIELab8,
  PaletteAlpha8,
  Palette,  // 2 to 8 bits
};

// What the converter needs to know of the stored rows. Rows handed to it hold `samples`
// samples per pixel of `bits` bits, packed most significant bit first, 16-bit samples in
// host order, YCbCr already turned into R, G, B.
struct TTiffRowLayout {
  int photometric = kPhotoRGB;
  int samples = 3;
  int bits = 8;
  bool invertBilevel = false;  // 1-bit rows whose set bits are black
  bool lookMolli = false;      // 16-bit grey written by "Look@Molli v1.1": 12 significant bits
  std::vector<TRGB> colorMap;  // 2^bits entries for palette layouts
  TTiffRowKind kind = TTiffRowKind::None;
  TImPixelFormat format = im24RGB;
  bool alpha = false;       // a sample of the rows is transparency
  bool associated = false;  // colours are premultiplied by that transparency
};

// Fills kind, format and alpha from the stored layout; native keeps the file's own
// layouts (8-bit grey and palette, 16-bit grey, CMYK, 48-bit RGB).
void ChooseRowLayout(TTiffRowLayout& layout, bool native);

// Converts one stored row of width pixels into a buffer row of layout.format, and the
// transparency into alpha (when layout.alpha). The stored row may be read up to 3 bytes
// past its end, so callers pad their row buffers.
void ConvertTiffRow(const TTiffRowLayout& layout, const std::uint8_t* stored, int width,
                    std::uint8_t* out, std::uint8_t* alpha);

}  // namespace scalvo
