/*
 * Checks the effects stage by replaying, for each set of checked options, the TImageProc calls
 * those options should amount to on an identically painted picture. The two results are compared
 * for exact pixels and alpha. Paint gives a deterministic source and SamePicture does the
 * comparison. The fixture's StageJob supplies the settings, picture and context that ApplyEffects
 * reads. Further tests show that call order matters, that nothing checked leaves the bytes
 * unchanged in three formats, and how the drop shadow and grayscale change the size and colour
 * spaces, along with the host's message-call counts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/image/imbitmap.h"
#include "job/stages/stages.h"
#include "stagejob.h"
#include "support/fakehost.h"

namespace scalvo {
namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

// This reads three bytes from the row at 3 * x and packs byte 0 lowest.
std::uint32_t PixelAt(const TImBitmap& image, int x, int y) {
  const std::uint8_t* p = image.ScanLine(y) + 3 * x;
  return p[0] | p[1] << 8 | p[2] << 16;
}

// A picture with edges, gradients and a red patch, so that every effect changes it.
void Paint(TImBitmap& picture, int w, int h) {
  ASSERT_TRUE(picture.Allocate(w, h, im24RGB));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = picture.ScanLine(y) + 3 * x;
      const bool red = x > w / 2 && y > h / 2;
      // Casts to uint8_t wrap the gradients. With x = 4 and y = 2, byte 1 is 14 + 90 = 104,
      // because x / 4 % 2 = 1 adds the stripe. With x = 9 it is 14.
      p[0] = red ? 20 : std::uint8_t(x * 5);
      p[1] = red ? 10 : std::uint8_t(y * 7 + (x / 4 % 2) * 90);
      p[2] = red ? 230 : std::uint8_t((x ^ y) * 3);
    }
}

bool SamePicture(const TImBitmap& a, const TImBitmap& b) {
  // Size and format are checked first, then colour bytes, then alpha. Both pictures must lack
  // alpha, or both must have identical alpha bytes.
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat())
    return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (PixelAt(a, x, y) != PixelAt(b, x, y)) return false;
  const TImBitmap *aa = a.AlphaChannelOpt(), *ba = b.AlphaChannelOpt();
  if (!aa || !ba) return !aa && !ba;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (aa->ScanLine(y)[x] != ba->ScanLine(y)[x]) return false;
  return true;
}

class EffectsStageTest : public ::testing::Test {
 protected:
  test::FakeHost host;
  test::StageJob job{host};

  void Set(const Options& options) {
    for (const auto& [name, value] : options) {
      std::string error;
      // Each option must be accepted, and a rejected one reports the settings' error text.
      ASSERT_TRUE(job.settings.Set(name, value, &error)) << error;
    }
  }
};

struct Example {
  Options options;
  // The calls are listed in the order the stage must run them, which can differ from the order of
  // the options.
  std::function<void(TImageProc&)> calls;  // what the options must amount to
};

// The nine weights sum to 1, and the table passes them with divisor 1.0.
const double kEmboss[] = {-2, -1, 0, -1, 1, 1, 0, 1, 2};

TEST_F(EffectsStageTest, CheckedEffectsRunInTheirOrderWithTheirStrengths) {
  // clang-format off
  const Example examples[] = {
      {{{"blur", "true"}}, [](TImageProc& p) { p.Blur(4.0); }},
      {{{"blurmore", "true"}}, [](TImageProc& p) { p.Blur(8.0); }},
      {{{"sharpen", "true"}, {"sharpenmore", "true"}}, [](TImageProc& p) { p.Sharpen(10, 4); p.Sharpen(20, 8); }},
      {{{"emboss", "true"}, {"blur", "true"}}, [](TImageProc& p) { p.Blur(4.0); p.Convolve(kEmboss, 3, 3, 1.0); p.ApplyFilterPreset(3); }},
      {{{"sepia", "true"}, {"sepiacontrast", "30"}}, [](TImageProc& p) { p.Colorize(40, 30, 1.1); }},
      {{{"sepia", "true"}, {"negative", "true"}}, [](TImageProc& p) { p.Negative(); p.Colorize(40, 54, 1.1); }},
      {{{"oldphoto", "true"}}, [](TImageProc& p) { p.IntensityRGBAll(1, 40, 30); p.HSVvar(0, 0, -10); }},
      {{{"equalize", "true"}, {"grayscale", "true"}}, [](TImageProc& p) { p.ConvertToGray(); p.HistAutoEqualize(); }},
      {{{"redeyeremoval", "true"}, {"equalize", "true"}}, [](TImageProc& p) { p.HistAutoEqualize(); p.RemoveRedEyes(); }},
      {{{"roundcorners", "true"}, {"roundcornerssize", "15"}, {"dropshadow", "true"}}, [](TImageProc& p) { p.AddSoftShadow(5.0, 4, 4, true, 0, 100); p.RoundImage(15, 15); }},
      {{{"roundcorners", "true"}}, [](TImageProc&) {}},  // size 0
  };
  // clang-format on
  for (const Example& example : examples) {
    // Resetting between examples keeps one example's checked options from leaking into the next.
    job.settings.ResetToDefaults();
    Set(example.options);
    Paint(job.workpic.Bitmap(), 48, 36);
    ApplyEffects(job.ctx);
    TImBitmap expected;
    Paint(expected, 48, 36);
    TImageProc proc(&expected);
    // The table fixes several orders and strengths. Blur runs before emboss, Negative before
    // Colorize, and ConvertToGray before HistAutoEqualize. Sepia without sepiacontrast is expected
    // at 54, and round corners with no size makes no call.
    example.calls(proc);
    EXPECT_TRUE(SamePicture(job.workpic.Bitmap(), expected)) << example.options[0].first;
  }
}

TEST_F(EffectsStageTest, OrderMattersSoTheTableAboveTellsIt) {
  // The weaker sharpen first gives another picture than the stronger first.
  TImBitmap a, b;
  Paint(a, 48, 36);
  Paint(b, 48, 36);
  TImageProc pa(&a), pb(&b);
  // The comma operator runs the two sharpens left to right.
  pa.Sharpen(10, 4), pa.Sharpen(20, 8);
  pb.Sharpen(20, 8), pb.Sharpen(10, 4);
  EXPECT_FALSE(SamePicture(a, b));
}

TEST_F(EffectsStageTest, NothingCheckedLeavesThePictureBitForBit) {
  for (TImPixelFormat format : {im24RGB, im8g, im1g}) {
    TImBitmap& picture = job.workpic.Bitmap();
    Paint(picture, 30, 20);
    // The painted colour picture is converted, so each format starts from its own converted bytes.
    picture.SetPixelFormat(format);
    TImBitmap before;
    before.Assign(picture);
    // Automatic conversion is switched on, yet the stage must still leave the format as it was.
    job.workpic.Proc().AutoConvertFormat = true;
    const int calls = host.pendingMessageCalls;
    ApplyEffects(job.ctx);
    ASSERT_EQ(picture.PixelFormat(), format);
    EXPECT_FALSE(picture.HasAlphaChannel());
    for (int y = 0; y < 20; ++y)
      ASSERT_EQ(std::memcmp(picture.ScanLine(y), before.ScanLine(y), std::size_t(picture.Rowlen())),
                0);
    EXPECT_EQ(host.pendingMessageCalls, calls + 2);  // the two fixed message points
  }
}

TEST_F(EffectsStageTest, DropShadowGrowsTheUsualPictureAndGrayscaleSetsTheColourSpaces) {
  Set({{"dropshadow", "true"}, {"grayscale", "true"}, {"oldphoto", "true"}});
  Paint(job.workpic.Bitmap(), 640, 480);
  const int calls = host.pendingMessageCalls;
  ApplyEffects(job.ctx);
  // The shadow adds 33 pixels to each dimension of the 640 x 480 picture.
  EXPECT_EQ(job.workpic.Bitmap().Width(), 673);
  EXPECT_EQ(job.workpic.Bitmap().Height(), 513);
  EXPECT_EQ(job.workpic.Params().JPEG_ColorSpace, ioJPEG_GRAYLEV);
  EXPECT_EQ(job.workpic.Params().J2000_ColorSpace, ioJ2000_GRAYLEV);
  EXPECT_EQ(host.pendingMessageCalls, calls + 3);  // old photo adds one
}

}  // namespace
}  // namespace scalvo
