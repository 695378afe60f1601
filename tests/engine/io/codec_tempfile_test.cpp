// Codecs on pictures whose rows live in a temporary file, where a row address holds only
// until the next row is fetched.
#include <gtest/gtest.h>

#include "codeccheck.h"
#include "engine/io/formattable.h"
#include "engine/io/imageio.h"

namespace scalvo::test {
namespace {

class TemporaryFileRows : public ::testing::Test {
 protected:
  void SetUp() override { TImBitmap::SetDefaultMinFileSize(1); }
  void TearDown() override { TImBitmap::SetDefaultMinFileSize(-1); }
};

TEST_F(TemporaryFileRows, RoundTripsKeepEveryPixel) {
  struct Case {
    int fileType, samplesPerPixel, bitsPerSample;
    bool interlaced, alpha;
  };
  const Case cases[] = {
      {ioPNG, 3, 8, true, true},   {ioPNG, 3, 8, false, false}, {ioPNG, 1, 1, true, false},
      {ioBMP, 1, 8, false, false}, {ioBMP, 3, 8, false, true},  {ioGIF, 1, 8, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fileType) + (c.interlaced ? " interlaced" : ""));
    TImBitmap bitmap(33, 17, c.bitsPerSample == 1 ? im1g : im24RGB);
    ASSERT_EQ(bitmap.Location(), imFile);
    FillCoordinatePattern(bitmap);
    if (c.fileType != ioPNG && c.bitsPerSample == 8 && c.samplesPerPixel == 1)
      for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 33; ++x)
          reinterpret_cast<TRGB*>(bitmap.ScanLine(y))[x] = {std::uint8_t(x / 5 * 30), 0, 9};
    if (c.alpha) {
      TImBitmap& alpha = bitmap.AlphaChannel();
      for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 33; ++x) alpha.ScanLine(y)[x] = (x * y) % 3 ? 255 : 0;
      alpha.SetFull(false);
    }
    TImageIO io(&bitmap);
    io.Params.SamplesPerPixel = c.samplesPerPixel;
    io.Params.BitsPerSample = c.bitsPerSample;
    io.Params.PNG_Interlaced = io.Params.GIF_Interlaced = c.interlaced;
    io.Params.BMP_Compression = ioBMP_RLE;
    io.Params.BMP_HandleTransparency = c.alpha;
    TMemoryStream stream;
    io.SaveToStream(stream, c.fileType);
    ASSERT_FALSE(io.Aborting);
    TImBitmap back;
    TImageIO reader(&back);
    reader.Params.BMP_HandleTransparency = c.alpha;
    TMemoryStream in(stream.Bytes().data(), stream.Bytes().size());
    reader.LoadFromStream(in, c.fileType);
    ASSERT_FALSE(reader.Aborting);
    EXPECT_EQ(Difference(ToRgba(back), ToRgba(bitmap), 0, c.alpha), "");
  }
}

}  // namespace
}  // namespace scalvo::test
