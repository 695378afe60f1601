// The caption stage: placement, colour, clipping, layers and the picture it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "engine/proc/testimages.h"
#include "job/batchjob.h"
#include "job/caption/textsurface.h"
#include "job/imageholder.h"
#include "job/jobsettings.h"
#include "job/stages/stages.h"
#include "support/fakecodec.h"
#include "support/fakehost.h"
#include "support/testsupport.h"

namespace scalvo {
namespace {

using test::PixelValue;
using test::SetPixelValue;

// The colour value of a pixel of an im24RGB picture.
TColor ColourAt(const TImBitmap& image, int x, int y) {
  const std::uint64_t v = PixelValue(image, x, y);
  return MakeColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// Pixels tell their position; red is always 200, so no pixel is black, white or red.
std::uint64_t Coded(int x, int y) {
  return (x & 0xFF) | (y & 0xFF) << 8 | 200 << 16;
}

// The fixture keeps one settings object and one picture holder for the whole test. Loops therefore
// reload the picture before each caption, and every setting made earlier stays in force.
class CaptionTest : public ::testing::Test {
 protected:
  // This reallocates the holder's bitmap and rewrites every pixel. Each caption in a loop then
  // starts from the same picture, whatever the previous one drew.
  void LoadCoded(int width, int height) {
    ASSERT_TRUE(workpic.Bitmap().Allocate(width, height, im24RGB));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) SetPixelValue(workpic.Bitmap(), x, y, Coded(x, y));
  }
  // Only the alignment and the text are set here. Font size, colour, bold, italic and shadow come
  // from whatever the test set before this call.
  void Caption(const std::string& alignment, const std::string& text) {
    settings.Set("textalignment", alignment);
    settings.Set("textcaption", text);
    ApplyCaption(settings, workpic);
  }
  // The coded picture with text drawn straight onto it: what a caption without its
  // shadow must give.
  std::unique_ptr<TImBitmap> Expected(int width, int height, int x, int y, const std::string& text,
                                      TColor colour, const TTextSurface& surface) {
    // The expected picture is built apart from workpic and drawn with the same TTextSurface the
    // test measured with. The comparison can then only pass if the stage puts the same font at
    // exactly (x, y).
    auto expected = test::MakeImage(width, height, im24RGB, Coded);
    surface.TextOut(*expected, x, y, text, colour);
    return expected;
  }
  // Mismatches are counted over the whole picture rather than stopping at the first one. The
  // result must also be 24-bit RGB with no alpha, so the stage has to leave the picture in that
  // format.
  void ExpectSamePicture(const TImBitmap& expected, const std::string& what) {
    const TImBitmap& picture = workpic.Bitmap();
    ASSERT_EQ(picture.Width(), expected.Width()) << what;
    ASSERT_EQ(picture.Height(), expected.Height()) << what;
    ASSERT_EQ(picture.PixelFormat(), im24RGB) << what;
    EXPECT_FALSE(picture.HasAlphaChannel()) << what;
    int differences = 0;
    for (int y = 0; y < picture.Height(); ++y)
      for (int x = 0; x < picture.Width(); ++x)
        differences += PixelValue(picture, x, y) != PixelValue(expected, x, y);
    EXPECT_EQ(differences, 0) << what;
  }

  JobSettings settings;
  TImageHolder workpic;
};

TEST_F(CaptionTest, EveryAlignmentPutsTheTextInItsPlace) {
  // The text is measured with Arial 14, neither bold nor italic. The cases below expect the stage
  // to draw in that font when no font setting is changed.
  const int W = 640, H = 480;
  const TTextSurface surface("Arial", 14, false, false);
  const int tw = surface.TextWidth("Hello"), th = surface.TextHeight();
  // The margins are 1 pixel on the left, top and bottom and 2 on the right, and middles use
  // integer division. With tw = 30, "Top Right" gives x = 640 - 30 - 2 = 608, and "Center Middle"
  // gives x = (640 - 30) / 2 = 305.
  const struct {
    const char* alignment;
    int x, y;
  } cases[] = {
      {"Top Left", 1, 1},
      {"Top Middle", (W - tw) / 2, 1},
      {"Top Right", W - tw - 2, 1},
      {"Center Left", 1, (H - th) / 2},
      {"Center Middle", (W - tw) / 2, (H - th) / 2},
      {"Center Right", W - tw - 2, (H - th) / 2},
      {"Bottom Left", 1, H - th - 1},
      {"Bottom Middle", (W - tw) / 2, H - th - 1},
      {"Bottom Right", W - tw - 2, H - th - 1},
  };
  for (const auto& c : cases) {
    LoadCoded(W, H);
    // Blanks around the caption are trimmed away.
    Caption(c.alignment, "  Hello ");
    // A count of one layer shows the stage merged away any layer it added for the text.
    EXPECT_EQ(workpic.LayersCount(), 1);
    // Letters exactly in the font colour, everything else the picture as it was.
    ExpectSamePicture(*Expected(W, H, c.x, c.y, "Hello", 0, surface), c.alignment);
  }
}

TEST_F(CaptionTest, CaptionWiderThanThePictureIsClippedOnBothSides) {
  settings.Set("fontsize", "48");
  settings.Set("fontcolor", "#0000FF");
  const std::string text = "A caption far wider than the picture";
  const TTextSurface surface("Arial", 48, false, false);
  const int tw = surface.TextWidth(text);
  LoadCoded(120, 40);
  Caption("Top Middle", text);
  // Integer division truncates toward zero. With tw = 701, x = -581 / 2 = -290, not -291.
  const int x = (120 - tw) / 2;
  // These guards make sure the text really overflows both edges. Without them, a font that fits
  // would let the test pass without testing clipping.
  ASSERT_LT(x, 0);
  ASSERT_GT(x + tw, 120);
  ExpectSamePicture(*Expected(120, 40, x, 1, text, MakeColor(0, 0, 255), surface), "clipped");
  // Letters reach both edges.
  int left = 0, right = 0;
  // The background always has red 200, so it never shows pure blue. Any blue pixel in the first or
  // last column must be a letter.
  for (int y = 0; y < 40; ++y) {
    left += ColourAt(workpic.Bitmap(), 0, y) == MakeColor(0, 0, 255);
    right += ColourAt(workpic.Bitmap(), 119, y) == MakeColor(0, 0, 255);
  }
  EXPECT_GT(left + right, 0);
}

TEST_F(CaptionTest, PureWhiteBecomesNearWhiteAndStaysVisible) {
  settings.Set("fontsize", "24");
  const TTextSurface surface("Arial", 24, false, false);
  const int tw = surface.TextWidth("White"), th = surface.TextHeight();
  // Lower-case digits name the same colour and would vanish just the same.
  for (const char* white : {"#FFFFFF", "#ffffff"}) {
    // OnChanged is attached only after the test's own Set of fontcolor. The recorded names
    // therefore come from the stage alone.
    std::vector<std::string> changed;
    settings.Set("fontcolor", white);
    settings.OnChanged = [&](const std::string& name) { changed.push_back(name); };
    LoadCoded(200, 60);
    Caption("Center Middle", "White");
    // The handler is detached before the next loop's Set, so the captured vector is never written
    // after this iteration.
    settings.OnChanged = nullptr;
    EXPECT_EQ(settings.Text("fontcolor"), "#FFFFFE") << white;
    // The window is told, so it shows the new text.
    EXPECT_EQ(std::count(changed.begin(), changed.end(), "fontcolor"), 1) << white;
    ExpectSamePicture(*Expected(200, 60, (200 - tw) / 2, (60 - th) / 2, "White",
                                MakeColor(255, 255, 254), surface),
                      white);
  }
}

TEST_F(CaptionTest, NoneLeavesThePictureAsItIs) {
  // A grey picture with transparency: anything the stage touched would show.
  TImBitmap& picture = workpic.Bitmap();
  // The values x * 20 + y run from 0 to 166, so each fits in one grey byte.
  ASSERT_TRUE(picture.Allocate(9, 7, im8g));
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) SetPixelValue(picture, x, y, x * 20 + y);
  picture.AlphaChannel().Fill(0);
  SetPixelValue(picture.AlphaChannel(), 3, 3, 77);
  settings.Set("fontcolor", "#FFFFFF");
  Caption("None", "Hello");
  EXPECT_EQ(workpic.LayersCount(), 1);
  // The holder must still hold the very same bitmap object, not a copy or a replacement.
  EXPECT_EQ(&workpic.Bitmap(), &picture);
  ASSERT_EQ(picture.PixelFormat(), im8g);
  ASSERT_TRUE(picture.HasAlphaChannel());
  EXPECT_EQ(PixelValue(*picture.AlphaChannelOpt(), 3, 3), 77u);
  EXPECT_EQ(PixelValue(*picture.AlphaChannelOpt(), 4, 3), 0u);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(PixelValue(picture, x, y), std::uint64_t(x * 20 + y));
  // The white colour is left as "#FFFFFF". This shows "None" also skips the rewrite to near-white.
  EXPECT_EQ(settings.Text("fontcolor"), "#FFFFFF");
}

TEST_F(CaptionTest, TransparentPartsOfTheSourceBecomeWhite) {
  // An empty caption still merges the layers: grey becomes colour, alpha goes.
  TImBitmap& picture = workpic.Bitmap();
  ASSERT_TRUE(picture.Allocate(6, 4, im8g));
  picture.Fill(40);
  TImBitmap& alpha = picture.AlphaChannel();
  // Only column 0 is made transparent. The checks expect every other pixel to keep grey 40.
  for (int y = 0; y < 4; ++y) SetPixelValue(alpha, 0, y, 0);
  // A caption of blanks trims to nothing, yet the stage still converts the picture.
  Caption("Top Left", "   ");
  EXPECT_EQ(workpic.LayersCount(), 1);
  ASSERT_EQ(picture.PixelFormat(), im24RGB);
  EXPECT_FALSE(picture.HasAlphaChannel());
  EXPECT_EQ(ColourAt(picture, 0, 2), MakeColor(255, 255, 255));
  EXPECT_EQ(ColourAt(picture, 1, 2), MakeColor(40, 40, 40));
  EXPECT_EQ(ColourAt(picture, 5, 3), MakeColor(40, 40, 40));
}

TEST_F(CaptionTest, BoldAndItalicReachTheLetters) {
  settings.Set("fontsize", "30");
  // The letters' pixels as a set of positions.
  const auto inkOf = [&](bool bold, bool italic) {
    settings.SetChecked("fontbold", bold);
    settings.SetChecked("fontitalic", italic);
    LoadCoded(300, 50);
    Caption("Top Left", "Hello");
    std::vector<int> ink;
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 300; ++x)
        if (ColourAt(workpic.Bitmap(), x, y) == 0) ink.push_back(y * 300 + x);
    return ink;
  };
  const std::vector<int> regular = inkOf(false, false);
  // Integer arithmetic sets the bar for bold. If regular has 400 pixels, bold needs more than 500.
  EXPECT_GT(inkOf(true, false).size(), regular.size() * 5 / 4);
  // For italic only the positions must differ; the count may stay the same.
  EXPECT_NE(inkOf(false, true), regular);
}

