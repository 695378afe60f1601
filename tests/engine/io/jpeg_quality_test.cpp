// The quality estimate against ImageMagick's on files written with the standard tables.
#include <gtest/gtest.h>

#include "engine/image/imbitmap.h"
#include "engine/io/imageio.h"
#include "engine/io/jpeg/jpegquality.h"
#include "io/jpegtesthelpers.h"
#include "support/testsupport.h"

namespace scalvo::test {
namespace {

// Writes the corpus photo at a quality with the library's standard tables.
std::string WriteAtQuality(const TempDir& dir, int quality) {
  TImBitmap bitmap;
  FillBitmap(bitmap, CorpusPhoto());
  TImageIO io(&bitmap);
  io.Params.JPEG_Quality = quality;
  const std::string file = dir.File(std::to_string(quality).append(".jpg"));
  io.SaveToFile(file);
  return file;
}

TEST(JpegQuality, AgreesWithImageMagickOnStandardTables) {
  TempDir dir;
  for (int quality = 20; quality <= 95; quality += 5) {
    const std::string file = WriteAtQuality(dir, quality);
    std::string magick;
    RunCommand("identify -format %Q " + ShellQuote(file), &magick);
    EXPECT_EQ(EstimateJpegQuality(file), std::stoi(magick)) << quality;
    EXPECT_EQ(EstimateJpegQuality(file), quality);
  }
  EXPECT_EQ(EstimateJpegQuality(WriteAtQuality(dir, 100)), 100);
}

// The reader records the estimate of the file it read, so nobody needs to open it again;
// the next file read forgets it.
TEST(JpegQuality, TheReaderRecordsTheEstimate) {
  TempDir dir;
  TImBitmap bitmap;
  TImageIO io(&bitmap);
  for (const int quality : {35, 90}) {
    const std::string file = WriteAtQuality(dir, quality);
    io.LoadFromFile(file);
    ASSERT_FALSE(io.Aborting);
    EXPECT_EQ(io.Params.JPEG_EstimatedQuality, quality);
    io.ParamsFromFile(file);
    EXPECT_EQ(io.Params.JPEG_EstimatedQuality, quality);
  }
  const std::string png = dir.File("p.png");
  io.SaveToFile(png);
  io.LoadFromFile(png);
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(io.Params.JPEG_EstimatedQuality, 100);
}

// A file made of the given segments between start and end of image.
std::string JpegWith(const std::string& segments) {
  return "\xFF\xD8" + segments + "\xFF\xD9";
}
std::string Segment(char code, const std::string& payload) {
  const std::size_t length = payload.size() + 2;
  std::string bytes = {'\xFF', code, char(length >> 8), char(length)};
  return bytes.append(payload);
}
// A table of 64 equal values, 8-bit or 16-bit.
std::string Table(int number, int value, bool wide = false) {
  std::string table(1, char((wide ? 0x10 : 0) | number));
  for (int i = 0; i < 64; ++i)
    table += wide ? std::string{char(value >> 8), char(value)} : std::string(1, char(value));
  return table;
}

TEST(JpegQuality, TablesAndSegmentsThatCount) {
  struct Case {
    const char* name;
    std::string bytes;
    int quality;
  };
  const std::string fakeTable = std::string("\xFF\xDB\x00\x43", 4) + Table(0, 1);
  const Case cases[] = {
      {"no quantization segment", JpegWith(Segment('\xE0', "JFIF")), 100},
      {"only table 2", JpegWith(Segment('\xDB', Table(2, 50))), 100},
      {"all ones", JpegWith(Segment('\xDB', Table(0, 1))), 100},
      {"coarse table", JpegWith(Segment('\xDB', Table(0, 255))), 7},
      {"first segment only",
       JpegWith(Segment('\xDB', Table(0, 255)).append(Segment('\xDB', Table(1, 1)))), 7},
      {"16-bit values", JpegWith(Segment('\xDB', Table(0, 1, true).append(Table(1, 1, true)))),
       100},
      {"skips other segments and fill bytes",
       JpegWith(
           Segment('\xE1', fakeTable).append("\xFF\xFF").append(Segment('\xDB', Table(0, 255)))),
       7},
      {"cut table", JpegWith(Segment('\xDB', Table(0, 1).substr(0, 30))), 100},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string file = dir.File("t.jpg");
    WriteFile(file, c.bytes);
    EXPECT_EQ(EstimateJpegQuality(file), c.quality) << c.name;
  }
  EXPECT_EQ(EstimateJpegQuality(dir.File("missing.jpg")), 100);
}

}  // namespace
}  // namespace scalvo::test
