/*
 * Tests TImBitmap pixel-format conversion. A table of one-pixel cases checks exact converted
 * bytes. A round-trip suite takes a grey ramp and a colour patch through each format and back,
 * within a tolerance set for each format. Single tests cover dithering, thresholding, palette
 * building, display range, alpha channel, platform-bitmap and temporary-file storage, and which
 * targets TPixelRowConverter accepts. Every test builds an image, writes it through ScanLine or
 * Fill, converts it with SetPixelFormat or CopyAndConvertFormat and reads the raw bytes back
 * through ScanLine.
 */
#include "engine/image/pixelconvert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/image/imbitmap.h"

namespace scalvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns typed values into their raw bytes in host byte order, so 16-bit and float expectations
// compare directly with scanline memory.
template <class T>
Bytes BytesOf(std::initializer_list<T> values) {
  Bytes out(values.size() * sizeof(T));
  // The byte count is the element count times sizeof(T), e.g. one uint16_t gives two bytes.
  std::memcpy(out.data(), values.begin(), out.size());
  return out;
}

// A one-pixel image holding the given bytes (an im8p one gets a palette of pure red at 7).
std::unique_ptr<TImBitmap> OnePixel(TImPixelFormat format, const Bytes& pixel) {
  auto image = std::make_unique<TImBitmap>(1, 1, format);
  // For im1g the most significant bit is the first pixel, so 0x80 sets pixel 0 and 0x00 clears it.
  std::memcpy(image->ScanLine(0), pixel.data(), pixel.size());
  if (format == im8p) image->SetPalette(7, {0, 0, 255});
  return image;
}

// Returns the bytes of pixel 0, taking BitCount / 8 bytes but never fewer than one, so a 1-bit
// image yields its whole first byte (eight pixels).
Bytes FirstPixel(const TImBitmap& image) {
  const std::uint8_t* row = image.ScanLine(0);
  return Bytes(row, row + std::max(image.BitCount() / 8, 1));
}

// One row of the conversion table: the source format and pixel bytes, the target format and the
// bytes pixel 0 must hold afterwards.
struct ConversionCase {
  const char* name;
  TImPixelFormat from;
  Bytes pixel;
  TImPixelFormat to;
  Bytes expected;
};

class PixelConversionTest : public testing::TestWithParam<ConversionCase> {};

// The format is asserted before the bytes so that a refused conversion is reported as such and not
// as a byte mismatch.
TEST_P(PixelConversionTest, GivesTheTabledValue) {
  const ConversionCase& c = GetParam();
  auto image = OnePixel(c.from, c.pixel);
  image->SetPixelFormat(c.to);
  ASSERT_EQ(image->PixelFormat(), c.to);
  EXPECT_EQ(FirstPixel(*image), c.expected);
}

