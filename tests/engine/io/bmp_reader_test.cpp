// What the BMP reader makes of damage that other readers read through: run-length data
// that overshoots its rows, and header fields the pixels do not depend on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codeccheck.h"
#include "engine/io/bmp/bmprle.h"
#include "engine/io/imageio.h"
#include "support/testsupport.h"

namespace scalvo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(BmpRle, PixelsPastTheRowAreDroppedAndDecodingGoesOn) {
  struct Case {
    const char* name;
    int bits, width, height;
    Bytes data, indexes;  // indexes: row 0 is the first stored (bottom) row
  };
  // clang-format off
  const Case cases[] = {
      {"run past the row", 8, 4, 2, {10, 1, 0, 0, 4, 2, 0, 1}, {1, 1, 1, 1, 2, 2, 2, 2}},
      {"literal past the row", 8, 4, 2, {0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 2, 1, 0, 1}, {1, 2, 3, 4, 1, 1, 0, 0}},
      {"rle4 run past the row", 4, 3, 1, {4, 0x12, 0, 1}, {1, 2, 1}},
      {"rle4 literal past the row", 4, 3, 2, {0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 3, 0x77, 0, 1}, {1, 2, 3, 7, 7, 7}},
      {"move past the row end", 8, 4, 2, {2, 1, 0, 2, 9, 0, 3, 5, 0, 0, 1, 6, 0, 1}, {1, 1, 0, 0, 6, 0, 0, 0}},
      {"move past the top ends the picture", 8, 4, 2, {4, 3, 0, 2, 1, 5, 1, 9}, {3, 3, 3, 3, 0, 0, 0, 0}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes indexes(std::size_t(c.width * c.height), 0);
    EXPECT_TRUE(
        DecodeBmpRle(c.data.data(), c.data.size(), c.bits, c.width, c.height, indexes.data()));
    EXPECT_EQ(indexes, c.indexes);
  }
}

TEST(BmpRle, DataEndingBeforeTheLastRowIsDamage) {
  const Bytes cases[] = {{4, 1, 0, 0}, {4, 1, 0, 0, 0, 4, 1, 2}, {4, 1, 0, 0, 0, 2, 1}};
  for (const Bytes& data : cases) {
    Bytes indexes(8, 0);
    EXPECT_FALSE(DecodeBmpRle(data.data(), data.size(), 8, 4, 2, indexes.data()))
        << data.size() << " bytes";
  }
}

// Files of the bmpsuite's "bad" folder that other readers read, and why we read them too.
TEST(BmpReader, DamageOutsideThePixelsDoesNotFailTheFile) {
  struct Case {
    const char* file;
    int dpi;
  };
  const Case cases[] = {
      {"bmp/bmpsuite/b/badrle.bmp", 72},        // runs past their rows
      {"bmp/bmpsuite/b/badbitssize.bmp", 72},   // data size field beyond the file
      {"bmp/bmpsuite/b/rletopdown.bmp", 72},    // run-length rows stored top-down
      {"bmp/bmpsuite/b/baddens1.bmp", 762000},  // 30,000,000 pixels per metre: within the limit
      {"bmp/bmpsuite/b/baddens2.bmp", 300},     // 3 pixels per metre: 0 dpi, absent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TImBitmap bitmap;
    TImageIO io(&bitmap);
    io.LoadFromFile(CorpusFile(c.file));
    ASSERT_FALSE(io.Aborting);
    EXPECT_EQ(bitmap.Width(), 127);
    EXPECT_EQ(bitmap.Height(), 64);
    EXPECT_EQ(io.Params.DpiX, c.dpi);
  }
}

TEST(BmpReader, TopDownRunLengthFilesMatchIndependentReaders) {
  const std::string path = CorpusFile("bmp/bmpsuite/b/rletopdown.bmp");
  TImBitmap bitmap;
  TImageIO io(&bitmap);
  io.LoadFromFile(path);
  ASSERT_FALSE(io.Aborting);
  for (const char* tool : {"pillow", "magick"})
    EXPECT_EQ(Difference(ToRgba(bitmap), ReadWithTool(tool, path), 0, false), "") << tool;
}

// ImageMagick drops the overshoot too; it differs only in four pixels that a move skips
// (those take index 0 here). Pillow places many more pixels elsewhere on this file.
TEST(BmpReader, OvershootingRunsMatchImageMagick) {
  const std::string path = CorpusFile("bmp/bmpsuite/b/badrle.bmp");
  TImBitmap bitmap;
  TImageIO io(&bitmap);
  io.LoadFromFile(path);
  ASSERT_FALSE(io.Aborting);
  const RgbaPicture ours = ToRgba(bitmap), magick = ReadWithTool("magick", path);
  ASSERT_EQ(magick.rgba.size(), ours.rgba.size());
  int differing = 0;
  for (std::size_t i = 0; i < ours.rgba.size(); i += 4)
    differing += !std::equal(&ours.rgba[i], &ours.rgba[i] + 3, &magick.rgba[i]);
  EXPECT_LE(differing, 4);
}

}  // namespace
}  // namespace scalvo::test
