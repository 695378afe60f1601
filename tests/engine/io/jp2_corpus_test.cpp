// Every JPEG 2000 file of the shared corpus against the reference pixels of independent
// decoders, and the header-only reading of the same files.
#include <gtest/gtest.h>

#include <set>

#include "codeccheck.h"
#include "engine/io/formattable.h"
#include "jp2testhelpers.h"
#include "support/testsupport.h"

namespace scalvo::test {
namespace {

// The picture brought to a larger size by repeating its pixels.
RgbaPicture Stretched(const RgbaPicture& p, int width, int height) {
  if (p.width == 0 || p.height == 0) return p;
  RgbaPicture out{width, height, p.hasAlpha, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 4; ++c)
        out.rgba.push_back(p.At(x * p.width / width, y * p.height / height, c));
  return out;
}

TEST(Jp2Corpus, ReadableFilesDecodeToTheReferencePixels) {
  const int compared = ExpectReferencePixels(
      "jp2/", [](const ManifestRow& row, bool, const TImageIO& io, Expectation& expected) {
        // Samples of more or fewer than 8 bits: the references round where we take the top
        // bits.
        expected.tolerance = row.bits == "8" ? 0 : 1;
        // Two files subsample their first component beyond recognition, and the reference
        // has the size of that component instead of the picture's. The library's own
        // decoder, told to bring the components to the picture's size, is the judge there.
        if (expected.picture.width != io.Params.Width) {
          expected.picture = DecodeWithOpj(CorpusFile(row.file));
          ASSERT_EQ(expected.picture.width, io.Params.Width);
        }
      });
  EXPECT_GE(compared, 24);
}

TEST(Jp2Corpus, UnreadableFilesSetAbortingOrDecodeAsImageMagickDoes) {
  // Damaged where we do not look (a resolution box), or subsampled oddly but consistently:
  // these decode, and must decode as ImageMagick does (which rounds 16-bit samples and
  // gives a subsampled component at its own size).
  const std::set<std::string> survived = {
      "jp2/pillow/crash-d2c93af851d3ab9a19e34503626368b2ecde9c03.j2k",
      "jp2/pillow/invalid_header_length.jp2"};
  int aborted = 0;
  for (const ManifestRow& row : ManifestRows("jp2/")) {
    if (row.readable) continue;
    SCOPED_TRACE(row.file);
    TImBitmap bitmap;
    TImageIO io(&bitmap);
    io.LoadFromFile(CorpusFile(row.file));
    if (survived.count(row.file)) {
      EXPECT_FALSE(io.Aborting);
      const RgbaPicture seen = ReadWithTool("magick", CorpusFile(row.file));
      EXPECT_EQ(Difference(ToRgba(bitmap), Stretched(seen, bitmap.Width(), bitmap.Height()), 1),
                "");
    } else {
      EXPECT_TRUE(io.Aborting);
      aborted += io.Aborting;
    }
  }
  EXPECT_GE(aborted, 8);
}

TEST(Jp2Corpus, HeaderOnlyReadsGiveSizeDepthAndColour) {
  struct Case {
    const char* file;
    int fileType, width, height, bits, samples;
  };
  const Case cases[] = {
      {"jp2/pillow/16bit.cropped.j2k", ioJ2K, 64, 64, 16, 1},
      {"jp2/pillow/9bit.j2k", ioJ2K, 128, 128, 9, 1},
      {"jp2/pillow/test-card-lossless.jp2", ioJP2, 640, 480, 8, 3},
      {"jp2/pillow/rgb_trns_ycbc.j2k", ioJ2K, 64, 64, 8, 3},
      {"jp2/pillow/00r0_gray_l.jp2", ioJP2, 76, 13, 8, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TImBitmap bitmap;
    TImageIO io(&bitmap);
    io.ParamsFromFile(CorpusFile(c.file));
    EXPECT_EQ(io.Params.FileType, c.fileType);
    EXPECT_EQ(io.Params.Width, c.width);
    EXPECT_EQ(io.Params.Height, c.height);
    EXPECT_EQ(io.Params.OriginalWidth, c.width);
    EXPECT_EQ(io.Params.BitsPerSample, c.bits);
    EXPECT_EQ(io.Params.SamplesPerPixel, c.samples);
    EXPECT_EQ(io.Params.DpiX, 300);
    EXPECT_TRUE(bitmap.IsEmpty());
  }
}

}  // namespace
}  // namespace scalvo::test