TEST_F(CaptionTest, DropShadowKeepsTheSizeAndMovesRightAlignedTextLeft) {
  const int W = 640, H = 480;
  settings.Set("fontsize", "36");
  settings.Set("fontcolor", "#FF0000");
  settings.SetChecked("textdropshadow", true);
  const TTextSurface surface("Arial", 36, false, false);
  const int tw = surface.TextWidth("Hello"), th = surface.TextHeight();
  LoadCoded(W, H);
  Caption("Bottom Right", "Hello");
  const TImBitmap& picture = workpic.Bitmap();
  ASSERT_EQ(picture.Width(), W);
  ASSERT_EQ(picture.Height(), H);
  EXPECT_EQ(picture.PixelFormat(), im24RGB);
  EXPECT_FALSE(picture.HasAlphaChannel());
  EXPECT_EQ(workpic.LayersCount(), 1);
  // The letters where text drawn at (W - tw - 17, H - th - 1) has them, in pure red.
  const auto letters =
      Expected(W, H, W - tw - 17, H - th - 1, "Hello", MakeColor(255, 0, 0), surface);
  int letterPixels = 0, shaded = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const bool letter = ColourAt(*letters, x, y) == MakeColor(255, 0, 0);
      letterPixels += letter;
      if (letter) {
        ASSERT_EQ(ColourAt(picture, x, y), MakeColor(255, 0, 0)) << x << "," << y;
      } else if (x < W - tw - 40 || y < H - th - 20) {
        ASSERT_EQ(PixelValue(picture, x, y), Coded(x, y)) << x << "," << y;  // far from the text
      } else {
        shaded += PixelValue(picture, x, y) != Coded(x, y);
      }
    }
  EXPECT_GT(letterPixels, 0);
  // The shadow darkens the picture around and below the letters.
  EXPECT_GT(shaded, letterPixels / 2);
  // Every coded pixel has red 200. A red value below 200 at this spot, four pixels into the text
  // box on its last row, means the stage darkened it.
  const int below = ColourAt(picture, W - tw - 17 + 4, H - 2);
  EXPECT_LT(ColorRed(below), 200);
}

