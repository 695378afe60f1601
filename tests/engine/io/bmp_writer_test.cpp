// What the BMP writer stores: exact layouts, run-length rows, and files that independent
// readers see with the same pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codeccheck.h"
#include "engine/io/bmp/bmprle.h"
#include "engine/io/formattable.h"
#include "engine/io/imageio.h"
#include "engine/stream/byteorder.h"
#include "support/testsupport.h"

namespace scalvo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The expected layout is worked out by hand for a 3 x 2 picture at 96 dpi, so every header field
// is checked at a known byte offset.
TEST(BmpWriter, SmallRgbFileHasTheExpectedLayout) {
  TImBitmap bitmap(3, 2, im24RGB);
  FillCoordinatePattern(bitmap);
  TImageIO io(&bitmap);
  io.Params.SetDpi(96, 96);
  TMemoryStream stream;
  io.SaveToStream(stream, ioBMP);
  ASSERT_FALSE(io.Aborting);
  const Bytes& b = stream.Bytes();
  // 78 = 14-byte file header + 40-byte info header + 2 rows of 12 bytes, each row being 3 pixels x
  // 3 bytes = 9, padded up to a multiple of 4.
  ASSERT_EQ(b.size(), 78u);
  EXPECT_EQ(GetLE32(&b[2]), 78u);         // file size
  EXPECT_EQ(GetLE32(&b[10]), 54u);        // data offset
  EXPECT_EQ(GetLE32(&b[14]), 40u);        // header size
  EXPECT_EQ(GetLE16(&b[28]), 24u);        // bits per pixel
  EXPECT_EQ(GetLE32(&b[34]), 24u);        // image data size
  // 96 dpi / 0.0254 m per inch = 3779.5, stored as 3780.
  EXPECT_EQ(GetLE32(&b[38]), 3780u);      // pixels per metre
  EXPECT_EQ(GetLE32(&b[46]), 0u);         // colours used
  // The test expects 2^24, the number of colours 24 bits can hold.
  EXPECT_EQ(GetLE32(&b[50]), 16777216u);  // colours important
  // The bottom row comes first, blue, green, red, padded to 12 bytes.
  EXPECT_EQ(std::memcmp(&b[54], bitmap.ScanLine(1), 9), 0);
  // The second stored row starts at 54 + 12 = 66 and holds picture row 0, because rows are stored
  // bottom-up.
  EXPECT_EQ(std::memcmp(&b[66], bitmap.ScanLine(0), 9), 0);
}

