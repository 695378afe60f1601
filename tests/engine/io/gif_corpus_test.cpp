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
  int compared = 0;
  for (const bool native : {false, true}) {
    for (const ManifestRow& row : ManifestRows("gif/")) {
      if (!row.readable || row.reference.empty()) continue;
      SCOPED_TRACE(row.file + (native ? " (native)" : ""));
      TImBitmap bitmap;
      TImageIO io(&bitmap);
      io.Params.IsNativePixelFormat = native;
      io.LoadFromFile(CorpusFile(row.file));
      EXPECT_FALSE(io.Aborting);
      RgbaPicture expected = LoadReference(row.reference);
      ASSERT_GT(expected.width, 0);
      if (kFrameOnly.count(row.file)) {
        ASSERT_LT(bitmap.Width(), expected.width);
        expected =
            Crop(expected, io.Params.GIF_XPos, io.Params.GIF_YPos, bitmap.Width(), bitmap.Height());
      }
      EXPECT_EQ(Difference(ToRgba(bitmap), expected, 0), "");
      ++compared;
    }
  }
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
  for (const ManifestRow& row : ManifestRows("gif/")) {
    if (row.readable) continue;
    SCOPED_TRACE(row.file);
    TImBitmap bitmap;
    TImageIO io(&bitmap);
    io.LoadFromFile(CorpusFile(row.file));
    EXPECT_TRUE(io.Aborting);
  }
}

}  // namespace
}  // namespace scalvo::test