// Stands for red in the 24-bit layout and is also the palette entry that OnePixel writes at index
// 7, so palette and 24-bit cases share expectations.
const Bytes kRed24 = {0, 0, 255};
// Several rows are plain scalings: 8-bit to 16-bit multiplies by 257 (200 gives 51400, 2 gives
// 514), float 0.5 truncates to 127 or 32767, and 16-bit to 8-bit keeps the high byte (0xABCD gives
// 0xAB). The 24-bit and 48-bit rows show reversed channel order: kRed24 {0,0,255} becomes
// {65535,0,0}, and {0x0100,0x0200,0x0300} becomes {3,2,1,255} in im32RGB. A row's name becomes its
// test name.
INSTANTIATE_TEST_SUITE_P(
    Values, PixelConversionTest,
    testing::Values(
        ConversionCase{"Bit1To24", im1g, {0x80}, im24RGB, {255, 255, 255}},
        ConversionCase{"Bit0To24", im1g, {0x00}, im24RGB, {0, 0, 0}},
        ConversionCase{"PaletteTo24", im8p, {7}, im24RGB, kRed24},
        ConversionCase{"Grey8To24", im8g, {77}, im24RGB, {77, 77, 77}},
        ConversionCase{"Grey16To24HighByte",
                       im16g,
                       BytesOf<std::uint16_t>({0x12FF}),
                       im24RGB,
                       {0x12, 0x12, 0x12}},
        ConversionCase{"FloatHalfTo24", im32f, BytesOf<float>({0.5f}), im24RGB, {127, 127, 127}},
        ConversionCase{
            "FloatAboveOneClamped", im32f, BytesOf<float>({1.5f}), im24RGB, {255, 255, 255}},
        ConversionCase{"CMYKTo24", imCMYK, {255, 128, 64, 200}, im24RGB, {50, 100, 200}},
        ConversionCase{"RGB48To24HighBytes",
                       im48RGB,
                       BytesOf<std::uint16_t>({65535, 32768, 0}),
                       im24RGB,
                       {0, 128, 255}},
        ConversionCase{"RGBATo24", im32RGB, {1, 2, 3, 4}, im24RGB, {1, 2, 3}},
        ConversionCase{"RedToGrey8", im24RGB, kRed24, im8g, {53}},
        ConversionCase{"RedToGrey16", im24RGB, kRed24, im16g, BytesOf<std::uint16_t>({13893})},
        ConversionCase{"RedToFloat", im24RGB, kRed24, im32f, BytesOf<float>({0.2126f})},
        ConversionCase{"RedToCMYK", im24RGB, kRed24, imCMYK, {255, 0, 0, 255}},
        ConversionCase{"DarkToCMYK", im24RGB, {40, 20, 10}, imCMYK, {63, 127, 255, 40}},
        ConversionCase{"BlackToCMYK", im24RGB, {0, 0, 0}, imCMYK, {255, 255, 255, 0}},
        ConversionCase{"RedTo48", im24RGB, kRed24, im48RGB, BytesOf<std::uint16_t>({65535, 0, 0})},
        ConversionCase{"RedToRGBA", im24RGB, kRed24, im32RGB, {0, 0, 255, 255}},
        ConversionCase{"WhiteToCIELab", im24RGB, {255, 255, 255}, imCIELab, {255, 0, 0}},
        ConversionCase{"BlackFromCIELab", imCIELab, {0, 0, 0}, im24RGB, {0, 0, 0}},
        ConversionCase{"Bit1To8g", im1g, {0x80}, im8g, {255}},
        ConversionCase{"Bit1To16g", im1g, {0x80}, im16g, BytesOf<std::uint16_t>({65535})},
        ConversionCase{"Bit1ToFloat", im1g, {0x80}, im32f, BytesOf<float>({1.0f})},
        ConversionCase{
            "Bit1To48", im1g, {0x80}, im48RGB, BytesOf<std::uint16_t>({65535, 65535, 65535})},
        ConversionCase{"Bit0ToRGBA", im1g, {0x00}, im32RGB, {0, 0, 0, 255}},
        ConversionCase{"Bit1ToCMYK", im1g, {0x80}, imCMYK, {255, 255, 255, 255}},
        ConversionCase{"PaletteToGrey8", im8p, {7}, im8g, {53}},
        ConversionCase{"PaletteToGrey16", im8p, {7}, im16g, BytesOf<std::uint16_t>({13893})},
        ConversionCase{"PaletteTo48", im8p, {7}, im48RGB, BytesOf<std::uint16_t>({65535, 0, 0})},
        ConversionCase{"PaletteToRGBA", im8p, {7}, im32RGB, {0, 0, 255, 255}},
        ConversionCase{"Grey8To16", im8g, {200}, im16g, BytesOf<std::uint16_t>({51400})},
        ConversionCase{"Grey8ToFloat", im8g, {51}, im32f, BytesOf<float>({0.2f})},
        ConversionCase{"Grey8To48", im8g, {2}, im48RGB, BytesOf<std::uint16_t>({514, 514, 514})},
        ConversionCase{"Grey8ToRGBA", im8g, {9}, im32RGB, {9, 9, 9, 255}},
        ConversionCase{"Grey16To8", im16g, BytesOf<std::uint16_t>({0xABCD}), im8g, {0xAB}},
        ConversionCase{"Grey16ToFloat", im16g, BytesOf<std::uint16_t>({65535}), im32f,
                       BytesOf<float>({1.0f})},
        ConversionCase{"Grey16To48KeepsAllBits", im16g, BytesOf<std::uint16_t>({0x1234}), im48RGB,
                       BytesOf<std::uint16_t>({0x1234, 0x1234, 0x1234})},
        ConversionCase{"Grey16ToRGBA",
                       im16g,
                       BytesOf<std::uint16_t>({0xAB00}),
                       im32RGB,
                       {0xAB, 0xAB, 0xAB, 255}},
        ConversionCase{"FloatTo8", im32f, BytesOf<float>({0.5f}), im8g, {127}},
        ConversionCase{"FloatTo16", im32f, BytesOf<float>({0.5f}), im16g,
                       BytesOf<std::uint16_t>({32767})},
        ConversionCase{"FloatTo48", im32f, BytesOf<float>({0.5f}), im48RGB,
                       BytesOf<std::uint16_t>({32767, 32767, 32767})},
        ConversionCase{"FloatToRGBA", im32f, BytesOf<float>({1.0f}), im32RGB, {255, 255, 255, 255}},
        ConversionCase{"RGB48To8", im48RGB, BytesOf<std::uint16_t>({65535, 0, 0}), im8g, {53}},
        ConversionCase{"RGB48To16", im48RGB, BytesOf<std::uint16_t>({1000, 2000, 3000}), im16g,
                       BytesOf<std::uint16_t>({1863})},
        ConversionCase{"RGB48WhiteToFloatIsOne", im48RGB,
                       BytesOf<std::uint16_t>({65535, 65535, 65535}), im32f,
                       BytesOf<float>({1.0f})},
        ConversionCase{"RGB48ToRGBA",
                       im48RGB,
                       BytesOf<std::uint16_t>({0x0100, 0x0200, 0x0300}),
                       im32RGB,
                       {3, 2, 1, 255}},
        ConversionCase{"RGBAToGrey8ThroughRGB", im32RGB, {0, 0, 255, 0}, im8g, {53}},
        ConversionCase{"CMYKToGrey16ThroughRGB",
                       imCMYK,
                       {255, 255, 255, 255},
                       im16g,
                       BytesOf<std::uint16_t>({65535})},
        ConversionCase{"Grey16ToPaletteIndexIsHighByte",
                       im16g,
                       BytesOf<std::uint16_t>({0x7F01}),
                       im8p,
                       {0x7F}},
        ConversionCase{"Bit1ToPaletteIndex", im1g, {0x80}, im8p, {1}}),
    [](const auto& info) { return info.param.name; });