TEST_F(CaptionTest, PicturesInTemporaryFilesGetTheSameCaption) {
  settings.Set("fontsize", "20");
  settings.Set("fontcolor", "#FF0000");
  settings.Set("textalignment", "Center Middle");
  settings.Set("textcaption", "On disk");
  for (const bool shadow : {false, true}) {
    settings.SetChecked("textdropshadow", shadow);
    LoadCoded(160, 90);
    ApplyCaption(settings, workpic);
    // Buffers created from here on keep their rows in temporary files.
    TImBitmap::SetDefaultMinFileSize(1024);
    TImageHolder onDisk;
    onDisk.Bitmap().Allocate(160, 90, im24RGB);
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 160; ++x) SetPixelValue(onDisk.Bitmap(), x, y, Coded(x, y));
    // The location is read before the caption. The size limit is then restored before any ASSERT
    // can return, so a failure here does not leave later tests with file-backed buffers.
    const bool inFile = onDisk.Bitmap().Location() == imFile;
    ApplyCaption(settings, onDisk);
    TImBitmap::SetDefaultMinFileSize(-1);
    ASSERT_TRUE(inFile);
    // The in-memory result in workpic is the reference, and the file-backed result in onDisk must
    // match it pixel for pixel.
    ExpectSamePicture(onDisk.Bitmap(), shadow ? "with shadow" : "plain");
  }
}