// Each encoded row ends with the end-of-line code 0, 0. A run is a count and a value; two nibbles
// share a value byte at 4 bits. Fewer than three differing pixels become runs of 1, since 0, 1 and
// 0, 2 are escape codes. A literal is 0, n and the pixels, padded to an even byte count: 5 nibbles
// take 3 bytes plus 1 pad byte.
TEST(BmpRle, RowsEncodeAsExpected) {
  struct Case {
    int bits;
    Bytes row, encoded;
  };
  const Case cases[] = {
      {8, {7, 7, 7, 7, 7, 7}, {6, 7, 0, 0}},
      {8, {1, 2}, {1, 1, 1, 2, 0, 0}},
      {8, {1, 2, 3}, {0, 3, 1, 2, 3, 0, 0, 0}},
      {8, {1, 2, 3, 4, 4, 4}, {0, 3, 1, 2, 3, 0, 3, 4, 0, 0}},
      {4, {5, 5, 5}, {3, 0x55, 0, 0}},
      {4, {1}, {1, 0x10, 0, 0}},
      {4, {1, 2}, {2, 0x12, 0, 0}},
      {4, {1, 2, 3}, {0, 3, 0x12, 0x30, 0, 0}},
      {4, {1, 2, 3, 4, 5}, {0, 5, 0x12, 0x34, 0x50, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Bytes out;
    EncodeBmpRleRow(c.row.data(), int(c.row.size()), c.bits, out);
    EXPECT_EQ(out, c.encoded) << "bits " << c.bits << ", " << c.row.size() << " pixels";
    // Pixels the decoder never writes keep 0xEE and show up as a mismatch.
    Bytes decoded(c.row.size(), 0xEE);
    EXPECT_TRUE(DecodeBmpRle(out.data(), out.size(), c.bits, int(c.row.size()), 1, decoded.data()));
    EXPECT_EQ(decoded, c.row);
  }
}

// 700 pixels cannot be described by one count byte (at most 255), so several codes must describe
// the row. The first 300 pixels change at every step (literals), and the rest repeat in runs of
// 90.
TEST(BmpRle, LongRowsRoundTrip) {
  for (const int bits : {4, 8}) {
    Bytes row(700);
    for (std::size_t i = 0; i < row.size(); ++i)
      row[i] = std::uint8_t((i < 300 ? i * 7 : i / 90) % (bits == 4 ? 16 : 256));
    Bytes out;
    EncodeBmpRleRow(row.data(), int(row.size()), bits, out);
    Bytes decoded(row.size(), 0);
    ASSERT_TRUE(DecodeBmpRle(out.data(), out.size(), bits, int(row.size()), 1, decoded.data()));
    EXPECT_EQ(decoded, row) << bits;
  }
}

// fileBits and fileCompression are the values expected in the written header: compression 0 is
// uncompressed, 1 is RLE8 and 2 is RLE4.
struct WriteCase {
  const char* name;
  TImPixelFormat format;
  int samplesPerPixel, bitsPerSample;
  TIOBMPVersion version;
  TIOBMPCompression compression;
  bool alpha;
  std::vector<std::string> tools;
  int fileBits, fileCompression;
};

// A picture of at most 16 colours.
void FillFewColors(TImBitmap& bitmap) {
  for (int y = 0; y < bitmap.Height(); ++y) {
    auto* row = reinterpret_cast<TRGB*>(bitmap.ScanLine(y));
    for (int x = 0; x < bitmap.Width(); ++x)
      row[x] = {std::uint8_t(x / 7 % 4 * 80), std::uint8_t(y / 3 % 4 * 60), 200};
  }
}

TEST(BmpWriter, IndependentReadersSeeTheSamePixels) {
  // Pillow decodes RLE4 wrongly and ImageMagick misreads 64-byte headers' palettes: each
  // case names the readers that can check it.
  const WriteCase cases[] = {
      {"rgb", im24RGB, 3, 8, ioBMP_BM3, ioBMP_UNCOMPRESSED, false, {"pillow", "magick"}, 24, 0},
      {"rgba", im24RGB, 3, 8, ioBMP_BM3, ioBMP_UNCOMPRESSED, true, {"magick"}, 32, 0},
      {"bilevel", im1g, 1, 1, ioBMP_BM3, ioBMP_RLE, false, {"pillow", "magick"}, 1, 0},
      {"pal8", im8p, 1, 8, ioBMP_BM3, ioBMP_UNCOMPRESSED, false, {"pillow", "magick"}, 8, 0},
      {"pal8_rle", im8p, 1, 8, ioBMP_BM3, ioBMP_RLE, false, {"pillow", "magick"}, 8, 1},
      {"few8_rle", im24RGB, 1, 8, ioBMP_BM3, ioBMP_RLE, false, {"pillow", "magick"}, 8, 1},
      {"few4", im24RGB, 1, 4, ioBMP_BM3, ioBMP_UNCOMPRESSED, false, {"pillow", "magick"}, 4, 0},
      {"few4_rle", im24RGB, 1, 4, ioBMP_BM3, ioBMP_RLE, false, {"magick"}, 4, 2},
      {"grey8_rle", im8g, 1, 8, ioBMP_BM3, ioBMP_RLE, false, {"pillow", "magick"}, 8, 1},
      {"os2v1_pal8", im8p, 1, 8, ioBMP_BMOS2V1, ioBMP_RLE, false, {"pillow", "magick"}, 8, 0},
      {"os2v1_rgb",
       im24RGB,
       3,
       8,
       ioBMP_BMOS2V1,
       ioBMP_UNCOMPRESSED,
       false,
       {"pillow", "magick"},
       24,
       0},
      {"os2v2_pal8", im8p, 1, 8, ioBMP_BMOS2V2, ioBMP_UNCOMPRESSED, false, {"pillow"}, 8, 0},
  };
  TempDir dir;
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    TImBitmap bitmap(45, 21, c.format);
    // A 24-bit bitmap asked for one sample per pixel is written with a palette, so it gets at most
    // 16 colours and no colour is lost even at 4 bits.
    if (c.format == im24RGB && c.samplesPerPixel == 1)
      FillFewColors(bitmap);
    else
      FillCoordinatePattern(bitmap);
    if (c.alpha) {
      TImBitmap& alpha = bitmap.AlphaChannel();
      for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 45; ++x) alpha.ScanLine(y)[x] = std::uint8_t(x * 5 + y);
      alpha.SetFull(false);
    }
    TImageIO io(&bitmap);
    io.Params.SamplesPerPixel = c.samplesPerPixel;
    io.Params.BitsPerSample = c.bitsPerSample;
    io.Params.BMP_Version = c.version;
    io.Params.BMP_Compression = c.compression;
    io.Params.BMP_HandleTransparency = c.alpha;
    const std::string path = dir.File(std::string(c.name) + ".bmp");
    io.SaveToFile(path);
    ASSERT_FALSE(io.Aborting);
    const std::string bytes = ReadFile(path);
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // At least 31 bytes are needed, so the bits field at 28 and the compression field at 30 are
    // inside the file.
    ASSERT_GT(bytes.size(), 30u);
    EXPECT_EQ(GetLE32(b + 2), bytes.size());
    const bool os2v1 = c.version == ioBMP_BMOS2V1;
    // The OS/2 v1 header stores 16-bit width and height, so bits per pixel sits at 14 + 4 + 2 + 2
    // + 2 = 24 instead of 28.
    EXPECT_EQ(GetLE16(b + (os2v1 ? 24 : 28)), c.fileBits);
    if (!os2v1) {
      // The OS/2 v1 header has no compression field. The os2v1_pal8 case asks for RLE yet expects
      // 0, so it is written uncompressed.
      EXPECT_EQ(GetLE32(b + 30), std::uint32_t(c.fileCompression));
    }
    if (c.fileCompression) {
      // Run-length data must end with an end-of-line code 0, 0 followed by the end-of-bitmap code
      // 0, 1.
      EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\0\0\0\1", 4));
    }

    // Both the named readers and our own reader are compared with the bitmap as held in memory,
    // with a tolerance of 0.
    const RgbaPicture expected = ToRgba(bitmap);
    ExpectToolsSee(path, expected, c.alpha, c.tools);
    TImBitmap back;
    TImageIO reader(&back);
    reader.Params.BMP_HandleTransparency = c.alpha;
    reader.LoadFromFile(path);
    ASSERT_FALSE(reader.Aborting);
    EXPECT_EQ(Difference(ToRgba(back), expected, 0, c.alpha), "");
  }
}