// Every format to every other, and back: 8-bit grey and 24-bit colour come back exactly
// wherever the intermediate format can hold them, and close where it nearly can (8-bit
// CIELab loses most in the dark channel of saturated colours).
struct RoundTripCase {
  // The intermediate format each image passes through before returning to its own format.
  TImPixelFormat via;
  int greyTolerance;    // -1: not comparable
  int colourTolerance;  // -1: not comparable
};

// Each parameter is run twice, once on the grey ramp and once on the colour patch, unless its
// tolerance for that start is -1.
class RoundTripTest : public testing::TestWithParam<RoundTripCase> {};

// 16 x 16 pixels, every level once.
std::unique_ptr<TImBitmap> GreyRamp() {
  // y * 16 + x runs from 0 to 255, one pixel per level.
  auto image = std::make_unique<TImBitmap>(16, 16, im8g);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) image->ScanLine(y)[x] = std::uint8_t(y * 16 + x);
  return image;
}

// 16 x 16 pixels, 256 distinct colours spread over the cube.
std::unique_ptr<TImBitmap> ColourPatch() {
  auto image = std::make_unique<TImBitmap>(16, 16, im24RGB);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      std::uint8_t* p = image->ScanLine(y) + x * 3;
      // x * 17 gives 0 to 255 in sixteen steps, y * 16 + 3 gives 3 to 243, and the third byte
      // mixes both so that no two pixels match.
      p[0] = std::uint8_t(x * 17);
      p[1] = std::uint8_t(y * 16 + 3);
      p[2] = std::uint8_t((x * 37 + y * 91) % 256);
    }
  return image;
}

