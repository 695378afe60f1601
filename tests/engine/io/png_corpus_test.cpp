// Every PNG of the shared corpus against the reference pixels of independent decoders.
#include <gtest/gtest.h>

#include <set>

#include "codeccheck.h"

namespace scalvo::test {
namespace {

// 1-bit palette files are decoded as their two colours; a tRNS chunk is not applied.
const std::set<std::string> kTransparencyNotRead = {"png/pillow/tRNS_null_1x1.png"};

TEST(PngCorpus, ReadableFilesDecodeToTheReferencePixels) {
  const int compared = ExpectReferencePixels(
      "png/", [](const ManifestRow& row, bool native, const TImageIO&, Expectation& expected) {
        // 16-bit samples: the references round where we take the high byte.
        expected.tolerance = row.bits == "16" ? 1 : 0;
        // Grey files kept in their own layout carry no tRNS transparency.
        expected.alpha = !kTransparencyNotRead.count(row.file) && !(native && row.mode == "gray");
      });
  EXPECT_GT(compared, 300);
}

TEST(PngCorpus, UnreadableFilesSetAborting) {
  // Its damage is in an ancillary chunk (the colour profile): see png_ancillary_test.
  ExpectUnreadableFilesAbort("png/", {"png/pillow/unknown_compression_method.png"});
}

}  // namespace
}  // namespace scalvo::test
