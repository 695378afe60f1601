// What the GIF writer stores: its exact layout, LZW data that other decoders accept, and
// pixels that independent readers see unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codeccheck.h"
#include "engine/io/formattable.h"
#include "engine/io/gif/giflzw.h"
#include "engine/io/imageio.h"
#include "engine/stream/byteorder.h"
#include "support/testsupport.h"

namespace scalvo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Saves as GIF into memory rather than a file, so the tests below can inspect the exact bytes. A
// save that sets Aborting fails the calling test but still returns whatever was written.
Bytes Save(TImageIO& io) {
  TMemoryStream stream;
  io.SaveToStream(stream, ioGIF);
  EXPECT_FALSE(io.Aborting);
  return stream.Bytes();
}

// Offset of the byte after the colour table of a file we wrote.
std::size_t AfterTable(const Bytes& b) {
  // The table starts at 13, after the six-byte signature and the seven-byte screen descriptor. The
  // low three bits n of byte 10 give 2 << n entries of three bytes each. With b[10] = 0x80, n is
  // 0, so two entries end at 19; with n = 7, 256 entries end at 781.
  return 13 + 3 * (std::size_t(2) << (b[10] & 7));
}

TEST(GifWriter, BilevelFileHasTheExpectedLayout) {
  TImBitmap bitmap(10, 3, im1g);
  FillCoordinatePattern(bitmap);
  TImageIO io(&bitmap);
  io.Params.BitsPerSample = 1;
  const Bytes b = Save(io);
  ASSERT_GT(b.size(), 40u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 6), "GIF89a");
  EXPECT_EQ(GetLE16(&b[6]), 10);
  EXPECT_EQ(GetLE16(&b[8]), 3);
  // The global table flag is set with a size field of 0, which gives the two entries checked next.
  // The colour resolution and sort bits stay zero.
  EXPECT_EQ(b[10], 0x80);
  EXPECT_EQ(Bytes(b.begin() + 13, b.begin() + 19), (Bytes{0, 0, 0, 255, 255, 255}));
  const std::size_t gce = AfterTable(b);
  // The graphic control extension follows the table directly: introducer, label, and a block size
  // of four.
  EXPECT_EQ(Bytes(b.begin() + gce, b.begin() + gce + 3), (Bytes{0x21, 0xF9, 4}));
  // The disposal method sits in bits 2 to 4 of the packed byte.
  EXPECT_EQ(b[gce + 3], ioGIF_DrawBackground << 2);  // no transparency flag
  // The extension takes eight bytes (three of header, four of data and a zero terminator), so the
  // image separator comes at gce + 8.
  EXPECT_EQ(b[gce + 8], 0x2C);
  EXPECT_EQ(b[gce + 17], 0);  // not interlaced, no local table
  // GIF needs a minimum code size of at least 2, so one-bit pixels are still coded with two-bit
  // roots.
  EXPECT_EQ(b[gce + 18], 2);  // minimum code size
  // The file closes with a comment extension that holds no sub-blocks, and then the trailer.
  EXPECT_EQ(Bytes(b.end() - 4, b.end()), (Bytes{0x21, 0xFE, 0, 0x3B}));
}

TEST(GifWriter, TwoColoursBecomeBlackAndWhiteDarkerFirst) {
  TImBitmap bitmap(6, 2, im24RGB);
  const TRGB yellow{0, 255, 255}, darkRed{0, 0, 128};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x)
      reinterpret_cast<TRGB*>(bitmap.ScanLine(y))[x] = x < 3 ? yellow : darkRed;
  TImageIO io(&bitmap);
  io.Params.BitsPerSample = 1;
  TempDir dir;
  io.SaveToFile(dir.File("two.gif"));
  // Pillow decodes the file on its own, so the black and white assignment is checked as another
  // decoder sees it.
  const RgbaPicture seen = ReadWithTool("pillow", dir.File("two.gif"));
  ASSERT_EQ(seen.width, 6);
  EXPECT_EQ(seen.At(0, 0, 0), 255);  // yellow: white
  EXPECT_EQ(seen.At(5, 1, 0), 0);    // dark red: black
}

TEST(GifWriter, AlphaTakesTheLastIndexAndSetsTheFlag) {
  TImBitmap bitmap(8, 8, im24RGB);
  FillCoordinatePattern(bitmap);
  TImBitmap& alpha = bitmap.AlphaChannel();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) alpha.ScanLine(y)[x] = x < 2 ? 0 : x < 4 ? 200 : 255;
  alpha.SetFull(false);
  TImageIO io(&bitmap);
  io.Params.BitsPerSample = 8;
  const Bytes b = Save(io);
  // The writer reports on the record that it used a transparent index.
  EXPECT_TRUE(io.Params.GIF_FlagTranspColor);
  const std::size_t gce = AfterTable(b);
  EXPECT_EQ(b[gce + 3] & 1, 1);
  // The transparent index byte follows the packed byte and the two-byte delay. With eight bits it
  // is 255, the last of 256 entries.
  EXPECT_EQ(b[gce + 6], 255);
}

