// "Fast JPEG Shrink": the decode scale chosen for a target, and the library's size for it.
#include <gtest/gtest.h>

#include "engine/image/imbitmap.h"
#include "engine/io/imageio.h"
#include "job/fastjpegshrink.h"
#include "support/testsupport.h"

namespace scalvo::test {
namespace {

TEST(FastJpegShrink, TheFewestEighthsThatCoverTwiceTheTarget) {
  struct Case {
    int width, height;
    TImSize target;
    int eighths;
  };
  // clang-format off
  const Case cases[] = {
      {6000, 4000, {1600, 1067}, 5},  // 3750 x 2500
      {4000, 6000, {800, 1200},  4},  // 2000 x 3000 exactly twice
      {600,  450,  {160, 120},   5},  // 4/8 gives 300, short of 320
      {9,    9,    {1, 1},       1},  // the library rounds up: 2 x 2
      {600,  450,  {300, 10},    8},  // one side too big: decoded whole
      {600,  450,  {200, 200},   8},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(CoveringEighths(c.width, c.height, c.target), c.eighths)
        << c.width << " x " << c.height << " to " << c.target.width << " x " << c.target.height;
}

// The size the fast path plans with must be the size the library decodes to.
TEST(FastJpegShrink, TheReaderDecodesAtTheEighthsAsked) {
  for (int eighths : {1, 3, 5, 7}) {
    TImBitmap picture;
    TImageIO io(&picture);
    io.Params.JPEG_ScaleEighths = eighths;
    io.LoadFromFile(CorpusFile("exif/exifsamples/jpg/orientation/landscape_1.jpg"), -1);
    ASSERT_FALSE(io.Aborting) << eighths;
    EXPECT_EQ(picture.Width(), (600 * eighths + 7) / 8) << eighths;
    EXPECT_EQ(picture.Height(), (450 * eighths + 7) / 8) << eighths;
    EXPECT_EQ(io.Params.OriginalWidth, 600);
  }
}

}  // namespace
}  // namespace scalvo::test
