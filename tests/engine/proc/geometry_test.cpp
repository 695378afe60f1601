/*
 * Checks TImageProc's geometric operations against exact pixel positions, mostly on coded pictures
 * from MakeCoded, where each pixel's value depends on its coordinates. Rotations by multiples of
 * 90 degrees must move pixels exactly in every format, keep palette and alpha, and match between
 * in-memory and file-backed pictures. Other angles must grow the canvas and fill corners with
 * background and zero alpha. Flip, Crop and ImageResize are checked for each format, for clipping
 * and for alignment. MoveRegion must give the same result as copying through a separate buffer,
 * even when source and destination overlap.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/image/imbitmap.h"
#include "engine/proc/imageproc.h"
#include "testimages.h"

namespace scalvo {
namespace {

using test::MakeCoded;
using test::MakeImage;
using test::PixelValue;

// The same ten formats as the Negative test, reused by the rotate, flip and crop tests.
const TImPixelFormat kEveryFormat[] = {im1g,  im8p,   im8g,    im16g,    im24RGB,
                                       im32f, imCMYK, im48RGB, imCIELab, im32RGB};

// The source position each result pixel must come from, for a W x H source.
struct TurnCase {
  // Degrees; the table includes angles beyond one turn and negative ones.
  double angle;
  // Whether the result's width and height are the source's height and width.
  bool swaps;
  // sx and sy take a result coordinate and the source size and give the source coordinate; for 90
  // with w = 13, result 0,0 comes from source 12,0, the top-right corner.
  int (*sx)(int x, int y, int w, int h);
  int (*sy)(int x, int y, int w, int h);
};

// -270, 270 and 450 differ from 90, -90 and 90 by whole turns, so they share those mappings.
const TurnCase kTurns[] = {
    {90, true, [](int, int y, int w, int) { return w - 1 - y; },
     [](int x, int, int, int) { return x; }},
    {-270, true, [](int, int y, int w, int) { return w - 1 - y; },
     [](int x, int, int, int) { return x; }},
    {-90, true, [](int, int y, int, int) { return y; },
     [](int x, int, int, int h) { return h - 1 - x; }},
    {270, true, [](int, int y, int, int) { return y; },
     [](int x, int, int, int h) { return h - 1 - x; }},
    {180, false, [](int x, int, int w, int) { return w - 1 - x; },
     [](int, int y, int, int h) { return h - 1 - y; }},
    {-180, false, [](int x, int, int w, int) { return w - 1 - x; },
     [](int, int y, int, int h) { return h - 1 - y; }},
    {450, true, [](int, int y, int w, int) { return w - 1 - y; },
     [](int x, int, int, int) { return x; }},
};

TEST(RotateTest, QuarterAndHalfTurnsMoveEveryPixelExactlyInEveryFormat) {
  for (TImPixelFormat format : kEveryFormat)
    for (const TurnCase& turn : kTurns)
      for (bool antiAlias : {true, false}) {
        const int w = 13, h = 6;
        // source stays untouched, and image is built from the same coded pattern and then turned.
        auto source = MakeCoded(w, h, format);
        auto image = MakeCoded(w, h, format);
        TImageProc proc(image.get());
        // Quarter and half turns must be exact with and without anti-aliasing; -1 is passed as the
        // background.
        proc.Rotate(turn.angle, antiAlias, imrBicubic, -1);
        ASSERT_EQ(image->PixelFormat(), format);
        ASSERT_EQ(image->Width(), turn.swaps ? h : w) << turn.angle;
        for (int y = 0; y < image->Height(); ++y)
          for (int x = 0; x < image->Width(); ++x)
            ASSERT_EQ(PixelValue(*image, x, y),
                      PixelValue(*source, turn.sx(x, y, w, h), turn.sy(x, y, w, h)))
                << "format " << int(format) << " angle " << turn.angle << " at " << x << "," << y;
      }
}

TEST(RotateTest, PicturesInTemporaryFilesTurnAndMirrorAlike) {
  // With a default limit of 256, the 100 x 80 pictures go to files, as the assertion below checks;
  // -1 is set after the loop.
  TImBitmap::SetDefaultMinFileSize(256);
  for (TImPixelFormat format : {im1g, im24RGB}) {
    auto image = MakeCoded(100, 80, format);
    auto expected = MakeCoded(100, 80, format);
    ASSERT_EQ(image->Location(), imFile);
    TImageProc proc(image.get());
    proc.Rotate(90, true, imrBicubic, -1);
    proc.Flip(fdHorizontal);
    proc.Flip(fdVertical);
    // After the turn the picture is 80 x 100; Crop's corners are inclusive, so 2..60 by 3..90
    // leaves 59 x 88.
    proc.Crop(2, 3, 60, 90);
    // A quarter turn and both mirrors are the turn the other way; then the cut.
    TImageProc reference(expected.get());
    // The reference takes the non-anti-aliased fast path, so both ways of turning are compared.
    reference.Rotate(-90, false, imrFast, -1);
    reference.Crop(2, 3, 60, 90);
    ASSERT_EQ(image->Width(), expected->Width());
    for (int y = 0; y < image->Height(); ++y)
      for (int x = 0; x < image->Width(); ++x)
        ASSERT_EQ(PixelValue(*image, x, y), PixelValue(*expected, x, y)) << int(format);
  }
  TImBitmap::SetDefaultMinFileSize(-1);
}

TEST(RotateTest, TurnsCarryPaletteAndAlpha) {
  auto image = MakeCoded(10, 4, im8p);
  image->SetPalette(9, TRGB{1, 2, 3});
  TImBitmap& alpha = image->AlphaChannel();
  // Alpha values 100 to 109 along the top row make the turn visible in the alpha channel.
  for (int x = 0; x < 10; ++x) test::SetPixelValue(alpha, x, 0, 100 + x);
  alpha.SetFull(false);
  TImageProc proc(image.get());
  proc.Rotate(90, true, imrBicubic, -1);
  EXPECT_EQ(image->Palette(9), (TRGB{1, 2, 3}));
  ASSERT_TRUE(image->HasAlphaChannel());
  // After a quarter turn the 10 x 4 picture's alpha is 4 wide.
  EXPECT_EQ(image->AlphaChannelOpt()->Width(), 4);
  // The top row ends up as the left column, its last pixel on top.
  EXPECT_EQ(PixelValue(*image->AlphaChannelOpt(), 0, 0), 109u);
  EXPECT_EQ(PixelValue(*image->AlphaChannelOpt(), 0, 9), 100u);
  // -90 followed by two half turns adds up to a full turn, so the indices must match the untouched
  // pattern.
  proc.Rotate(-90, true, imrBicubic, -1);
  proc.Rotate(180, true, imrBicubic, -1);
  proc.Rotate(180, true, imrBicubic, -1);
  auto original = MakeCoded(10, 4, im8p);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(PixelValue(*image, x, y), PixelValue(*original, x, y));
}

TEST(RotateTest, OtherAnglesShowBackgroundAndTransparentCorners) {
  struct PathCase {
    bool antiAlias;
    TImAntialiasMode mode;
  };
  for (PathCase path : {PathCase{false, imrFast}, PathCase{true, imrBilinear},
                        PathCase{true, imrBicubic}, PathCase{true, imrFast}}) {
    auto image = MakeImage(60, 40, im24RGB, [](int, int) { return 0x808080u; });
    // Creates an alpha channel before the turn.
    image->AlphaChannel();
    TImageProc proc(image.get());
    // 0x0000FF lands in memory as bytes 00, 00, FF, which PixelValue reads as 0xFF0000 below.
    proc.Rotate(30, path.antiAlias, path.mode, 0x0000FF);  // red background
    const int w = image->Width(), h = image->Height();
    // Bounding box of a 30 degree turn: 60 * 0.866 + 40 * 0.5 is about 72 wide, and 60 * 0.5 + 40
    // * 0.866 about 65 high, within 2.
    EXPECT_NEAR(w, 60 * std::cos(M_PI / 6) + 40 * 0.5, 2) << int(path.mode);
    EXPECT_NEAR(h, 60 * 0.5 + 40 * std::cos(M_PI / 6), 2) << int(path.mode);
    ASSERT_TRUE(image->HasAlphaChannel());
    const TImBitmap& alpha = *image->AlphaChannelOpt();
    ASSERT_EQ(alpha.Width(), w);
    for (auto [x, y] :
         {std::pair{0, 0}, std::pair{w - 1, 0}, std::pair{0, h - 1}, std::pair{w - 1, h - 1}}) {
      EXPECT_EQ(PixelValue(*image, x, y), 0xFF0000u) << x << "," << y << " mode " << int(path.mode);
      EXPECT_EQ(PixelValue(alpha, x, y), 0u);
    }
    // The centre lies inside the turned picture, so it keeps its grey and stays opaque.
    EXPECT_EQ(PixelValue(*image, w / 2, h / 2), 0x808080u);
    EXPECT_EQ(PixelValue(alpha, w / 2, h / 2), 255u);
  }
}

TEST(RotateTest, NothingHappensWithoutAnAngleOrAPicture) {
  auto image = MakeCoded(5, 3, im24RGB);
  TImageProc proc(image.get());
  proc.Rotate(0, true, imrBicubic, -1);
  EXPECT_EQ(image->Width(), 5);
  TImBitmap empty;
  // An empty bitmap must stay empty after a turn.
  TImageProc none(&empty);
  none.Rotate(90, true, imrBicubic, -1);
  EXPECT_TRUE(empty.IsEmpty());
}

TEST(FlipTest, MirrorsEveryFormatAndTheAlphaChannel) {
  for (TImPixelFormat format : kEveryFormat)
    for (TFlipDir dir : {fdHorizontal, fdVertical}) {
      const int w = 10, h = 5;  // im1g: two padding bits beyond the picture
      auto source = MakeCoded(w, h, format);
      auto image = MakeCoded(w, h, format);
      // Alpha pixel 0,0 is set to 7 so its mirrored position can be found afterwards.
      image->AlphaChannel().SetFull(false);
      test::SetPixelValue(image->AlphaChannel(), 0, 0, 7);
      TImageProc proc(image.get());
      proc.Flip(dir);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int sx = dir == fdHorizontal ? w - 1 - x : x;
          const int sy = dir == fdVertical ? h - 1 - y : y;
          ASSERT_EQ(PixelValue(*image, x, y), PixelValue(*source, sx, sy))
              << "format " << int(format) << " dir " << int(dir);
        }
      // Horizontal mirroring moves 0,0 to w - 1, 0, and vertical mirroring to 0, h - 1.
      const int ax = dir == fdHorizontal ? w - 1 : 0, ay = dir == fdVertical ? h - 1 : 0;
      EXPECT_EQ(PixelValue(*image->AlphaChannelOpt(), ax, ay), 7u);
    }
}

TEST(CropTest, CutsTheRectangleOutOfEveryFormat) {
  for (TImPixelFormat format : kEveryFormat) {
    auto image = MakeCoded(200, 100, format);
    auto source = MakeCoded(200, 100, format);
    // The alpha pixel at the crop's top-left corner must end at 0,0.
    test::SetPixelValue(image->AlphaChannel(), 10, 20, 33);
    TImageProc proc(image.get());
    // Both corners are inclusive: 10..109 by 20..69 is 100 x 50.
    proc.Crop(10, 20, 109, 69);
    ASSERT_EQ(image->Width(), 100);
    ASSERT_EQ(image->Height(), 50);
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 100; ++x)
        ASSERT_EQ(PixelValue(*image, x, y), PixelValue(*source, x + 10, y + 20)) << int(format);
    ASSERT_EQ(image->AlphaChannelOpt()->Width(), 100);
    EXPECT_EQ(PixelValue(*image->AlphaChannelOpt(), 0, 0), 33u);
  }
}

TEST(CropTest, ClipsOrIgnoresRectanglesOutsideThePicture) {
  struct CropCase {
    int x1, y1, x2, y2;
    int ew, eh;
  };
  // The rectangle from -5,-5 to 4,4 overlaps the picture and is clipped to 0..4, giving 5 x 5;
  // 25..100 by 15..100 is clipped to 25..29 by 15..19.
  const CropCase cases[] = {
      {0, 0, 29, 19, 30, 20},                             // the whole picture: nothing happens
      {25, 15, 100, 100, 5, 5},                           // clipped to the picture
      {-5, -5, 4, 4, 5, 5},     {40, 0, 50, 10, 30, 20},  // entirely outside: nothing
      {10, 10, 5, 15, 30, 20},                            // empty rectangle: nothing
  };
  for (const CropCase& c : cases) {
    auto image = MakeCoded(30, 20, im24RGB);
    TImageProc proc(image.get());
    proc.Crop(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(image->Width(), c.ew) << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
    EXPECT_EQ(image->Height(), c.eh) << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
  }
}

// Where the old content's top-left lands for each alignment when a 30 x 20 canvas
// becomes newWidth x newHeight (negative: the old content starts left or above).
TEST(ImageResizeTest, PlacesTheOldContentByTheAlignment) {
  struct AlignCase {
    int nw, nh;
    TImHAlign h;
    TImVAlign v;
    int ox, oy;
  };
  const AlignCase cases[] = {
      {50, 40, imhLeft, imvTop, 0, 0},        {50, 40, imhCenter, imvCenter, 10, 10},
      {50, 40, imhRight, imvBottom, 20, 20},  {10, 8, imhLeft, imvTop, 0, 0},
      {10, 8, imhCenter, imvCenter, -10, -6}, {10, 8, imhRight, imvBottom, -20, -12},
      {50, 8, imhRight, imvCenter, 20, -6},
  };
  for (const AlignCase& c : cases) {
    auto image = MakeCoded(30, 20, im24RGB);
    TImageProc proc(image.get());
    // The colour for any new area outside the old content.
    proc.Background = 0xABCDEF;
    // Centring 30 in 50 puts the content at (50 - 30) / 2 = 10; in 10 it starts at (10 - 30) / 2 =
    // -10; right-aligning 20 in 8 gives 8 - 20 = -12.
    proc.ImageResize(c.nw, c.nh, c.h, c.v, 255);
    ASSERT_EQ(image->Width(), c.nw);
    ASSERT_EQ(image->Height(), c.nh);
    for (int y = 0; y < c.nh; ++y)
      for (int x = 0; x < c.nw; ++x) {
        // Maps a result pixel back to the old picture; anything outside 30 x 20 must be
        // background.
        const int sx = x - c.ox, sy = y - c.oy;
        const bool inside = sx >= 0 && sx < 30 && sy >= 0 && sy < 20;
        // The background colour 00BBGGRR lands as bytes B, G, R.
        const std::uint64_t want = inside ? test::Coordinates(im24RGB, sx, sy) : 0xEFCDABu;
        ASSERT_EQ(PixelValue(*image, x, y), want)
            << c.nw << "x" << c.nh << " align " << int(c.h) << int(c.v) << " at " << x << "," << y;
      }
  }
}

TEST(ImageResizeTest, NewAreaGetsTheFillAlpha) {
  auto image = MakeCoded(30, 20, im24RGB);
  TImageProc proc(image.get());
  // Centred in 50 x 40, the old content starts at 10,10, so 5,5 is new area and 25,20 is old pixel
  // 15,10.
  proc.ImageResize(50, 40, imhCenter, imvCenter, 0);
  ASSERT_TRUE(image->HasAlphaChannel());
  const TImBitmap& alpha = *image->AlphaChannelOpt();
  EXPECT_EQ(PixelValue(alpha, 5, 5), 0u);
  EXPECT_EQ(PixelValue(alpha, 25, 20), 255u);
  EXPECT_EQ(PixelValue(*image, 5, 5), 0xFFFFFFu);  // white background
  // New transparent area means the alpha channel no longer counts as full.
  EXPECT_FALSE(alpha.Full());
  // An empty picture becomes a canvas of background; 0 sides do nothing.
  TImBitmap canvas;
  TImageProc frame(&canvas);
  // A side of 0 leaves the empty picture untouched.
  frame.ImageResize(0, 10, imhLeft, imvTop, 255);
  EXPECT_TRUE(canvas.IsEmpty());
  frame.ImageResize(8, 6, imhLeft, imvTop, 255);
  ASSERT_EQ(canvas.Width(), 8);
  EXPECT_EQ(PixelValue(canvas, 7, 5), 0xFFFFFFu);
}

TEST(MoveRegionTest, OverlappingMovesKeepTheContent) {
  for (TImPixelFormat format : {im1g, im8g, im16g, im24RGB})
    for (auto [dx, dy] : {std::pair{3, 2}, std::pair{-2, -1}, std::pair{0, 4}}) {
      auto image = MakeCoded(12, 10, format);
      auto source = MakeCoded(12, 10, format);
      // The region 2..8 by 2..6 is inclusive, 7 x 5, and moves by dx, dy; the fill value 0 goes
      // into the uncovered part.
      image->MoveRegion(2, 2, 8, 6, 2 + dx, 2 + dy, 0, true);
      for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
          const int sx = x - dx, sy = y - dy;
          const bool moved = sx >= 2 && sx <= 8 && sy >= 2 && sy <= 6;
          // Uncovered means inside the old region but not reached by the moved copy; for a move of
          // 3,2, pixel 2,2 maps back to -1,0 and must be 0.
          const bool uncovered = x >= 2 && x <= 8 && y >= 2 && y <= 6 && !moved;
          const std::uint64_t want = moved       ? PixelValue(*source, sx, sy)
                                     : uncovered ? 0
                                                 : PixelValue(*source, x, y);
          ASSERT_EQ(PixelValue(*image, x, y), want)
              << int(format) << " move " << dx << "," << dy << " at " << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace scalvo
