// Every PNG of the shared corpus against the reference pixels of independent decoders.
#include <gtest/gtest.h>

#include <map>

#include "codeccheck.h"
#include "engine/io/imageio.h"
#include "support/testsupport.h"

namespace scalvo::test {
namespace {

// Files whose reference keeps something our reader deliberately drops.
const std::map<std::string, std::string> kAlphaNotRead = {
    // 1-bit palette files are decoded as two colours; their tRNS is not applied.
    {"png/pillow/tRNS_null_1x1.png", "1-bit palette with tRNS"},
};

TEST(PngCorpus, ReadableFilesDecodeToTheReferencePixels) {
  int compared = 0;
  for (const bool native : {false, true}) {
    for (const ManifestRow& row : ManifestRows("png/")) {
      if (!row.readable || row.reference.empty()) continue;
      SCOPED_TRACE(row.file + (native ? " (native)" : ""));
      TImBitmap bitmap;
      TImageIO io(&bitmap);
      io.Params.IsNativePixelFormat = native;
      io.LoadFromFile(CorpusFile(row.file));
      EXPECT_FALSE(io.Aborting);
      const RgbaPicture expected = LoadReference(row.reference);
      ASSERT_GT(expected.width, 0);
      // 16-bit samples: the references round where we take the high byte.
      const int tolerance = row.bits == "16" ? 1 : 0;
      // Grey files kept in their own layout carry no tRNS transparency.
      const bool alpha = !kAlphaNotRead.count(row.file) && !(native && row.mode == "gray");
      EXPECT_EQ(Difference(ToRgba(bitmap), expected, tolerance, alpha), "");
      ++compared;
    }
  }
  EXPECT_GT(compared, 300);
}

TEST(PngCorpus, UnreadableFilesSetAborting) {
  for (const ManifestRow& row : ManifestRows("png/")) {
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