TEST(GifWriter, DataSubBlocksHold254BytesButTheLast) {
  TImBitmap bitmap(200, 150, im24RGB);
  // 30000 pixels of varied colours give enough compressed data to span more than two sub-blocks,
  // as asserted below.
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x)
      reinterpret_cast<TRGB*>(bitmap.ScanLine(y))[x] = {std::uint8_t((x * 7 + y * 13) % 5 * 50),
                                                        std::uint8_t(y % 7 * 30), 9};
  TImageIO io(&bitmap);
  io.Params.BitsPerSample = 8;
  const Bytes b = Save(io);
  std::size_t at = AfterTable(b) + 8 + 10 + 1;  // control extension, descriptor, code size
  std::vector<int> lengths;
  // Each sub-block is a length byte followed by that many bytes. A zero length ends the image
  // data, and the size check stops the walk on a truncated stream.
  while (at < b.size() && b[at] != 0) {
    lengths.push_back(b[at]);
    at += b[at] + 1;
  }
  ASSERT_GT(lengths.size(), 2u);
  // Every sub-block except the last holds exactly 254 bytes, one below GIF's maximum of 255.
  for (std::size_t i = 0; i + 1 < lengths.size(); ++i) EXPECT_EQ(lengths[i], 254);
  EXPECT_LE(lengths.back(), 254);
}

TEST(GifLzw, DecoderInvertsTheEncoder) {
  struct Case {
    int width, height, bits;
    bool interlaced;
    int colors;
  };
  // Long single-colour runs fill the table and force clear codes; noisy data grows the
  // code width to 12 bits.
  const Case cases[] = {{300, 200, 8, false, 256}, {300, 200, 8, true, 256},
                        {1000, 500, 2, false, 1},  {97, 31, 1, true, 2},
                        {640, 400, 4, false, 16},  {1, 1, 8, false, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Bytes indexes(std::size_t(c.width) * c.height);
    std::uint32_t seed = 12345;
    // A fixed-seed linear congruential generator makes the indexes repeatable. The modulo keeps
    // each index below the case's colour count, so a single colour gives all zeros.
    for (auto& v : indexes) {
      seed = seed * 1103515245 + 12345;
      v = std::uint8_t((seed >> 16) % c.colors);
    }
    TMemoryStream stream;
    // The encoder writes the minimum code size byte first and then the data sub-blocks. The next
    // lines take them apart in that order.
    ASSERT_TRUE(EncodeGifLzw(stream, indexes.data(), c.width, c.height, c.bits, c.interlaced));
    const Bytes& encoded = stream.Bytes();
    TMemoryStream in(encoded.data() + 1, encoded.size() - 1);
    Bytes data;
    ASSERT_TRUE(ReadGifSubBlocks(in, &data));
    // Nothing may follow the zero terminator of the sub-blocks.
    EXPECT_EQ(in.Remaining(), 0);
    // The output is prefilled with 0xEE, so in the cases of at most 16 colours a pixel the decoder
    // never writes cannot match its index.
    Bytes decoded(indexes.size(), 0xEE);
    EXPECT_EQ(DecodeGifLzw(data.data(), data.size(), encoded[0], c.width, c.height, c.interlaced,
                           decoded.data()),
              TGifLzwResult::Complete);
    EXPECT_EQ(decoded, indexes);
  }
}

struct WriteCase {
  const char* name;
  TImPixelFormat format;
  int bitsPerSample;
  bool interlaced, alpha;
};

TEST(GifWriter, IndependentReadersSeeTheSamePixels) {
  const WriteCase cases[] = {
      {"pal8", im8p, 8, false, false},
      {"pal8_interlaced", im8p, 8, true, false},
      {"few8_transparent", im24RGB, 8, false, true},
      {"few8_transparent_interlaced", im24RGB, 8, true, true},
      {"few4", im24RGB, 4, false, false},
      {"bilevel", im1g, 1, false, false},
      {"bilevel_interlaced", im1g, 1, true, false},
  };
  TempDir dir;
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    TImBitmap bitmap(53, 29, c.format);
    FillCoordinatePattern(bitmap);
    // RGB cases get blocks instead. x / 9 gives six levels (0 to 200) in the first field and y /
    // 15 gives two (0 and 100) in the second. That makes twelve colours, which fit the 16 entries
    // of four bits without loss.
    if (c.format == im24RGB)
      for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 53; ++x)
          reinterpret_cast<TRGB*>(bitmap.ScanLine(y))[x] = {std::uint8_t(x / 9 * 40),
                                                            std::uint8_t(y / 15 * 100), 77};
    if (c.alpha) {
      TImBitmap& alpha = bitmap.AlphaChannel();
      for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 53; ++x) alpha.ScanLine(y)[x] = (x + y) % 4 ? 255 : 0;
      alpha.SetFull(false);
    }
    TImageIO io(&bitmap);
    io.Params.BitsPerSample = c.bitsPerSample;
    io.Params.GIF_Interlaced = c.interlaced;
    // The second comment is longer than one sub-block can hold.
    io.Params.GIF_Comments = {"first comment", std::string(300, 'x')};
    const std::string path = dir.File(std::string(c.name) + ".gif");
    io.SaveToFile(path);
    ASSERT_FALSE(io.Aborting);
    const RgbaPicture expected = ToRgba(bitmap);
    ExpectToolsSee(path, expected, c.alpha);
    TImBitmap back;
    TImageIO reader(&back);
    reader.LoadFromFile(path);
    ASSERT_FALSE(reader.Aborting);
    EXPECT_EQ(Difference(ToRgba(back), expected, 0, c.alpha), "");
    EXPECT_EQ(reader.Params.GIF_Interlaced, c.interlaced);
    // The 300-byte comment is stored in sub-blocks of at most 255 bytes, and the reader returns
    // each one as its own comment: 255 + 45.
    EXPECT_EQ(
        reader.Params.GIF_Comments,
        (std::vector<std::string>{"first comment", std::string(255, 'x'), std::string(45, 'x')}));
    // giftext must parse the whole file and exit with status 0.
    EXPECT_EQ(RunCommand("giftext " + ShellQuote(path) + " >/dev/null 2>&1"), 0);
  }
}

}  // namespace
}  // namespace scalvo::test