// Largest absolute difference between corresponding raw bytes; it uses a's size and bit depth, so
// both images must share format and size.
int MaxDifference(const TImBitmap& a, const TImBitmap& b) {
  int worst = 0;
  // Compares only the bytes that hold pixels, so any row padding beyond width times bytes per
  // pixel is ignored.
  const int bytes = a.Width() * a.BitCount() / 8;
  for (int y = 0; y < a.Height(); ++y)
    for (int i = 0; i < bytes; ++i)
      worst = std::max(worst, std::abs(a.ScanLine(y)[i] - b.ScanLine(y)[i]));
  return worst;
}

TEST_P(RoundTripTest, KeepsGreyAndColour) {
  const RoundTripCase& c = GetParam();
  // Pairs an image factory with the tolerance that applies to it in the current parameter.
  struct Start {
    std::unique_ptr<TImBitmap> (*make)();
    int tolerance;
  };
  for (const Start& start :
       {Start{GreyRamp, c.greyTolerance}, Start{ColourPatch, c.colourTolerance}}) {
    // Grey-only formats have -1 for colour, because the colour patch cannot survive them.
    if (start.tolerance < 0) continue;
    auto original = start.make();
    // The copy is converted so that the original stays untouched for the final comparison.
    TImBitmap image;
    image.Assign(*original);
    image.SetPixelFormat(c.via);
    ASSERT_EQ(image.PixelFormat(), c.via);
    // Converting back to the starting format lets both images be compared byte for byte.
    image.SetPixelFormat(original->PixelFormat());
    ASSERT_EQ(image.PixelFormat(), original->PixelFormat());
    EXPECT_LE(MaxDifference(*original, image), start.tolerance)
        << "from format " << int(original->PixelFormat());
  }
}

// Each case is named by the numeric value of its intermediate format. Only CMYK (1 on colour) and
// CIELab (2 on grey, 20 on colour) may differ from the original.
INSTANTIATE_TEST_SUITE_P(EveryFormat, RoundTripTest,
                         testing::Values(RoundTripCase{im8p, 0, 0}, RoundTripCase{im8g, 0, -1},
                                         RoundTripCase{im16g, 0, -1}, RoundTripCase{im24RGB, 0, 0},
                                         RoundTripCase{im32f, 0, -1}, RoundTripCase{imCMYK, 0, 1},
                                         RoundTripCase{im48RGB, 0, 0},
                                         RoundTripCase{imCIELab, 2, 20},
                                         RoundTripCase{im32RGB, 0, 0}),
                         [](const auto& info) { return std::to_string(int(info.param.via)); });

// A flat grey image to 1 bit by the ordered dither: each 8 x 8 tile has as many white
// pixels as the level shifted right by 2, and white keeps one black pixel per tile.
TEST(PixelConversion, OrderedDitherFollowsTheMatrix) {
  // level >> 2 gives 0, 16, 32, 50 and 63 white pixels per 64; 255 gives 63, which leaves one
  // black pixel.
  for (const int level : {0, 64, 128, 200, 255}) {
    TImBitmap image(16, 8, im8g);
    image.Fill(level);
    // Set before the conversion; without it the threshold method would be used.
    image.DefaultDitherMethod = imOrdered;
    image.SetPixelFormat(im1g);
    ASSERT_EQ(image.PixelFormat(), im1g);
    int white = 0;
    // Counts only the first 8 x 8 tile of the 16-pixel-wide image: byte x >> 3 of the row, bit 7 -
    // (x & 7), most significant bit first.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) white += (image.ScanLine(y)[x >> 3] >> (7 - (x & 7))) & 1;
    EXPECT_EQ(white, level >> 2) << "level " << level;
  }
}

