// Every GIF of the shared corpus (frame 0) against the reference pixels of independent
// decoders.
#include <gtest/gtest.h>

#include <set>

#include "codeccheck.h"
#include "engine/io/imageio.h"
#include "support/testsupport.h"

namespace scalvo::test {
namespace {

// A file's only frame is the picture at its own size; the references show the whole
// logical screen around it.
const std::set<std::string> kFrameOnly = {"gif/pillow/first_frame_transparency.gif"};

RgbaPicture Crop(const RgbaPicture& p, int left, int top, int width, int height) {
  RgbaPicture crop{width, height, p.hasAlpha, {}};
  for (int y = top; y < top + height && y < p.height; ++y)
    crop.rgba.insert(crop.rgba.end(), p.rgba.begin() + (std::ptrdiff_t(y) * p.width + left) * 4,
                     p.rgba.begin() + (std::ptrdiff_t(y) * p.width + left + width) * 4);
  return crop;
}

TEST(GifCorpus, ReadableFilesDecodeToTheReferencePixels) {
  const int compared = ExpectReferencePixels(
      "gif/", [](const ManifestRow& row, bool, const TImageIO& io, Expectation& expected) {
        if (!kFrameOnly.count(row.file)) return;
        EXPECT_LT(io.Params.Width, expected.picture.width);
        expected.picture = Crop(expected.picture, io.Params.GIF_XPos, io.Params.GIF_YPos,
                                io.Params.Width, io.Params.Height);
      });
  EXPECT_GT(compared, 40);
}

// The tools disagree on a first frame beyond the logical screen; the canvas reaches the
// frame's far edge, as Pillow's does, and is transparent where the frame is not.
TEST(GifCorpus, FirstFrameBeyondTheScreenWidensTheCanvas) {
  TImBitmap bitmap;
  TImageIO io(&bitmap);
  io.LoadFromFile(CorpusFile("gif/gifsuite/animated_transparent_loop_frames_out_of_bounds.gif"));
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(bitmap.Width(), 300);
  EXPECT_EQ(bitmap.Height(), 100);
  EXPECT_EQ(io.Params.GIF_XPos, 0);
  EXPECT_EQ(io.Params.GIF_ImageCount, 4);
  const RgbaPicture seen = ToRgba(bitmap);
  EXPECT_EQ(seen.At(199, 50, 3), 0);
  const RgbaPicture pillow = ReadWithTool(
      "pillow", CorpusFile("gif/gifsuite/animated_transparent_loop_frames_out_of_bounds.gif"));
  EXPECT_EQ(Difference(seen, pillow, 0), "");
}

TEST(GifCorpus, UnreadableFilesSetAborting) {
  ExpectUnreadableFilesAbort("gif/");
}

}  // namespace
}  // namespace scalvo::test
