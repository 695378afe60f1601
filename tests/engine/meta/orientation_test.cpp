#include "engine/meta/orientation.h"

#include <gtest/gtest.h>

#include "engine/image/imbitmap.h"
#include "engine/io/imageio.h"
#include "support/pillow.h"
#include "support/testsupport.h"

namespace scalvo {
namespace {

// Every pixel tells where it was stored: red = x, green = y.
void CodeCoordinates(TImBitmap& picture) {
  for (int y = 0; y < picture.Height(); ++y) {
    TRGB* row = reinterpret_cast<TRGB*>(picture.ScanLine(y));
    for (int x = 0; x < picture.Width(); ++x) row[x] = {0, std::uint8_t(y), std::uint8_t(x)};
  }
}

// Where the pixel stored at (x, y) of a width x height picture is seen, by the meaning the
// EXIF standard gives each orientation (which stored row and column are the top and left).
struct Seen {
  int x, y;
};
Seen WhereSeen(int orientation, int x, int y, int width, int height) {
  switch (orientation) {
    case 2:
      return {width - 1 - x, y};
    case 3:
      return {width - 1 - x, height - 1 - y};
    case 4:
      return {x, height - 1 - y};
    case 5:
      return {y, x};
    case 6:
      return {height - 1 - y, x};
    case 7:
      return {height - 1 - y, width - 1 - x};
    case 8:
      return {y, width - 1 - x};
    default:
      return {x, y};
  }
}

TEST(TurnUpright, EveryOrientationAsTheExifStandardDefinesIt) {
  const int width = 5, height = 3;
  for (int orientation = 0; orientation <= 9; ++orientation) {
    SCOPED_TRACE(orientation);
    TImBitmap picture(width, height, im24RGB);
    CodeCoordinates(picture);
    TurnUprightByOrientation(picture, orientation);
    const bool turned = orientation >= 5 && orientation <= 8;
    ASSERT_EQ(picture.Width(), turned ? height : width);
    ASSERT_EQ(picture.Height(), turned ? width : height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const Seen at = WhereSeen(orientation, x, y, width, height);
        const TRGB seen = reinterpret_cast<const TRGB*>(picture.ScanLine(at.y))[at.x];
        EXPECT_EQ(seen.r, x) << "stored at " << x << "," << y;
        EXPECT_EQ(seen.g, y) << "stored at " << x << "," << y;
      }
  }
}

// Pictures taller than four times their width fit into 160 x 640 instead.
TEST(ExifThumbnail, RebuiltFromThePictureAt160PixelsWide) {
  struct Case {
    int width, height, thumbWidth, thumbHeight;
  };
  for (const Case& c :
       {Case{4000, 3000, 160, 120}, Case{100, 50, 160, 80}, Case{1000, 3, 160, 1},
        Case{300, 1000, 160, 533}, Case{3000, 4000, 160, 213}, Case{100, 400, 160, 640},
        Case{100, 401, 159, 640}, Case{1, 16384, 1, 640}, Case{10, 65535, 1, 640}}) {
    TImBitmap picture(c.width, c.height, im24RGB);
    picture.Fill(MakeColor(200, 100, 50));
    TImageIO io(&picture);
    io.Params.UpdateEXIFThumbnail();
    ASSERT_FALSE(io.Params.EXIF_Bitmap.IsEmpty());
    EXPECT_EQ(io.Params.EXIF_Bitmap->Width(), c.thumbWidth);
    EXPECT_EQ(io.Params.EXIF_Bitmap->Height(), c.thumbHeight);
    const TRGB centre = reinterpret_cast<const TRGB*>(
        io.Params.EXIF_Bitmap->ScanLine(c.thumbHeight / 2))[c.thumbWidth / 2];
    EXPECT_EQ(centre, (TRGB{50, 100, 200}));
  }
  TImBitmap empty;
  TImageIO io(&empty);
  io.Params.UpdateEXIFThumbnail();
  EXPECT_TRUE(io.Params.EXIF_Bitmap.IsEmpty());
}

// The picture as a binary PPM file, which independent tools read.
void WritePpm(const TImBitmap& picture, const std::string& file) {
  std::string bytes =
      "P6\n" + std::to_string(picture.Width()) + " " + std::to_string(picture.Height()) + "\n255\n";
  for (int y = 0; y < picture.Height(); ++y) {
    const TRGB* row = reinterpret_cast<const TRGB*>(picture.ScanLine(y));
    for (int x = 0; x < picture.Width(); ++x)
      bytes += {char(row[x].r), char(row[x].g), char(row[x].b)};
  }
  test::WriteFile(file, bytes);
}

// Loading with orientation adjustment turns every sample upright as an independent reader
// does, the transposed and transversed ones included, and leaves orientation 1.
TEST(TurnUpright, JpegLoadWithAdjustmentMatchesAnIndependentReader) {
  test::TempDir dir;
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    const std::string source = test::CorpusFile("exif/exifsamples/jpg/orientation/landscape_" +
                                                std::to_string(orientation) + ".jpg");
    TImBitmap picture;
    TImageIO io(&picture);
    io.Params.SetEnableAdjustOrientation(true);
    io.LoadFromFile(source);
    ASSERT_FALSE(io.Aborting);
    EXPECT_EQ(io.Params.EXIF_Orientation, 1);
    EXPECT_EQ(io.Params.Width, 600);
    EXPECT_EQ(io.Params.Height, 450);
    WritePpm(picture, dir.File("ours.ppm"));
    const double difference =
        test::PillowMeanDifference(dir.File("ours.ppm"), source, /*uprightReference=*/true);
    EXPECT_GE(difference, 0);
    EXPECT_LT(difference, 1);  // the same decoder library on both sides
  }
}

}  // namespace
}  // namespace scalvo
