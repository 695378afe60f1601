// Every BMP of the shared corpus against the reference pixels of independent decoders.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>

#include "codeccheck.h"
#include "engine/io/imageio.h"
#include "support/testsupport.h"

namespace scalvo::test {
namespace {

// 1-bit files are read as black and white, whatever their palette: the first entry's
// pixels black, the others white.
const std::set<std::string> kBlackAndWhite = {
    "bmp/bmpsuite/g/pal1bg.bmp",  // palette of two colours
    "bmp/bmpsuite/q/pal1p1.bmp",  // palette of one colour
};
// 16-bit channels are shifted into 8 bits, not scaled: bits of red, green, blue.
const std::map<std::string, std::array<int, 3>> kShifted16 = {
    {"bmp/bmpsuite/g/rgb16.bmp", {5, 5, 5}},
    {"bmp/bmpsuite/g/rgb16-565.bmp", {5, 6, 5}},
    {"bmp/bmpsuite/g/rgb16-565pal.bmp", {5, 6, 5}},
};
// The reference scales full-scale 11-bit red to 254, ours to 255.
const std::set<std::string> kOffByOne = {"bmp/bmpsuite/q/rgb32-111110.bmp"};

// The reference as our rules for the file read it.
RgbaPicture ByOurRule(RgbaPicture expected, const std::string& file, const TFileParams& params) {
  for (std::size_t i = 0; i < expected.rgba.size(); i += 4) {
    std::uint8_t* p = &expected.rgba[i];
    if (kBlackAndWhite.count(file)) {
      const TRGB first = params.ColorMap.at(0);
      const std::uint8_t v = p[0] == first.r && p[1] == first.g && p[2] == first.b ? 0 : 255;
      p[0] = p[1] = p[2] = v;
    } else if (kShifted16.count(file)) {
      for (int c = 0; c < 3; ++c) {
        const int bits = kShifted16.at(file)[c], max = (1 << bits) - 1;
        p[c] = std::uint8_t(((p[c] * max + 127) / 255) << (8 - bits));
      }
    }
  }
  return expected;
}

TEST(BmpCorpus, ReadableFilesDecodeToTheReferencePixels) {
  const int compared = ExpectReferencePixels(
      "bmp/", [](const ManifestRow& row, bool, const TImageIO& io, Expectation& expected) {
        expected.picture = ByOurRule(expected.picture, row.file, io.Params);
        expected.tolerance = kOffByOne.count(row.file) ? 1 : 0;
        expected.alpha = false;  // the fourth byte is alpha only when asked, below
      });
  EXPECT_GT(compared, 50);
}

TEST(BmpCorpus, UnreadableFilesSetAborting) {
  // Damage that leaves every pixel in place: see bmp_reader_test.
  ExpectUnreadableFilesAbort("bmp/", {"bmp/bmpsuite/b/badrle.bmp", "bmp/bmpsuite/b/badbitssize.bmp",
                                      "bmp/bmpsuite/b/baddens1.bmp", "bmp/bmpsuite/b/baddens2.bmp",
                                      "bmp/bmpsuite/b/rletopdown.bmp"});
}

TEST(BmpCorpus, FourthByteIsAlphaOnlyWhenAskedAndMeaningful) {
  struct Case {
    const char* file;
    bool handle, alpha;
  };
  const Case cases[] = {
      {"bmp/bmpsuite/q/rgba32.bmp", true, true},
      {"bmp/bmpsuite/q/rgba32.bmp", false, false},
      {"bmp/bmpsuite/g/rgb32.bmp", true, false},  // fourth bytes all 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.handle ? " handled" : ""));
    TImBitmap bitmap;
    TImageIO io(&bitmap);
    io.Params.BMP_HandleTransparency = c.handle;
    io.LoadFromFile(CorpusFile(c.file));
    ASSERT_FALSE(io.Aborting);
    EXPECT_EQ(bitmap.HasAlphaChannel(), c.alpha);
    if (c.alpha) {
      const RgbaPicture expected = LoadReference("reference/" + std::string(c.file) + ".png");
      EXPECT_EQ(Difference(ToRgba(bitmap), expected, 0), "");
    }
  }
}

}  // namespace
}  // namespace scalvo::test