TEST_F(CaptionTest, AFailingCaptionLeavesOneLayer) {
  LoadCoded(50, 20);
  TImBitmap& picture = workpic.Bitmap();
  // The window's refresh of the rewritten colour fails after the layer was added.
  settings.Set("fontcolor", "#FFFFFF");
  // Setting white forces the colour rewrite, and its notification throws partway through the
  // stage.
  settings.OnChanged = [](const std::string&) { throw std::runtime_error("refresh failed"); };
  EXPECT_THROW(Caption("Top Left", "Hello"), std::runtime_error);
  // After the throw there is one layer again, and the holder, its processor and its reader and
  // writer all point to the original bitmap.
  EXPECT_EQ(workpic.LayersCount(), 1);
  EXPECT_EQ(&workpic.Bitmap(), &picture);
  EXPECT_EQ(workpic.Proc().AttachedBitmap(), &picture);
  EXPECT_EQ(workpic.IO().AttachedBitmap(), &picture);
  // The bottom-right corner keeps its coded value.
  EXPECT_EQ(PixelValue(picture, 49, 19), Coded(49, 19));
}

TEST(CaptionRun, AFailedCaptionIsLoggedAndTheNextFileStartsWithOneLayer) {
  test::FakeCodec codec;
  test::TempDir in, out;
  test::FakeHost host;
  BatchJob job(host);
  job.settings.Set("savefolder", out.Path().string());
  job.settings.Set("textalignment", "Top Left");
  job.settings.Set("textcaption", "Hi");
  job.settings.Set("fontcolor", "#FFFFFF");
  std::vector<std::string> files;
  for (const char* name : {"a", "b"}) {
    files.push_back(in.File(std::string(name) + test::FakeCodec::kExtension));
    test::FakeCodec::WriteFile(files.back(), 40, 30, MakeColor(0, 128, 0));
  }
  job.files.AddFiles(files);
  // The first file's colour change fails to reach the window; the second needs none.
  job.settings.OnChanged = [](const std::string& name) {
    if (name == "fontcolor") throw std::runtime_error("refresh failed");
  };
  job.StartRun();
  // Read together with the output checks, the log puts the newest entry first. So a is loaded and
  // fails, then b is loaded and saved.
  EXPECT_EQ(host.log[0], "Loading b.pcx");
  EXPECT_EQ(host.log[1], "Error Applying Text Caption");
  EXPECT_EQ(host.log[2], "Loading a.pcx");
  EXPECT_FALSE(std::filesystem::exists(out.File("a.pcx")));
  ASSERT_TRUE(std::filesystem::exists(out.File("b.pcx")));
  // The runner's holder ends the run with one layer even though a caption failed.
  EXPECT_EQ(job.runner.workpic.LayersCount(), 1);
  // The second file got its near-white caption over the green.
  TImageHolder saved;
  saved.IO().LoadFromFile(out.File("b.pcx"));
  int nearWhite = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      nearWhite += ColourAt(saved.Bitmap(), x, y) == MakeColor(255, 255, 254);
  EXPECT_GT(nearWhite, 0);
}

}  // namespace
}  // namespace scalvo
