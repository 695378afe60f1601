/*
 * Tests two output stages on a StageJob. ApplyOutputParams turns quality, format and colour
 * settings into the file parameters of workpic. ApplyColorDepth reduces workpic's bitmap and
 * records the stored depth. Most cases build a fresh job; the flags test applies twice to the same
 * parameters to show which fields are rewritten and which are kept.
 */
#include <gtest/gtest.h>

#include <set>

#include "job/stages/stages.h"
#include "stagejob.h"
#include "support/fakehost.h"

namespace scalvo {
namespace {

TEST(OutputParams, QualityReachesEveryFormat) {
  struct Case {
    int setting, sourceQuality;
    int jpeg, png, tiffJpeg;
    double rate;
  };
  // PNG level is setting/10 rounded half to even and capped at 9: 75 gives 8, 25 gives 2, 95 gives
  // 9. The JPEG 2000 rate is setting/100. JPEG quality follows the setting, except that 100 on a
  // ".jpg" source takes the source's estimate.
  const Case cases[] = {
      {75, 100, 75, 8, 75, 0.75}, {100, 60, 60, 9, 100, 1.0}, {100, 100, 100, 9, 100, 1.0},
      {95, 60, 95, 9, 95, 0.95},  {35, 60, 35, 4, 35, 0.35},  {25, 60, 25, 2, 25, 0.25},
      {5, 60, 5, 0, 5, 0.05},     {0, 60, 0, 0, 0, 0.0},
  };
  for (const Case& c : cases) {
    test::FakeHost host;
    test::StageJob job(host);
    job.settings.Set("jpgquality", std::to_string(c.setting));
    job.file.Col_Filename = "source.jpg";
    // The estimate takes part only when the setting is 100, as the second and third cases show.
    job.workpic.Params().JPEG_EstimatedQuality = c.sourceQuality;
    ApplyOutputParams(job.ctx);
    const TFileParams& p = job.workpic.Params();
    EXPECT_EQ(p.JPEG_Quality, c.jpeg) << c.setting;
    // Halves go to even, and the level never passes what zlib accepts.
    EXPECT_EQ(p.PNG_Compression, c.png) << c.setting;
    EXPECT_EQ(p.TIFF_JPEGQuality, c.tiffJpeg) << c.setting;
    EXPECT_DOUBLE_EQ(p.J2000_Rate, c.rate) << c.setting;
  }
  // The source's own quality counts only for a JPEG source, known by its name.
  test::FakeHost host;
  test::StageJob job(host);
  job.settings.Set("jpgquality", "100");
  job.workpic.Params().JPEG_EstimatedQuality = 60;
  job.file.Col_Filename = "source.png";
  ApplyOutputParams(job.ctx);
  EXPECT_EQ(job.workpic.Params().JPEG_Quality, 100);
}

TEST(OutputParams, FlagsColourSpaceAndBackground) {
  test::FakeHost host;
  test::StageJob job(host);
  TFileParams& p = job.workpic.Params();
  // A CMYK colour space from the loaded file survives the "RGB" setting, as the check below shows.
  p.JPEG_ColorSpace = ioJPEG_CMYK;  // as loaded
  job.settings.Set("ColorSpace", "RGB");
  job.settings.Set("tiffcompression", "G4");
  job.settings.Set("jpegsmoothing", "7");
  job.settings.SetChecked("jpegprogressive", false);
  job.settings.SetChecked("backgroundcoloruse", true);
  ApplyOutputParams(job.ctx);
  EXPECT_EQ(p.JPEG_ColorSpace, ioJPEG_CMYK);
  EXPECT_EQ(p.TIFF_Compression, ioTIFF_G4FAX);
  EXPECT_EQ(p.JPEG_Smooth, 7);
  EXPECT_FALSE(p.JPEG_Progressive);
  EXPECT_TRUE(p.JPEG_OptimalHuffman);
  EXPECT_TRUE(p.PNG_Interlaced);
  EXPECT_EQ(p.BMP_Compression, ioBMP_RLE);
  EXPECT_TRUE(p.GIF_FlagTranspColor);
  // The default background "#FFCCBB" becomes both the GIF transparent colour and the PNG
  // background.
  EXPECT_EQ(p.GIF_TranspColor, MakeColor(255, 204, 187));
  EXPECT_EQ(p.PNG_Background, MakeColor(255, 204, 187));

  // Turning the background off clears only the GIF flag. Grayscale then replaces the kept CMYK
  // with grey for JPEG and JPEG 2000.
  job.settings.SetChecked("backgroundcoloruse", false);
  job.settings.SetChecked("grayscale", true);
  ApplyOutputParams(job.ctx);
  EXPECT_FALSE(p.GIF_FlagTranspColor);
  EXPECT_EQ(p.PNG_Background, MakeColor(255, 204, 187));  // left as it was
  EXPECT_EQ(p.JPEG_ColorSpace, ioJPEG_GRAYLEV);
  EXPECT_EQ(p.J2000_ColorSpace, ioJ2000_GRAYLEV);
}

}  // namespace
}  // namespace scalvo