// The dark row must come out all black and the light row all white under the default threshold.
TEST(PixelConversion, ThresholdSeparatesDarkFromLight) {
  TImBitmap image(8, 2, im24RGB);
  image.Fill(MakeColor(40, 50, 30));
  // Covers x from 0 to 7 on row 1. The 0xFF expectation needs all eight pixels of that row to be
  // light, so both end coordinates are included.
  image.FillRect(0, 1, 7, 1, MakeColor(220, 180, 200));
  image.SetPixelFormat(im1g);  // imThreshold is the default
  // Width 8 packs the whole row into byte 0, so one byte check covers all pixels.
  EXPECT_EQ(image.ScanLine(0)[0], 0x00);
  EXPECT_EQ(image.ScanLine(1)[0], 0xFF);
}

// With only two distinct colours the palette must keep both exactly, not an approximation.
TEST(PixelConversion, ColourToPaletteKeepsFewColoursExactly) {
  TImBitmap image(4, 1, im24RGB);
  image.Fill(MakeColor(10, 20, 30));
  // Recolours pixels 2 and 3; pixels 0 and 1 keep the first colour.
  image.FillRect(2, 0, 3, 0, MakeColor(200, 100, 0));
  image.SetPixelFormat(im8p);
  ASSERT_EQ(image.PixelFormat(), im8p);
  // The test checks the palette entry each pixel indexes, not which index the conversion picked.
  EXPECT_EQ(image.Palette(image.ScanLine(0)[0]), ColorToRGB(MakeColor(10, 20, 30)));
  EXPECT_EQ(image.Palette(image.ScanLine(0)[3]), ColorToRGB(MakeColor(200, 100, 0)));
}

TEST(PixelConversion, BitsToPaletteHaveTwoEntries) {
  TImBitmap image(8, 1, im1g);
  // 0x0F leaves pixels 0 to 3 black and sets pixels 4 to 7 white.
  image.ScanLine(0)[0] = 0x0F;
  image.SetPixelFormat(im8p);
  EXPECT_EQ(image.PaletteUsed(), 2);
  EXPECT_EQ(image.Palette(0), (TRGB{0, 0, 0}));
  EXPECT_EQ(image.Palette(1), (TRGB{255, 255, 255}));
  // Pixel 0 came from a clear bit and maps to entry 0 (black); pixel 7 came from a set bit and
  // maps to entry 1 (white).
  EXPECT_EQ(image.ScanLine(0)[0], 0);
  EXPECT_EQ(image.ScanLine(0)[7], 1);
}

// The target's BlackValue and WhiteValue stretch the source grey range once and are then set back
// to zero.
TEST(PixelConversion, DisplayRangeStretchesGreyOnceAndResets) {
  for (const TImPixelFormat format : {im8g, im16g}) {
    // The 16-bit image holds the same small raw levels, with no scaling to the high byte, so both
    // formats expect the same result.
    const bool wide = format == im16g;
    TImBitmap grey(4, 1, format);
    const int levels[4] = {0, 60, 100, 200};
    for (int x = 0; x < 4; ++x) {
      if (wide)
        reinterpret_cast<std::uint16_t*>(grey.ScanLine(0))[x] = std::uint16_t(levels[x]);
      else
        grey.ScanLine(0)[x] = std::uint8_t(levels[x]);
    }
    TImBitmap rgb(4, 1, im24RGB);
    // With black at 50 and white at 150, level 60 gives (60-50)*255/100 = 25.5, which truncates to
    // 25. Level 100 gives 127.5, which truncates to 127. Levels 0 and 200 fall outside the range
    // and clamp to 0 and 255.
    rgb.BlackValue = 50;
    rgb.WhiteValue = 150;
    rgb.CopyAndConvertFormat(grey);
    const std::uint8_t expected[4] = {0, 25, 127, 255};
    // Only the first byte of each three-byte pixel is checked.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(rgb.ScanLine(0)[x * 3], expected[x]) << x;
    EXPECT_EQ(rgb.BlackValue, 0);
    EXPECT_EQ(rgb.WhiteValue, 0);
  }
}

