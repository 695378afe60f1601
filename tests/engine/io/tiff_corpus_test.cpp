// Every TIFF of the shared corpus against the reference pixels of independent decoders.
#include <gtest/gtest.h>

#include <set>

#include "codeccheck.h"
#include "support/testsupport.h"

namespace scalvo::test {
namespace {

// Files the reader refuses (none at present).
const std::set<std::string> kRefused = {};
// Marked damaged by the manifest, yet a whole 1 x 1 picture that libtiff and Pillow read.
const std::set<std::string> kReadDespiteManifest = {"tiff/imagers/tiff/cmyk_u8_trunc_case.tif"};

TEST(TiffCorpus, ReadableFilesDecodeToTheReferencePixels) {
  const int compared = ExpectReferencePixels(
      "tiff/",
      [](const ManifestRow& row, bool, const TImageIO&, Expectation& expected) {
        // JPEG strips: another IDCT and upsampling may differ by a few levels. 16 bits: the
        // references round where we take the high byte; CMYK and YCbCr conversions round
        // differently. CIELab is checked on average below.
        // Old-style JPEG: the reference replicated chroma where libjpeg interpolates it
        // (mean differences 1.0 and 1.5 levels, up to 34 at chroma edges).
        if (row.compression.starts_with("OJPEG"))
          expected.tolerance = 40;
        else if (row.compression.find("JPEG") != std::string::npos)
          expected.tolerance = 8;
        else if (row.mode == "CIELab")
          expected.tolerance = 255;
        else if (row.bits == "16" || row.bits == "12" || row.mode == "CMYK" || row.mode == "YCbCr")
          expected.tolerance = 1;
      },
      [](const ManifestRow& row) { return !kRefused.count(row.file); });
  EXPECT_GT(compared, 100);
}

// The references of CIELab files went through a colour-managed conversion from a D50
// white; ours uses D65. The manifest puts the tools' own disagreement at a mean of 3 to 14
// levels, so that is the bound.
TEST(TiffCorpus, CIELabFilesAgreeOnAverage) {
  int files = 0;
  for (const ManifestRow& row : ManifestRows("tiff/")) {
    if (row.mode != "CIELab" || row.reference.empty()) continue;
    SCOPED_TRACE(row.file);
    TImBitmap bitmap;
    TImageIO io(&bitmap);
    io.LoadFromFile(CorpusFile(row.file));
    ASSERT_FALSE(io.Aborting);
    const RgbaPicture actual = ToRgba(bitmap), expected = LoadReference(row.reference);
    ASSERT_EQ(actual.rgba.size(), expected.rgba.size());
    double sum = 0;
    for (std::size_t i = 0; i < actual.rgba.size(); ++i)
      sum += std::abs(int(actual.rgba[i]) - int(expected.rgba[i]));
    EXPECT_LE(sum / double(actual.width * actual.height * 3), 14.0);
    ++files;
  }
  EXPECT_EQ(files, 2);
}

TEST(TiffCorpus, UnreadableAndRefusedFilesSetAborting) {
  for (const ManifestRow& row : ManifestRows("tiff/")) {
    if ((row.readable && !kRefused.count(row.file)) || kReadDespiteManifest.count(row.file))
      continue;
    SCOPED_TRACE(row.file);
    TImBitmap bitmap;
    TImageIO io(&bitmap);
    io.LoadFromFile(CorpusFile(row.file));
    EXPECT_TRUE(io.Aborting);
  }
  TImBitmap bitmap;
  TImageIO io(&bitmap);
  io.LoadFromFile(CorpusFile(*kReadDespiteManifest.begin()));
  EXPECT_FALSE(io.Aborting);
  EXPECT_EQ(bitmap.Width(), 1);
}

}  // namespace
}  // namespace scalvo::test
