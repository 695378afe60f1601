/*
 * Checks that ApplyOutputParams spreads "jpgquality" over the quality fields of each format, and
 * sets the fixed flags, the colour space and the background from the settings. Each check reads
 * the work picture's params.
 */
#include <gtest/gtest.h>

#include "app/batchjob.h"
#include "app/stages.h"
#include "support/fakehost.h"

namespace scalvo {
namespace {

TEST(OutputParams, QualityReachesEveryFormat) {
  struct Case {
    int setting, sourceQuality;
    int jpeg, png, tiffJpeg;
    double rate;
  };
  // In {100, 60}, JPEG quality becomes 60 because 100 keeps the source's quality, while TIFF JPEG
  // quality and the J2000 rate still follow the setting. PNG levels round 7.5 to 8, 3.5 to 4, 2.5
  // to 2 and 0.5 to 0, and 9.5 and 10 are capped at 9.
  const Case cases[] = {
      {75, 100, 75, 8, 75, 0.75}, {100, 60, 60, 9, 100, 1.0}, {100, 100, 100, 9, 100, 1.0},
      {95, 60, 95, 9, 95, 0.95},  {35, 60, 35, 4, 35, 0.35},  {25, 60, 25, 2, 25, 0.25},
      {5, 60, 5, 0, 5, 0.05},     {0, 60, 0, 0, 0, 0.0},
  };
  for (const Case& c : cases) {
    test::FakeHost host;
    BatchJob job(host);
    job.settings.Set("jpgquality", std::to_string(c.setting));
    ApplyOutputParams(job, c.sourceQuality);
    const TFileParams& p = job.workpic.Params();
    EXPECT_EQ(p.JPEG_Quality, c.jpeg) << c.setting;
    // Halves go to even, and the level never passes what zlib accepts.
    EXPECT_EQ(p.PNG_Compression, c.png) << c.setting;
    EXPECT_EQ(p.TIFF_JPEGQuality, c.tiffJpeg) << c.setting;
    EXPECT_DOUBLE_EQ(p.J2000_Rate, c.rate) << c.setting;
  }
}

TEST(OutputParams, FlagsColourSpaceAndBackground) {
  test::FakeHost host;
  BatchJob job(host);
  TFileParams& p = job.workpic.Params();
  p.JPEG_ColorSpace = ioJPEG_CMYK;  // as loaded
  job.settings.Set("ColorSpace", "RGB");
  job.settings.Set("tiffcompression", "G4");
  job.settings.Set("jpegsmoothing", "7");
  job.settings.SetChecked("jpegprogressive", false);
  job.settings.SetChecked("backgroundcoloruse", true);
  // "backgroundcolor" and "jpeghuffman" are never set here, so the test expects the values the
  // settings hold initially.
  ApplyOutputParams(job, 100);
  // "RGB" names no gray space, so the CMYK colour space from the load stays.
  EXPECT_EQ(p.JPEG_ColorSpace, ioJPEG_CMYK);
  EXPECT_EQ(p.TIFF_Compression, ioTIFF_G4FAX);
  EXPECT_EQ(p.JPEG_Smooth, 7);
  EXPECT_FALSE(p.JPEG_Progressive);
  EXPECT_TRUE(p.JPEG_OptimalHuffman);
  EXPECT_TRUE(p.PNG_Interlaced);
  EXPECT_EQ(p.BMP_Compression, ioBMP_RLE);
  EXPECT_TRUE(p.GIF_FlagTranspColor);
  EXPECT_EQ(p.GIF_TranspColor, MakeColor(255, 204, 187));
  EXPECT_EQ(p.PNG_Background, MakeColor(255, 204, 187));

  job.settings.SetChecked("backgroundcoloruse", false);
  job.settings.SetChecked("grayscale", true);
  // This call writes into the same params, so any field it leaves alone keeps the first call's
  // value.
  ApplyOutputParams(job, 100);
  EXPECT_FALSE(p.GIF_FlagTranspColor);
  EXPECT_EQ(p.PNG_Background, MakeColor(255, 204, 187));  // left as it was
  EXPECT_EQ(p.JPEG_ColorSpace, ioJPEG_GRAYLEV);
  EXPECT_EQ(p.J2000_ColorSpace, ioJ2000_GRAYLEV);
}

}  // namespace
}  // namespace scalvo
