// Old-style JPEG TIFF files whose stream length tag is missing: the stream runs to the end
// of the file, as other readers take it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "codeccheck.h"
#include "engine/io/imageio.h"
#include "support/testsupport.h"

namespace scalvo::test {
namespace {

TEST(TiffOldJpeg, StreamWithoutLengthReadsToTheEndOfTheFile) {
  const std::string path = CorpusFile("tiff/pillow/old-style-jpeg-compression.tif");
  TImBitmap bitmap;
  TImageIO io(&bitmap);
  io.LoadFromFile(path);
  ASSERT_FALSE(io.Aborting);
  const RgbaPicture ours = ToRgba(bitmap), pillow = ReadWithTool("pillow", path);
  ASSERT_EQ(ours.rgba.size(), pillow.rgba.size());
  // Chroma is upsampled differently (see the corpus test): compare on average.
  double sum = 0;
  for (std::size_t i = 0; i < ours.rgba.size(); ++i) sum += std::abs(ours.rgba[i] - pillow.rgba[i]);
  EXPECT_LT(sum / double(ours.rgba.size()), 2.0);
}

}  // namespace
}  // namespace scalvo::test
