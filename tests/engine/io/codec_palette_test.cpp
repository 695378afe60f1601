// Pictures of many colours written at 1, 4 and 8 bits: the palette comes from the
// quantizer, and independent readers must see exactly what our reader sees.
#include <gtest/gtest.h>

#include <set>

#include "codeccheck.h"
#include "engine/io/formattable.h"
#include "engine/io/imageio.h"
#include "support/testsupport.h"

namespace scalvo::test {
namespace {

// Colours of the opaque pixels.
int DistinctColours(const RgbaPicture& p) {
  // Each colour is packed into 24 bits; fully transparent pixels are skipped.
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i < p.rgba.size(); i += 4)
    if (p.rgba[i + 3] != 0)
      colours.insert(std::uint32_t(p.rgba[i]) << 16 | p.rgba[i + 1] << 8 | p.rgba[i + 2]);
  return int(colours.size());
}

// maxColours is 255 for the transparent cases, leaving one palette entry for transparency.
// colorType is the PNG IHDR colour type at file byte 25: 8 signature + 4 length + 4 type + 8 size
// + 1 bit depth. Type 3 is palette and type 0 is grey, so 1-bit PNG is expected to be written as
// grey.
TEST(CodecPalette, ReducedPicturesReadTheSameEverywhere) {
  struct Case {
    const char* name;
    int fileType, bitsPerSample, maxColours, colorType;
    bool interlaced, alpha;
  };
  const Case cases[] = {
      {"png8.png", ioPNG, 8, 256, 3, false, false},
      {"png4.png", ioPNG, 4, 256, 3, true, false},
      {"png8_transparent.png", ioPNG, 8, 255, 3, false, true},
      {"png1.png", ioPNG, 1, 2, 0, false, false},
      {"bmp8.bmp", ioBMP, 8, 256, 0, false, false},
      {"bmp4.bmp", ioBMP, 4, 16, 0, false, false},
      {"bmp1.bmp", ioBMP, 1, 2, 0, false, false},
      {"gif8.gif", ioGIF, 8, 256, 0, true, false},
      {"gif8_transparent.gif", ioGIF, 8, 255, 0, false, true},
      {"gif4.gif", ioGIF, 4, 16, 0, false, false},
      {"gif1.gif", ioGIF, 1, 2, 0, true, false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TImBitmap bitmap(150, 90, im24RGB);
    FillCoordinatePattern(bitmap);
    if (c.alpha) {
      TImBitmap& alpha = bitmap.AlphaChannel();
      for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 150; ++x) alpha.ScanLine(y)[x] = x % 7 ? 255 : 0;
      alpha.SetFull(false);
    }
    TImageIO io(&bitmap);
    io.Params.SamplesPerPixel = 1;
    io.Params.BitsPerSample = c.bitsPerSample;
    io.Params.PNG_Interlaced = io.Params.GIF_Interlaced = c.interlaced;
    io.Params.BMP_Compression = ioBMP_RLE;
    const std::string path = dir.File(c.name);
    io.SaveToFile(path);
    ASSERT_FALSE(io.Aborting);
    if (c.fileType == ioPNG) {
      EXPECT_EQ(int(ReadFile(path)[25]), c.colorType);
      EXPECT_EQ(RunCommand("pngcheck -q " + ShellQuote(path) + " >/dev/null 2>&1"), 0);
    }

    TImBitmap back;
    TImageIO reader(&back);
    reader.LoadFromFile(path);
    ASSERT_FALSE(reader.Aborting);
    const RgbaPicture ours = ToRgba(back);
    EXPECT_LE(DistinctColours(ours), c.maxColours);
    // At least two colours rules out a picture that collapsed to a single colour.
    EXPECT_GT(DistinctColours(ours), 1);
    // The tools are checked against our reader's pixels rather than the original, since the
    // quantizer changes colours.
    ExpectToolsSee(path, ours, c.alpha);
  }
}

TEST(CodecPalette, GreyPicturesBecomeGreyPng) {
  TImBitmap bitmap(64, 16, im24RGB);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x) {
      const auto v = std::uint8_t(x * 4 + y / 4);
      reinterpret_cast<TRGB*>(bitmap.ScanLine(y))[x] = {v, v, v};
    }
  TImageIO io(&bitmap);
  io.Params.SamplesPerPixel = 1;
  io.Params.BitsPerSample = 8;
  TempDir dir;
  io.SaveToFile(dir.File("grey.png"));
  ASSERT_FALSE(io.Aborting);
  // Colour type 0: a picture whose pixels are all grey is stored as grey, not as a palette.
  EXPECT_EQ(int(ReadFile(dir.File("grey.png"))[25]), 0);
  ExpectToolsSee(dir.File("grey.png"), ToRgba(bitmap), false);
}

}  // namespace
}  // namespace scalvo::test