TEST(BmpWriter, TwoColoursKeepTheirPaletteDarkerFirst) {
  TImBitmap bitmap(9, 4, im24RGB);
  const TRGB yellow{0, 255, 255}, darkRed{0, 0, 128};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x)
      reinterpret_cast<TRGB*>(bitmap.ScanLine(y))[x] = (x + y) % 2 ? darkRed : yellow;
  TImageIO io(&bitmap);
  io.Params.SamplesPerPixel = 1;
  io.Params.BitsPerSample = 1;
  TMemoryStream stream;
  io.SaveToStream(stream, ioBMP);
  ASSERT_FALSE(io.Aborting);
  // After saving, the parameters hold the palette the writer built, with the darker colour at
  // index 0.
  ASSERT_EQ(io.Params.ColorMapCount, 2);
  EXPECT_EQ(io.Params.ColorMap[0], darkRed);
  EXPECT_EQ(io.Params.ColorMap[1], yellow);
  const Bytes& b = stream.Bytes();
  // The palette starts at 54 and stores entries as blue, green, red, reserved, so byte 56 is entry
  // 0's red (128) and byte 59 is entry 1's green (255).
  EXPECT_EQ(b[54 + 2], 128);  // palette entry 0: blue, green, red
  EXPECT_EQ(b[58 + 1], 255);
}

}  // namespace
}  // namespace scalvo::test
