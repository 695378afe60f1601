/*
 * Checks the colour operations of TImageProc pixel by pixel against hand-worked expectations. A
 * table of cases pairs an operation with one input colour and one output colour. Each case runs on
 * pictures filled with that single colour, and again with an alpha channel to show alpha is
 * untouched. Further tests check Negative on each pixel format, including the palette and a double
 * inversion that restores the source. They also check how CMYK and Lab invert through RGB and how
 * HistAutoEqualize spreads two-level pictures.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>

#include "engine/image/imbitmap.h"
#include "engine/proc/imageproc.h"
#include "testimages.h"

namespace scalvo {
namespace {

using test::MakeCoded;
using test::MakeImage;
using test::PixelValue;

// A colour as the test table writes it: red, green, blue.
std::uint64_t Rgb(int r, int g, int b) {
  // Packs the components the way PixelValue reads an im24RGB pixel, with blue in the low byte and
  // red in bits 16 to 23, so Rgb(255, 0, 0) is 0xFF0000.
  return std::uint64_t(b) | std::uint64_t(g) << 8 | std::uint64_t(r) << 16;
}

// One table row: a label for failure messages, an operation run through a TImageProc, the colour
// written to every pixel, and the colour every pixel must then hold.
struct ColourCase {
  const char* name;
  std::function<void(TImageProc&)> apply;
  // For example, grey of red is 255 * 21 / 100 = 53.55, truncated to 53; green gives 181 and blue
  // 20, and white gives 255 because the weights sum to 100.
  std::uint64_t in, out;
};

// Runs three steps in order, a 24-bit conversion, an intensity change and a drop of 10 in HSV
// value; the table expects white to end at 229 in each channel.
void OldPhoto(TImageProc& p) {
  p.ConvertTo24Bit();
  p.IntensityRGBAll(1, 40, 30);
  p.HSVvar(0, 0, -10);
}

// Expected values worked out by hand from the integer HSV model and the weights 21/71/8.
// clang-format off
const ColourCase kCases[] = {
    {"grey of red", [](TImageProc& p) { p.ConvertToGray(); }, Rgb(255, 0, 0), Rgb(53, 53, 53)},
    {"grey of green", [](TImageProc& p) { p.ConvertToGray(); }, Rgb(0, 255, 0), Rgb(181, 181, 181)},
    {"grey of blue", [](TImageProc& p) { p.ConvertToGray(); }, Rgb(0, 0, 255), Rgb(20, 20, 20)},
    {"grey of white", [](TImageProc& p) { p.ConvertToGray(); }, Rgb(255, 255, 255), Rgb(255, 255, 255)},
    {"HSV 0 of grey 1", [](TImageProc& p) { p.HSVvar(0, 0, 0); }, Rgb(1, 1, 1), Rgb(0, 0, 0)},
    {"HSV 0 of grey 127", [](TImageProc& p) { p.HSVvar(0, 0, 0); }, Rgb(127, 127, 127), Rgb(126, 126, 126)},
    {"HSV 0 of grey 128", [](TImageProc& p) { p.HSVvar(0, 0, 0); }, Rgb(128, 128, 128), Rgb(129, 129, 129)},
    {"HSV 0 of grey 254", [](TImageProc& p) { p.HSVvar(0, 0, 0); }, Rgb(254, 254, 254), Rgb(255, 255, 255)},
    {"HSV hue +120 of red", [](TImageProc& p) { p.HSVvar(120, 0, 0); }, Rgb(255, 0, 0), Rgb(0, 255, 0)},
    {"HSV hue -120 of red", [](TImageProc& p) { p.HSVvar(-120, 0, 0); }, Rgb(255, 0, 0), Rgb(0, 0, 255)},
    {"HSV saturation -99", [](TImageProc& p) { p.HSVvar(0, -99, 0); }, Rgb(255, 0, 0), Rgb(255, 255, 255)},
    {"old photo of white", OldPhoto, Rgb(255, 255, 255), Rgb(229, 229, 229)},
    {"colorize 40/50 white", [](TImageProc& p) { p.Colorize(40, 50, 1.0); }, Rgb(255, 255, 255), Rgb(255, 214, 126)},
    {"colorize grey 128 sat 0", [](TImageProc& p) { p.Colorize(40, 0, 1.1); }, Rgb(128, 128, 128), Rgb(142, 142, 142)},
    {"sepia 54 of grey 230", [](TImageProc& p) { p.Colorize(40, 54, 1.1); }, Rgb(230, 230, 230), Rgb(250, 206, 116)},
    {"sepia of white", [](TImageProc& p) { p.Colorize(40, 0, 1.1); }, Rgb(255, 255, 255), Rgb(255, 255, 255)},
    {"intensity up", [](TImageProc& p) { p.IntensityRGBAll(1, 40, 30); }, Rgb(250, 220, 200), Rgb(251, 255, 230)},
    {"intensity down", [](TImageProc& p) { p.IntensityRGBAll(-300, -20, 0); }, Rgb(250, 10, 200), Rgb(0, 0, 200)},
    {"red eye: pure red", [](TImageProc& p) { p.RemoveRedEyes(); }, Rgb(255, 0, 0), Rgb(0, 0, 0)},
    {"red eye: reddish", [](TImageProc& p) { p.RemoveRedEyes(); }, Rgb(200, 50, 50), Rgb(0, 38, 25)},
    {"red eye: grey", [](TImageProc& p) { p.RemoveRedEyes(); }, Rgb(128, 128, 128), Rgb(128, 128, 128)},
    {"red eye: green", [](TImageProc& p) { p.RemoveRedEyes(); }, Rgb(0, 255, 0), Rgb(0, 255, 0)},
    {"red eye: blue", [](TImageProc& p) { p.RemoveRedEyes(); }, Rgb(0, 0, 255), Rgb(0, 0, 255)},
    {"red eye: skin", [](TImageProc& p) { p.RemoveRedEyes(); }, Rgb(230, 180, 150), Rgb(230, 180, 150)},
    {"negative", [](TImageProc& p) { p.Negative(); }, Rgb(0, 100, 255), Rgb(255, 155, 0)},
    {"equalize flat", [](TImageProc& p) { p.HistAutoEqualize(); }, Rgb(90, 30, 200), Rgb(90, 30, 200)},
};
// clang-format on

TEST(ColourTest, TableOfSinglePixelArithmetic) {
  // Each case runs on a single pixel and on a 5 x 3 block, so any border handling would have to
  // keep a flat picture flat.
  for (const ColourCase& c : kCases)
    for (auto [w, h] : {std::pair{1, 1}, std::pair{5, 3}}) {
      // The fill lambda ignores its coordinates, so every pixel starts as c.in.
      auto image = MakeImage(w, h, im24RGB, [&](int, int) { return c.in; });
      // The processor holds a raw pointer to the bitmap, so image must outlive proc, which it does
      // within this loop body.
      TImageProc proc(image.get());
      c.apply(proc);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(PixelValue(*image, x, y), c.out) << c.name;
    }
}

TEST(ColourTest, OperationsLeaveTheAlphaChannelAlone) {
  for (const ColourCase& c : kCases) {
    // A larger picture here, so the alpha pixel at 1,1 and the one at 0,0 are distinct.
    auto image = MakeImage(4, 2, im24RGB, [&](int, int) { return c.in; });
    // Asking for the alpha channel creates one; the untouched pixel at 0,0 is expected to read 255
    // afterwards.
    test::SetPixelValue(image->AlphaChannel(), 1, 1, 77);
    TImageProc proc(image.get());
    c.apply(proc);
    // The written value must survive each operation, including ConvertToGray and the OldPhoto
    // conversion.
    EXPECT_EQ(PixelValue(image->AlphaChannel(), 1, 1), 77u) << c.name;
    EXPECT_EQ(PixelValue(image->AlphaChannel(), 0, 0), 255u) << c.name;
  }
}

TEST(NegativeTest, InvertsEveryFormatAndTwiceRestoresIt) {
  const TImPixelFormat formats[] = {im1g,  im8p,   im8g,    im16g,    im24RGB,
                                    im32f, imCMYK, im48RGB, imCIELab, im32RGB};
  for (TImPixelFormat format : formats) {
    // source keeps the coded pattern for comparison; image is filled from it by Assign below.
    auto source = MakeCoded(13, 5, format);
    if (format == im32f)  // levels 0 .. 1 that invert exactly
      source = MakeImage(13, 5, im32f, [](int x, int y) {
        // x + 13 * y runs from 0 to 64 on a 13 x 5 picture, so the levels go from 0 to 1 in steps
        // of 1/64, which float holds exactly, and 1 - a is exact too.
        float v = float(x + 13 * y) / 64;
        std::uint32_t bits;
        // The float bits are copied into an integer because PixelValue values are compared as
        // integers.
        std::memcpy(&bits, &v, 4);
        return std::uint64_t(bits);
      });
    auto image = std::make_unique<TImBitmap>();
    image->Assign(*source);
    // The format test sits in the loop condition, so the loop does nothing for other formats;
    // entries wrap through uint8_t, and image copies each one so both share the palette.
    for (int i = 0; i < 256 && format == im8p; ++i)
      source->SetPalette(i, {std::uint8_t(i), std::uint8_t(3 * i), 9}),
          image->SetPalette(i, source->Palette(i));
    TImageProc proc(image.get());
    proc.Negative();
    ASSERT_EQ(image->PixelFormat(), format);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 13; ++x) {
        // v is the source value and n the inverted one at the same place.
        const std::uint64_t v = PixelValue(*source, x, y), n = PixelValue(*image, x, y);
        switch (format) {
          case im1g:
            // One-bit pixels invert by flipping their single bit.
            ASSERT_EQ(n, v ^ 1);
            break;
          case im8p:
            ASSERT_EQ(n, v);
            break;  // indices stay
          case im8g:
            // 255 - v inverts the byte; the 16- and 48-bit cases below do the same at their
            // widths.
            ASSERT_EQ(n, 255 - v);
            break;
          case im16g:
            ASSERT_EQ(n, 65535 - v);
            break;
          case im24RGB:
            // No byte of v exceeds 0xFF, so the subtraction inverts each of the three bytes with
            // no borrow.
            ASSERT_EQ(n, 0xFFFFFF - v);
            break;
          case im32RGB:
            // Only the three colour bytes invert; the fourth byte is expected to stay as it was.
            ASSERT_EQ(n, (0xFFFFFF - (v & 0xFFFFFF)) | (v & 0xFF000000));
            break;
          case im48RGB:
            ASSERT_EQ(n, 0xFFFFFFFFFFFF - v);
            break;
          case im32f: {
            float a, b;
            std::memcpy(&a, &v, 4), std::memcpy(&b, &n, 4);
            ASSERT_EQ(b, 1 - a);
            break;
          }
          // CMYK and Lab pixels have no per-pixel formula here; their inversion is checked in
          // CmykAndLabInvertTheirRgbColour.
          default:
            break;
        }
      }
    if (format == im8p) {
      // Entry 7 was set to {7, 21, 9}; each field becomes 255 minus itself.
      EXPECT_EQ(image->Palette(7), (TRGB{248, 234, 246}));
    }
    // A second inversion must give back the source exactly, palette indices included.
    proc.Negative();
    if (format == imCMYK || format == imCIELab) continue;  // through RGB, not exact
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 13; ++x)
        ASSERT_EQ(PixelValue(*image, x, y), PixelValue(*source, x, y)) << int(format);
  }
}

TEST(NegativeTest, CmykAndLabInvertTheirRgbColour) {
  // Black ink only: RGB grey 64 turns to 191.
  auto cmyk = MakeImage(2, 1, imCMYK, [](int, int) { return 0x40FFFFFFull; });
  // Both pixels hold the same value; the check reads the second, at x = 1.
  TImageProc(cmyk.get()).Negative();
  // Only the top byte changes, from 0x40 to 0xBF, which is 255 - 64; the other three bytes stay
  // 0xFF.
  EXPECT_EQ(PixelValue(*cmyk, 1, 0), 0xBFFFFFFFull);
  // The Lab picture is built as 24-bit so its bytes can be zeroed directly; 6 bytes are two pixels
  // of three bytes.
  auto lab = std::make_unique<TImBitmap>(2, 1, im24RGB);
  std::memset(lab->ScanLine(0), 0, 6);  // black
  lab->SetPixelFormat(imCIELab);
  TImageProc(lab.get()).Negative();
  // Relabelled back so PixelValue reads the raw three bytes, which must all be 0xFF.
  lab->SetPixelFormat(im24RGB);
  EXPECT_EQ(PixelValue(*lab, 0, 0), 0xFFFFFFu);
}

TEST(EqualizeTest, TwoLevelPictureSoftensOnlyItsBorder) {
  // Left half black, right half white: the levels spread to 0..127 and 127..255, so a
  // pixel keeps its neighbourhood's average colour, which only differs at the border.
  auto image = MakeImage(4, 2, im24RGB, [](int x, int) { return x < 2 ? 0u : 0xFFFFFFu; });
  // The picture is 4 x 2, so every row runs black, black, white, white before equalizing.
  TImageProc(image.get()).HistAutoEqualize();
  // clang-format off
  const std::uint64_t want[] = {0, 0x555555, 0xAAAAAA, 0xFFFFFF};
  // clang-format on
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelValue(*image, x, y), want[x]) << x;
}

TEST(EqualizeTest, DarkPictureIsStretched) {
  // Levels 10 and 20 in equal parts: 10 spreads over 0..127 and keeps its own
  // (neighbourhood) colour; 20 spreads over 127..255, so a block of 20 lies below its
  // range and goes to its low end, 127.
  auto image = MakeImage(8, 8, im24RGB, [](int x, int) { return x < 4 ? 0x0A0A0Au : 0x141414u; });
  TImageProc(image.get()).HistAutoEqualize();
  // x = 0 lies well inside the block of level 10, which keeps 0x0A.
  EXPECT_EQ(PixelValue(*image, 0, 3), 0x0A0A0Au);
  // 0x7F is 127, the low end of the range that level 20 spreads over.
  EXPECT_EQ(PixelValue(*image, 7, 3), 0x7F7F7Fu);
}

}  // namespace
}  // namespace scalvo
