/*
 * Decides which buffer format each stored TIFF layout goes into and converts stored rows one at a
 * time. ChooseRowLayout must run first: it sets kind, format and alpha, and ConvertTiffRow
 * switches on kind and, inside each case, on format, to write either native samples or 24-bit
 * colour. Colour pixels are written as TRGB values in the order blue, green, red, and transparency
 * goes into a separate alpha row. Samples narrower than a byte are pulled out through a three-byte
 * window, which reads past the last sample's byte.
 */
#include "engine/io/tiff/tifflayout.h"

#include <algorithm>
#include <cstring>

#include "engine/image/colorspace.h"

namespace scalvo {

namespace {

bool IsGrey(int photometric) {
  return photometric == kPhotoWhiteIsZero || photometric == kPhotoBlackIsZero;
}

// Sample `index` of a row of bits-wide samples (up to 16 bits), most significant bit first.
unsigned SampleAt(const std::uint8_t* row, std::size_t index, int bits) {
  // Takes three bytes from the sample's first byte and shifts the sample down: for 4 bits and
  // index 3, bit is 12, p is row + 1 and the shift is 24 - 4 - 4 = 16.
  const std::size_t bit = index * bits;
  const std::uint8_t* p = row + (bit >> 3);
  const std::uint32_t window = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
  return (window >> (24 - bits - (bit & 7))) & ((1u << bits) - 1);
}

// Premultiplied colours back to straight ones, as the buffer's alpha channel means them.
void Unpremultiply(TRGB& c, std::uint8_t a) {
  // Alpha 0 leaves the colour as stored, avoiding a division by zero, and 255 needs no change.
  if (a == 0 || a == 255) return;
  // A stored colour above its alpha would exceed 255, so the result is clamped: red 200 under
  // alpha 100 gives 510 and is kept at 255.
  c.r = std::uint8_t(std::min(255, c.r * 255 / a));
  c.g = std::uint8_t(std::min(255, c.g * 255 / a));
  c.b = std::uint8_t(std::min(255, c.b * 255 / a));
}

std::uint16_t Word(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

void PutWord(std::uint8_t* p, std::uint16_t v) {
  std::memcpy(p, &v, 2);
}

// Grey levels of fewer than 8 bits spread to 0..255.
int GreyScale(int bits) {
  // The factors bring the top value of 2, 4 or 7 bits to 3 x 85 = 255, 15 x 17 = 255 and 127 x 2 =
  // 254; other widths pass unscaled.
  switch (bits) {
    case 2:
      return 85;
    case 4:
      return 17;
    case 7:
      return 2;
    default:
      return 1;
  }
}

TTiffRowKind KindOf(const TTiffRowLayout& l) {
  // RGB8 accepts any sample count from three up and CMYK 8-bit any count from four up; the
  // converter reads only the samples it needs and steps over the rest.
  const int p = l.photometric, s = l.samples, b = l.bits;
  if (p == kPhotoRGB && s >= 3 && b == 8) return TTiffRowKind::RGB8;
  if (p == kPhotoRGB && (s == 3 || s == 4) && b == 16) return TTiffRowKind::RGB16;
  if (p == kPhotoPalette && s == 1 && b == 1) return TTiffRowKind::Palette1;
  if (IsGrey(p) && s == 1 && (b == 2 || b == 4 || b == 7 || b == 8)) return TTiffRowKind::Grey;
  if (IsGrey(p) && s >= 2 && b == 8) return TTiffRowKind::GreyAlpha8;
  if (IsGrey(p) && s == 1 && b == 16) return TTiffRowKind::Grey16;
  if (IsGrey(p) && s == 1 && b == 12) return TTiffRowKind::Grey12;
  if (IsGrey(p) && s == 1 && b == 1) return TTiffRowKind::Bilevel;
  if (p == kPhotoSeparated && ((s >= 4 && b == 8) || (s == 4 && b == 16)))
    return TTiffRowKind::CMYK;
  if (p == kPhotoCIELab && s == 3 && b == 8) return TTiffRowKind::CIELab8;
  if (p == kPhotoPalette && s == 2 && b == 8) return TTiffRowKind::PaletteAlpha8;
  if (p == kPhotoPalette && s == 1 && b >= 2 && b <= 8) return TTiffRowKind::Palette;
  return TTiffRowKind::None;
}

}  // namespace

void ChooseRowLayout(TTiffRowLayout& l, bool native) {
  l.kind = KindOf(l);
  const int p = l.photometric, s = l.samples, b = l.bits;
  l.format = im24RGB;
  // 1-bit rows outside a palette always go to the bilevel format, whatever native says; the other
  // buffer formats need native, and everything else lands in 24-bit RGB.
  if (b == 1 && s == 1 && p != kPhotoPalette)
    l.format = im1g;
  else if (native && p == kPhotoPalette && b == 8 && s == 1)
    l.format = im8p;
  else if (native && IsGrey(p) && b == 8 && s == 1)
    l.format = im8g;
  else if (native && IsGrey(p) && (b == 16 || b == 12) && s == 1)
    l.format = im16g;
  else if (native && p == kPhotoSeparated && ((b == 8 && s > 3) || (b == 16 && s == 4)))
    l.format = imCMYK;
  else if (native && p == kPhotoRGB && b == 16 && s == 3)
    l.format = im48RGB;
  // Alpha is set only for kinds that have a sample to take it from: the fourth for RGB, the second
  // for grey and palette.
  l.alpha = (l.kind == TTiffRowKind::RGB8 && s >= 4) || (l.kind == TTiffRowKind::RGB16 && s == 4) ||
            l.kind == TTiffRowKind::GreyAlpha8 || l.kind == TTiffRowKind::PaletteAlpha8;
  // A format the kind cannot fill would be left as allocated; keep those in 24 bits.
  if (l.kind == TTiffRowKind::None && l.format != im1g) l.format = im24RGB;
}

void ConvertTiffRow(const TTiffRowLayout& l, const std::uint8_t* in, int width, std::uint8_t* out,
                    std::uint8_t* alpha) {
  const int s = l.samples;
  // out is viewed as TRGB only where the format is 24-bit; native cases write it as bytes or words
  // instead.
  auto* bgr = reinterpret_cast<TRGB*>(out);
  const bool whiteIsZero = l.photometric == kPhotoWhiteIsZero;
  switch (l.kind) {
    case TTiffRowKind::None:
      return;
    case TTiffRowKind::RGB8:
      for (int x = 0; x < width; ++x, in += s) {
        bgr[x] = {in[2], in[1], in[0]};
        if (!l.alpha) continue;
        // The fourth sample becomes alpha, and with associated the colours are divided back by it.
        alpha[x] = in[3];
        if (l.associated) Unpremultiply(bgr[x], in[3]);
      }
      return;
    case TTiffRowKind::RGB16:
      if (l.format == im48RGB) {
        // The 48-bit format takes the R, G, B words as they are, already in host order.
        std::memcpy(out, in, std::size_t(width) * 6);
        return;
      }
      for (int x = 0; x < width; ++x, in += 2 * s) {
        // Otherwise each word keeps its high byte: 0xABCD becomes 0xAB.
        bgr[x] = {std::uint8_t(Word(in + 4) >> 8), std::uint8_t(Word(in + 2) >> 8),
                  std::uint8_t(Word(in) >> 8)};
        if (!l.alpha) continue;
        alpha[x] = std::uint8_t(Word(in + 6) >> 8);
        if (l.associated) Unpremultiply(bgr[x], alpha[x]);
      }
      return;
    case TTiffRowKind::Palette1:
    case TTiffRowKind::Palette:
      for (int x = 0; x < width; ++x) {
        // SampleAt serves both 1-bit and 2- to 8-bit indexes; an index beyond the colour map gives
        // black rather than reading past the map.
        const unsigned index = SampleAt(in, std::size_t(x), l.bits);
        if (l.format == im8p)
          out[x] = std::uint8_t(index);
        else
          bgr[x] = index < l.colorMap.size() ? l.colorMap[index] : TRGB{0, 0, 0};
      }
      return;
    case TTiffRowKind::PaletteAlpha8:
      for (int x = 0; x < width; ++x, in += s) {
        bgr[x] = in[0] < l.colorMap.size() ? l.colorMap[in[0]] : TRGB{0, 0, 0};
        // The second sample is inverted to make alpha, so stored 0 gives 255.
        alpha[x] = std::uint8_t(255 - in[1]);
      }
      return;
    case TTiffRowKind::Grey: {
      const int scale = GreyScale(l.bits);
      for (int x = 0; x < width; ++x) {
        // 8-bit samples are read directly and narrower ones scaled, so a 4-bit 9 becomes 153.
        int v = int(l.bits == 8 ? in[x] : SampleAt(in, std::size_t(x), l.bits) * scale);
        // WhiteIsZero flips after scaling, so 0 becomes 255.
        if (whiteIsZero) v = 255 - v;
        if (l.format == im8g)
          out[x] = std::uint8_t(v);
        else
          bgr[x] = {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)};
      }
      return;
    }
    case TTiffRowKind::GreyAlpha8:
      for (int x = 0; x < width; ++x, in += s) {
        const std::uint8_t v = whiteIsZero ? std::uint8_t(255 - in[0]) : in[0];
        bgr[x] = {v, v, v};
        alpha[x] = in[1];
      }
      return;
    case TTiffRowKind::Grey16:
      for (int x = 0; x < width; ++x) {
        std::uint16_t v = Word(in + 2 * x);
        if (whiteIsZero) v = std::uint16_t(65535 - v);
        if (l.format == im16g) {
          PutWord(out + 2 * x, v);
          continue;
        }
        // With lookMolli only 12 bits count, so the shift is 4 instead of 8 and 4095 becomes 255.
        const std::uint8_t g = l.lookMolli ? std::uint8_t(v >> 4) : std::uint8_t(v >> 8);
        bgr[x] = {g, g, g};
      }
      return;
    case TTiffRowKind::Grey12:
      for (int x = 0; x < width; ++x) {
        unsigned v = SampleAt(in, std::size_t(x), 12);
        if (whiteIsZero) v = 4095 - v;
        if (l.format == im16g) {
          // 12-bit grey is widened by multiplying by 16, so 4095 becomes 65520.
          PutWord(out + 2 * x, std::uint16_t(v * 16));
          continue;
        }
        const auto g = std::uint8_t(v >> 4);
        bgr[x] = {g, g, g};
      }
      return;
    case TTiffRowKind::Bilevel: {
      const std::size_t bytes = (std::size_t(width) + 7) / 8;
      // Bilevel rows are copied or inverted whole bytes at a time, so the bits past the width in
      // the last byte go along too.
      if (l.invertBilevel)
        for (std::size_t i = 0; i < bytes; ++i) out[i] = std::uint8_t(~in[i]);
      else
        std::memcpy(out, in, bytes);
      return;
    }
    case TTiffRowKind::CMYK:
      for (int x = 0; x < width; ++x) {
        std::uint8_t ink[4];
        for (int c = 0; c < 4; ++c)
          ink[c] = l.bits == 8 ? in[std::size_t(x) * s + c]
                               : std::uint8_t(Word(in + (std::size_t(x) * 4 + c) * 2) >> 8);
        // The inks are inverted before use: stored 255 becomes 0, both in the TCMYK buffer and as
        // input to CMYKToRGB.
        const TCMYK inverted{std::uint8_t(255 - ink[0]), std::uint8_t(255 - ink[1]),
                             std::uint8_t(255 - ink[2]), std::uint8_t(255 - ink[3])};
        if (l.format == imCMYK)
          reinterpret_cast<TCMYK*>(out)[x] = inverted;
        else
          bgr[x] = CMYKToRGB(inverted);
      }
      return;
    case TTiffRowKind::CIELab8:
      for (int x = 0; x < width; ++x, in += 3)
        bgr[x] = CIELabToRGB({in[0], std::int8_t(in[1]), std::int8_t(in[2])});
      return;
  }
}

}  // namespace scalvo