// The alpha channel must survive every format change. CopyAndConvertFormat from an image of
// another size must leave the target untouched.
TEST(PixelConversion, KeepsTheAlphaChannelAndIgnoresOtherSizes) {
  TImBitmap image(3, 2, im24RGB);
  image.Fill(MakeColor(1, 2, 3));
  // Marks one alpha value so its survival can be traced through each conversion.
  image.AlphaChannel().ScanLine(1)[2] = 9;
  // Ends on im24RGB, so the copy below starts from the original format.
  for (const TImPixelFormat format : {im1g, im8p, im16g, imCIELab, im32RGB, im24RGB}) {
    image.SetPixelFormat(format);
    ASSERT_TRUE(image.HasAlphaChannel());
    EXPECT_EQ(image.AlphaChannel().ScanLine(1)[2], 9) << int(format);
  }

  TImBitmap other(4, 2, im8g);
  other.Fill(7);
  // The source is 3 x 2 and the target 4 x 2, so the copy is ignored: the pixel keeps 7 and no
  // alpha channel arrives.
  other.CopyAndConvertFormat(image);
  EXPECT_EQ(other.ScanLine(0)[0], 7);
  EXPECT_FALSE(other.HasAlphaChannel());
}

// The platform bitmap holds 1-, 8-, 24- and 32-bit pixels (16-bit grey as 8-bit); any
// other format fails there as its allocation does, leaving the image empty.
TEST(PixelConversion, PlatformBitmapKeepsOnlyWhatItCanHold) {
  struct Case {
    TImPixelFormat to, stored;
  };
  // A stored value of imnull marks a format that leaves the image empty.
  for (const Case c :
       {Case{im8g, im8g}, Case{im16g, im8g}, Case{im1g, im1g}, Case{im32RGB, im32RGB},
        Case{im32f, imnull}, Case{imCMYK, imnull}, Case{im48RGB, imnull}, Case{imCIELab, imnull}}) {
    TImBitmap image(4, 2, im24RGB);
    image.Fill(MakeColor(255, 0, 0));
    // Builds without a platform bitmap keep the old location, and the test is skipped.
    image.SetLocation(imTBitmap);
    if (image.Location() != imTBitmap) {
      GTEST_SKIP() << "no platform bitmap in this build";
    }
    image.SetPixelFormat(c.to);
    EXPECT_EQ(image.Location(), imTBitmap) << int(c.to);
    EXPECT_EQ(image.PixelFormat(), c.stored) << int(c.to);
    EXPECT_EQ(image.IsEmpty(), c.stored == imnull) << int(c.to);
    // Pure red, stored as 8-bit grey either directly or in place of 16-bit, must give the same
    // level of 53 as the table's RedToGrey8.
    if (c.stored == im8g) {
      EXPECT_EQ(image.ScanLine(1)[3], 53);
    }
  }
}

// Rows held in a temporary file are fetched and written back one by one: every
// conversion must give what it gives in memory.
TEST(PixelConversion, TemporaryFileGivesTheSameResults) {
  for (const TImPixelFormat format : {im1g, im8p, im16g, imCMYK, im48RGB, im32RGB}) {
    auto inMemory = ColourPatch();
    TImBitmap inFile;
    // Set before Assign so that the copy takes rows kept in the temporary file this test is about.
    inFile.MinFileSize = 0;
    inFile.Assign(*inMemory);
    // Both images go to the target format and back to 24-bit, then must match byte for byte.
    inMemory->SetPixelFormat(format);
    inFile.SetPixelFormat(format);
    inMemory->SetPixelFormat(im24RGB);
    inFile.SetPixelFormat(im24RGB);
    EXPECT_EQ(MaxDifference(*inMemory, inFile), 0) << int(format);
  }
}

// One-bit and palette targets need the whole image, so the row converter reports itself invalid
// for them. A per-pixel target such as 16-bit grey from CIELab is accepted.
TEST(PixelRowConverter, RefusesTargetsThatNeedTheWholeImage) {
  EXPECT_FALSE(TPixelRowConverter(im24RGB, im1g, 4).Valid());
  EXPECT_FALSE(TPixelRowConverter(im24RGB, im8p, 4).Valid());
  EXPECT_TRUE(TPixelRowConverter(imCIELab, im16g, 4).Valid());
}

}  // namespace
}  // namespace scalvo
