// What the PNG writer stores, read back by our reader and by independent ones.
#include <gtest/gtest.h>

#include <cstring>

#include "codeccheck.h"
#include "engine/io/formattable.h"
#include "engine/io/imageio.h"
#include "support/testsupport.h"

namespace scalvo::test {
namespace {

// One writer setup. An im24RGB source with one sample per pixel asks the writer for a palette
// built from its colours; colorType is the colour-type byte the written header must hold.
struct WriteCase {
  const char* name;
  TImPixelFormat format;
  int samplesPerPixel, bitsPerSample;
  bool interlaced, alpha;
  int colorType;  // byte 25 of the file
};

// An alpha channel of 0, 128 and 255 in stripes.
void AddStripedAlpha(TImBitmap& bitmap) {
  TImBitmap& alpha = bitmap.AlphaChannel();
  for (int y = 0; y < alpha.Height(); ++y)
    for (int x = 0; x < alpha.Width(); ++x) alpha.ScanLine(y)[x] = std::uint8_t((x % 3) * 127.5);
  // A channel left full is written without alpha, as OpaqueAlphaIsWrittenAsPlainRgb shows, so the
  // stripes need it marked not full.
  alpha.SetFull(false);
}

// A picture of few colours (the stripes of the coordinate pattern, folded).
void FillFewColors(TImBitmap& bitmap) {
  FillCoordinatePattern(bitmap);
  for (int y = 0; y < bitmap.Height(); ++y) {
    auto* row = reinterpret_cast<TRGB*>(bitmap.ScanLine(y));
    // 5 reds times 4 greens times 3 blues make at most 60 colours: few enough for an 8-bit
    // palette, too many for a 4-bit one.
    for (int x = 0; x < bitmap.Width(); ++x)
      row[x] = {std::uint8_t(x % 5 * 60), std::uint8_t(y % 4 * 80),
                std::uint8_t((x + y) % 3 * 100)};
  }
}

// What an independent reader must see: pixels the writer stores as transparent index have
// alpha 0, all others keep their colour at alpha 255.
RgbaPicture Expected(const TImBitmap& source, bool binaryAlpha) {
  RgbaPicture p = ToRgba(source);
  // In a palette file a pixel is either the transparent index or opaque, so every alpha below 255
  // becomes 0; the stripe value 127 drops to 0.
  if (binaryAlpha)
    for (std::size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = p.rgba[i] == 255 ? 255 : 0;
  return p;
}

const WriteCase kCases[] = {
    {"rgb", im24RGB, 3, 8, false, false, 2},
    {"rgb_interlaced", im24RGB, 3, 8, true, false, 2},
    {"rgba", im24RGB, 3, 8, false, true, 6},
    {"rgba_interlaced", im24RGB, 3, 8, true, true, 6},
    {"bilevel", im1g, 1, 1, false, false, 0},
    {"bilevel_interlaced", im1g, 1, 1, true, false, 0},
    {"grey", im8g, 1, 8, false, false, 0},
    {"palette", im8p, 1, 8, false, false, 3},
    {"palette_interlaced", im8p, 1, 8, true, false, 3},
    {"few_colors", im24RGB, 1, 8, false, false, 3},
    {"few_colors_4bit", im24RGB, 1, 4, false, false, 3},
    {"few_colors_transparent", im24RGB, 1, 8, true, true, 3},
};

TEST(PngWriter, IndependentReadersSeeTheSamePixels) {
  TempDir dir;
  for (const WriteCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // 37 by 23 ends rows off byte boundaries for 1-bit samples and leaves interlace passes partly
    // filled.
    TImBitmap bitmap(37, 23, c.format);
    if (c.format == im24RGB && c.samplesPerPixel == 1)
      FillFewColors(bitmap);
    else
      FillCoordinatePattern(bitmap);
    if (c.alpha) AddStripedAlpha(bitmap);
    TImageIO io(&bitmap);
    io.Params.SamplesPerPixel = c.samplesPerPixel;
    io.Params.BitsPerSample = c.bitsPerSample;
    io.Params.PNG_Interlaced = c.interlaced;
    const std::string path = dir.File(std::string(c.name) + ".png");
    io.SaveToFile(path);
    ASSERT_FALSE(io.Aborting);
    // The 60 colours do not fit 16 palette entries, so the writer must fall back to 8 bits and
    // report it.
    if (c.samplesPerPixel == 1 && c.bitsPerSample == 4) {
      EXPECT_EQ(io.Params.BitsPerSample, 8);
    }
    const std::string bytes = ReadFile(path);
    // 33 bytes hold the signature, the header chunk's length and type, its 13 data bytes and its
    // CRC; byte 25 is the colour type and byte 28 the interlace method within that data.
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(int(bytes[25]), c.colorType);
    EXPECT_EQ(bytes[28] != 0, c.interlaced);
    // pngcheck returns 0 only when it finds nothing wrong with the file's structure.
    EXPECT_EQ(RunCommand("pngcheck -q " + ShellQuote(path) + " >/dev/null 2>&1"), 0);

    const bool paletteAlpha = c.alpha && c.colorType == 3;
    const RgbaPicture expected = Expected(bitmap, paletteAlpha);
    ExpectToolsSee(path, expected, c.alpha);
    TImBitmap back;
    TImageIO reader(&back);
    reader.LoadFromFile(path);
    ASSERT_FALSE(reader.Aborting);
    EXPECT_EQ(Difference(ToRgba(back), expected, 0, c.alpha), "");
    EXPECT_EQ(reader.Params.PNG_Interlaced, c.interlaced);
  }
}

TEST(PngWriter, SixteenBitGreyKeepsItsSamples) {
  TImBitmap bitmap(19, 7, im16g);
  FillCoordinatePattern(bitmap);
  TImageIO io(&bitmap);
  io.Params.SamplesPerPixel = 1;
  io.Params.BitsPerSample = 16;
  TMemoryStream stream;
  io.SaveToStream(stream, ioPNG);
  ASSERT_FALSE(io.Aborting);
  TImBitmap back;
  TImageIO reader(&back);
  // Without the native-format flag the reader converts the picture, and the 16-bit samples could
  // not be compared byte for byte.
  reader.Params.IsNativePixelFormat = true;
  TMemoryStream in(stream.Bytes().data(), stream.Bytes().size());
  reader.LoadFromStream(in, ioPNG);
  ASSERT_FALSE(reader.Aborting);
  ASSERT_EQ(back.PixelFormat(), im16g);
  for (int y = 0; y < 7; ++y)
    EXPECT_EQ(std::memcmp(back.ScanLine(y), bitmap.ScanLine(y), 19 * 2), 0) << "row " << y;
}

TEST(PngWriter, RecordFieldsRoundTrip) {
  TImBitmap bitmap(4, 3, im24RGB);
  FillCoordinatePattern(bitmap);
  TImageIO io(&bitmap);
  // Different x and y values show whether the two resolutions are swapped on the way.
  io.Params.SetDpi(96, 200);
  io.Params.PNG_Background = MakeColor(10, 20, 30);
  io.Params.PNG_TextKeys = {"Title", "Comment"};
  io.Params.PNG_TextValues = {"a picture", "made here"};
  io.Params.PNG_Filter = ioPNG_FILTER_ALL;
  TMemoryStream stream;
  io.SaveToStream(stream, ioPNG);
  ASSERT_FALSE(io.Aborting);

  TImBitmap back;
  TImageIO reader(&back);
  TMemoryStream in(stream.Bytes().data(), stream.Bytes().size());
  reader.LoadFromStream(in, ioPNG);
  ASSERT_FALSE(reader.Aborting);
  EXPECT_EQ(reader.Params.DpiX, 96);
  EXPECT_EQ(reader.Params.DpiY, 200);
  EXPECT_EQ(reader.Params.PNG_Background, MakeColor(10, 20, 30));
  // The background colour read must appear both in the parameters and as the reader's background
  // colour.
  EXPECT_EQ(reader.BackgroundColor, MakeColor(10, 20, 30));
  EXPECT_EQ(reader.Params.PNG_TextKeys, io.Params.PNG_TextKeys);
  EXPECT_EQ(reader.Params.PNG_TextValues, io.Params.PNG_TextValues);
  EXPECT_EQ(reader.Params.BitsPerSample, 8);
  EXPECT_EQ(reader.Params.SamplesPerPixel, 3);
}

TEST(PngWriter, OpaqueAlphaIsWrittenAsPlainRgb) {
  TImBitmap bitmap(5, 5, im24RGB);
  FillCoordinatePattern(bitmap);
  bitmap.AlphaChannel();  // created full
  TImageIO io(&bitmap);
  TMemoryStream stream;
  io.SaveToStream(stream, ioPNG);
  ASSERT_GT(stream.Bytes().size(), 25u);
  // Colour type 2 is RGB without alpha: a channel that is all opaque adds nothing.
  EXPECT_EQ(stream.Bytes()[25], 2);
}

TEST(PngWriter, LibraryRefusalsRaiseTheWriteError) {
  struct Refusal {
    const char* name;
    int samplesPerPixel, bitsPerSample, compression;
  };
  // Each setting reaches the PNG library and must come back as the writer's error, not as a silent
  // file.
  const Refusal refusals[] = {
      {"compression level 10", 3, 8, 10},
      {"compression level -1", 3, 8, -1},
      {"16-bit palette", 1, 16, 5},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    TImBitmap bitmap(8, 8, im24RGB);
    FillCoordinatePattern(bitmap);
    TImageIO io(&bitmap);
    io.Params.SamplesPerPixel = r.samplesPerPixel;
    io.Params.BitsPerSample = r.bitsPerSample;
    io.Params.PNG_Compression = r.compression;
    TMemoryStream stream;
    // The save must throw EInvalidGraphic with this message and also leave Aborting set.
    try {
      io.SaveToStream(stream, ioPNG);
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidGraphic& e) {
      EXPECT_STREQ(e.what(), "Error on creating PNG");
    }
    EXPECT_TRUE(io.Aborting);
  }
}

}  // namespace
}  // namespace scalvo::test