namespace scalvo {
namespace {

// A picture of many colours: every pixel differs.
void FillGradient(TImBitmap& picture) {
  // Red is x*4 and green y*4, both below 256 for x and y under 64, so all 4096 pixels differ.
  picture.Allocate(64, 64, im24RGB);
  for (int y = 0; y < 64; ++y) {
    std::uint8_t* row = picture.ScanLine(y);
    for (int x = 0; x < 64; ++x) {
      row[x * 3] = std::uint8_t(x * 4);
      row[x * 3 + 1] = std::uint8_t(y * 4);
      row[x * 3 + 2] = std::uint8_t((x + y) * 2);
    }
  }
}

// Reads three bytes per pixel, so it is called only for im24RGB results.
int CountColours(const TImBitmap& picture) {
  std::set<std::uint32_t> colours;
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* row = picture.ScanLine(y);
    for (int x = 0; x < picture.Width(); ++x)
      colours.insert(row[x * 3] | row[x * 3 + 1] << 8 | row[x * 3 + 2] << 16);
  }
  return static_cast<int>(colours.size());
}

TEST(ColorDepth, ReducesThePictureAndRecordsTheStoredDepth) {
  struct Case {
    const char* entry;
    TImPixelFormat format;
    int samples, bits, maxColours;
  };
  // Only "1 Bit" changes the format. Four and eight bits stay 24-bit with at most 16 or 256
  // colours, recorded as one sample.
  const Case cases[] = {
      {"1 Bit", im1g, 1, 1, 2},
      {"4 Bits", im24RGB, 1, 4, 16},
      {"8 Bits", im24RGB, 1, 8, 256},
      {"24 Bits", im24RGB, 3, 8, 64 * 64},
  };
  for (const Case& c : cases) {
    test::FakeHost host;
    test::StageJob job(host);
    FillGradient(job.workpic.Bitmap());
    job.settings.Set("colordepth", c.entry);
    ApplyColorDepth(job.ctx);
    const TImBitmap& picture = job.workpic.Bitmap();
    EXPECT_EQ(picture.PixelFormat(), c.format) << c.entry;
    EXPECT_EQ(job.workpic.Params().SamplesPerPixel, c.samples) << c.entry;
    EXPECT_EQ(job.workpic.Params().BitsPerSample, c.bits) << c.entry;
    if (c.format == im24RGB) {
      EXPECT_LE(CountColours(picture), c.maxColours) << c.entry;
    }
  }
}

TEST(ColorDepth, TwentyFourBitsTurnsBlackAndWhiteBackIntoColour) {
  test::FakeHost host;
  test::StageJob job(host);
  // No colordepth is set, so the option's default entry applies. The 1-bit picture filled with 1
  // must come back as white 24-bit.
  job.workpic.Bitmap().Allocate(9, 2, im1g);
  job.workpic.Bitmap().Fill(1);
  ApplyColorDepth(job.ctx);
  EXPECT_EQ(job.workpic.Bitmap().PixelFormat(), im24RGB);
  // Byte 8 * 3 is the first channel of the last pixel in row 1.
  EXPECT_EQ(job.workpic.Bitmap().ScanLine(1)[8 * 3], 255);
}

}  // namespace
}  // namespace scalvo
