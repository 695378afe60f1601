// "Fast JPEG Shrink": the decode scale chosen for a target, and the library's size for it.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/image/imbitmap.h"
#include "engine/io/formattable.h"
#include "engine/io/imageio.h"
#include "engine/io/rowfedload.h"
#include "engine/proc/imageproc.h"
#include "engine/proc/rotation.h"
#include "job/fastjpegshrink.h"
#include "support/testsupport.h"

namespace scalvo::test {
namespace {

TEST(FastJpegShrink, TheFewestEighthsThatCoverTwiceTheTarget) {
  struct Case {
    int width, height;
    TImSize target;
    int eighths;
  };
  // clang-format off
  const Case cases[] = {
      {6000, 4000, {1600, 1067}, 5},  // 3750 x 2500
      {4000, 6000, {800, 1200},  4},  // 2000 x 3000 exactly twice
      {600,  450,  {160, 120},   5},  // 4/8 gives 300, short of 320
      {9,    9,    {1, 1},       1},  // the library rounds up: 2 x 2
      {600,  450,  {300, 10},    8},  // one side too big: decoded whole
      {600,  450,  {200, 200},   8},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(CoveringEighths(c.width, c.height, c.target), c.eighths)
        << c.width << " x " << c.height << " to " << c.target.width << " x " << c.target.height;
}

// The size the fast path plans with must be the size the library decodes to.
TEST(FastJpegShrink, TheReaderDecodesAtTheEighthsAsked) {
  for (int eighths : {1, 3, 5, 7}) {
    TImBitmap picture;
    TImageIO io(&picture);
    io.Params.JPEG_ScaleEighths = eighths;
    io.LoadFromFile(CorpusFile("exif/exifsamples/jpg/orientation/landscape_1.jpg"), -1);
    ASSERT_FALSE(io.Aborting) << eighths;
    EXPECT_EQ(picture.Width(), (600 * eighths + 7) / 8) << eighths;
    EXPECT_EQ(picture.Height(), (450 * eighths + 7) / 8) << eighths;
    EXPECT_EQ(io.Params.OriginalWidth, 600);
  }
}

// Resampling the rows as they are decoded must give the very picture of a whole decode
// followed by Resample: strips that end short, grey, CMYK and progressive files,
// enlargements, and reduced decodes.
TEST(FastJpegShrink, ResamplingWhileDecodingGivesThePictureOfALoadAndAResample) {
  struct Case {
    const char* file;
    TImSize target;
    TResampleFilter filter;
    int eighths;
  };
  // clang-format off
  const Case cases[] = {
      {"exif/exifsamples/jpg/orientation/landscape_1.jpg", {160, 120}, rfLanczos3, 0},  // 450 rows: 28 strips and 2
      {"exif/exifsamples/jpg/orientation/landscape_1.jpg", {97, 301},  rfMitchell, 0},
      {"exif/exifsamples/jpg/orientation/landscape_1.jpg", {100, 75},  rfLanczos3, 3},
      {"jpeg/pillow/hopper_gray.jpg",                       {50, 77},   rfTriangle, 0},
      {"jpeg/jpegdec/mozilla/jpg-cmyk-2.jpg",               {90, 90},   rfBell,     0},
      {"jpeg/pillow/icc_profile_big.jpg",                   {850, 500}, rfLanczos3, 0},  // progressive, enlarged
      {"jpeg/jpegdec/non-interleaved-mcu.jpg",              {31, 7},    rfHermite,  0},
      // PNG rows that decode to 24 bits: colour, grey, palette, 16-bit, filtered.
      {"png/pngsuite/basn2c08.png",                         {13, 21},   rfLanczos3, 0},
      {"png/pngsuite/basn0g04.png",                         {20, 9},    rfMitchell, 0},
      {"png/pngsuite/basn3p04.png",                         {64, 50},   rfLanczos3, 0},
      {"png/pngsuite/basn2c16.png",                         {16, 16},   rfTriangle, 0},
      {"png/pngsuite/f04n2c08.png",                         {7, 30},    rfLanczos3, 0},
      // With alpha: colour, grey, palette with transparency.
      {"png/pngsuite/basn6a08.png",                         {20, 11},   rfLanczos3, 0},
      {"png/pngsuite/basn4a08.png",                         {40, 64},   rfMitchell, 0},
      {"png/pngsuite/tbbn3p08.png",                         {9, 9},     rfLanczos3, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::string file = CorpusFile(c.file);
    TImBitmap whole;
    TImageIO io(&whole);
    io.Params.JPEG_ScaleEighths = c.eighths;
    io.LoadFromFile(file, -1);
    ASSERT_FALSE(io.Aborting) << c.file;
    const TImSize decoded{whole.Width(), whole.Height()};
    TImageProc(&whole).Resample(c.target.width, c.target.height, c.filter, false);

    TImBitmap streamed;
    TImageIO streamer(&streamed);
    streamer.Params.JPEG_ScaleEighths = c.eighths;
    const int type = file.ends_with(".png") ? ioPNG : ioJPEG;
    ASSERT_TRUE(LoadResampled(streamer, file, type, decoded, c.target, c.filter)) << c.file;
    ASSERT_FALSE(streamer.Aborting) << c.file;
    ASSERT_EQ(streamed.Width(), c.target.width) << c.file;
    ASSERT_EQ(streamed.Height(), c.target.height) << c.file;
    ASSERT_EQ(streamed.PixelFormat(), whole.PixelFormat()) << c.file;
    for (int y = 0; y < c.target.height; ++y)
      ASSERT_EQ(
          std::memcmp(streamed.ScanLine(y), whole.ScanLine(y), std::size_t(c.target.width) * 3), 0)
          << c.file << " row " << y;
    const TImBitmap* alpha = whole.AlphaChannelOpt();
    ASSERT_EQ(streamed.AlphaChannelOpt() != nullptr, alpha != nullptr) << c.file;
    if (alpha) {
      const TImBitmap& streamedAlpha = *streamed.AlphaChannelOpt();
      EXPECT_EQ(streamedAlpha.Full(), alpha->Full()) << c.file;
      for (int y = 0; y < c.target.height; ++y)
        ASSERT_EQ(
            std::memcmp(streamedAlpha.ScanLine(y), alpha->ScanLine(y), std::size_t(c.target.width)),
            0)
            << c.file << " alpha row " << y;
    }
    EXPECT_EQ(streamer.Params.OriginalWidth, io.Params.OriginalWidth) << c.file;
    EXPECT_EQ(streamer.Params.DpiX, io.Params.DpiX) << c.file;
  }
}

// A file that does not decode to the size planned, or to the target itself, is left to
// the usual load.
TEST(FastJpegShrink, ResamplingWhileDecodingStepsBackFromAnUnplannedSize) {
  const std::string file = CorpusFile("jpeg/pillow/hopper.jpg");  // 128 x 128
  TImBitmap picture;
  TImageIO io(&picture);
  EXPECT_FALSE(LoadResampled(io, file, ioJPEG, {128, 100}, {64, 64}, rfLanczos3));
  EXPECT_FALSE(LoadResampled(io, file, ioJPEG, {128, 128}, {128, 128}, rfLanczos3));
  EXPECT_TRUE(picture.IsEmpty());
  // PNG rows in interlaced passes, or of a bilevel picture, need the whole picture.
  for (const char* png :
       {"png/pngsuite/basi2c08.png", "png/pngsuite/basi6a08.png", "png/pngsuite/basn0g01.png"})
    EXPECT_FALSE(LoadResampled(io, CorpusFile(png), ioPNG, {32, 32}, {16, 16}, rfLanczos3)) << png;
  EXPECT_TRUE(picture.IsEmpty());
  EXPECT_TRUE(LoadResampled(io, file, ioJPEG, {128, 128}, {64, 64}, rfLanczos3));
  EXPECT_FALSE(io.Aborting);
  EXPECT_EQ(picture.Width(), 64);
}

// A turned row's picture is turned while it decodes: the same pixels as a load and a turn,
// without the second full-size picture.
TEST(RowFedLoad, TurningWhileDecodingGivesThePictureOfALoadAndATurn) {
  const char* files[] = {"exif/exifsamples/jpg/orientation/landscape_1.jpg",
                         "jpeg/pillow/hopper_gray.jpg", "jpeg/jpegdec/mozilla/jpg-cmyk-2.jpg",
                         "png/pngsuite/basn2c08.png", "png/pngsuite/basn3p04.png"};
  for (const char* name : files) {
    const std::string file = CorpusFile(name);
    const int type = file.ends_with(".png") ? ioPNG : ioJPEG;
    TImBitmap whole;
    TImageIO io(&whole);
    io.LoadFromFile(file, -1);
    ASSERT_FALSE(io.Aborting) << name;
    for (int quarters : {1, -1, 2}) {
      TImBitmap expected;
      QuarterTurn(whole, expected, quarters);
      TImBitmap turned;
      TImageIO turner(&turned);
      ASSERT_TRUE(LoadTurned(turner, file, type, quarters)) << name;
      ASSERT_FALSE(turner.Aborting) << name;
      ASSERT_EQ(turned.Width(), expected.Width()) << name;
      ASSERT_EQ(turned.Height(), expected.Height()) << name;
      for (int y = 0; y < expected.Height(); ++y)
        ASSERT_EQ(std::memcmp(turned.ScanLine(y), expected.ScanLine(y),
                              std::size_t(expected.Width()) * 3),
                  0)
            << name << " quarters " << quarters << " row " << y;
      EXPECT_EQ(turner.Params.OriginalWidth, io.Params.OriginalWidth) << name;
    }
  }
  // Alpha, interlacing and a failed read: the usual load, or a failure as that load's.
  TImBitmap picture;
  TImageIO io(&picture);
  EXPECT_FALSE(LoadTurned(io, CorpusFile("png/pngsuite/basn6a08.png"), ioPNG, 1));
  EXPECT_FALSE(LoadTurned(io, CorpusFile("png/pngsuite/basi2c08.png"), ioPNG, 1));
  TempDir dir;
  const std::string cut = dir.File("cut.jpg");
  WriteFile(cut, ReadFile(CorpusFile("jpeg/pillow/hopper.jpg")).substr(0, 1500));
  EXPECT_TRUE(LoadTurned(io, cut, ioJPEG, -1));
  EXPECT_TRUE(io.Aborting);
}

}  // namespace
}  // namespace scalvo::test
