/*
 * Tests the alpha effects of TImageProc: AddSoftShadow, RoundImage and SetTransparentColors.
 * Pictures come from test::MakeCoded or MakeImage, and their alpha is read back through AlphaAt.
 * ShadowReference works out the expected shadow alpha on its own, with a separable Gaussian in
 * plain loops, and the drop-shadow test compares every position against it. The other tests check
 * sizes, which pixels stay opaque, colours left unchanged, symmetric corners and the key ranges.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/image/imbitmap.h"
#include "engine/proc/imageproc.h"
#include "testimages.h"

namespace scalvo {
namespace {

using test::MakeCoded;
using test::MakeImage;
using test::PixelValue;

// Reads the alpha plane pixel by pixel through PixelValue.
int AlphaAt(TImBitmap& image, int x, int y) {
  return int(PixelValue(image.AlphaChannel(), x, y));
}

// The blurred alpha of an opaque w x h rectangle at (left, top) on a W x H transparent
// canvas, sampled at (x, y): the Gaussian of sigma 5 in plain double loops, rounded the way
// the fixed-point passes round.
class ShadowReference {
 public:
  // Weights for sigma 5 over taps -100..100 are scaled so that they sum to about 65536. A
  // horizontal pass into b, with positions clamped at the edges, is followed by a vertical pass
  // back into a.
  ShadowReference(int W, int H, int left, int top, int w, int h) : W_(W), H_(H) {
    double total = 0;
    for (int i = -100; i <= 100; ++i) total += std::exp(-(i / 5.0) * (i / 5.0) / 2);
    for (int i = -100; i <= 100; ++i)
      weight_[i + 100] =
          std::int64_t(std::nearbyint(std::exp(-(i / 5.0) * (i / 5.0) / 2) * 65536 / total));
    std::vector<std::vector<int>> a(H, std::vector<int>(W, 0));
    for (int y = top; y < top + h; ++y)
      for (int x = left; x < left + w; ++x) a[y][x] = 255;
    auto b = a;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        b[y][x] = Sum([&](int i) { return a[y][std::clamp(x + i, 0, W - 1)]; });
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        a[y][x] = Sum([&](int i) { return b[std::clamp(y + i, 0, H - 1)][x]; });
    blurred_ = a;
  }
  // After the move by (4, 4); uncovered positions are 0.
  int Moved(int x, int y) const {
    // The value shown at (x, y) comes from the unmoved blur at (x-4, y-4).
    x -= 4, y -= 4;
    return x < 0 || y < 0 || x >= W_ || y >= H_ ? 0 : blurred_[y][x];
  }

 private:
  template <typename F>
  int Sum(F value) const {
    // Starting at 32768, half of 65536, makes the shift right by 16 round to nearest.
    std::int64_t s = 32768;
    for (int i = -100; i <= 100; ++i) s += weight_[i + 100] * value(i);
    return int(s >> 16);
  }
  int W_, H_;
  std::int64_t weight_[201];
  std::vector<std::vector<int>> blurred_;
};

TEST(SoftShadowTest, DropShadowGrowsBy33AndKeepsThePictureOpaqueAndUnchanged) {
  auto source = MakeCoded(40, 30, im24RGB);
  auto image = MakeCoded(40, 30, im24RGB);
  TImageProc proc(image.get());
  proc.AddSoftShadow(5.0, 4, 4, true, 0, 100);
  // 40 + 33 = 73 and 30 + 33 = 63, with the picture placed at (16, 16).
  ASSERT_EQ(image->Width(), 73);
  ASSERT_EQ(image->Height(), 63);
  ASSERT_EQ(image->PixelFormat(), im24RGB);
  const ShadowReference shadow(73, 63, 16, 16, 40, 30);
  int shaded = 0;
  for (int y = 0; y < 63; ++y)
    for (int x = 0; x < 73; ++x) {
      // The picture covers columns 16..55 and rows 16..45.
      const bool inside = x >= 16 && x < 56 && y >= 16 && y < 46;
      if (inside) {
        ASSERT_EQ(PixelValue(*image, x, y), PixelValue(*source, x - 16, y - 16)) << x << "," << y;
        ASSERT_EQ(AlphaAt(*image, x, y), 255);
      } else {
        ASSERT_EQ(PixelValue(*image, x, y), 0u) << x << "," << y;
        ASSERT_EQ(AlphaAt(*image, x, y), shadow.Moved(x, y)) << x << "," << y;
        shaded += AlphaAt(*image, x, y) > 0;
      }
    }
  // The shadow lies toward the lower right: the far corners differ.
  EXPECT_EQ(AlphaAt(*image, 0, 0), 0);
  // (58, 48) lies just past the picture's lower-right corner, and (12, 12) lies just past its
  // upper left.
  EXPECT_GT(AlphaAt(*image, 58, 48), AlphaAt(*image, 12, 12) + 50);
  EXPECT_GT(shaded, 200);
  // Full is false because the margin is not opaque.
  EXPECT_FALSE(image->AlphaChannel().Full());
}

TEST(SoftShadowTest, IntensityZeroLeavesAThirdOfTheShadowAlpha) {
  auto strong = MakeCoded(20, 12, im24RGB);
  auto weak = MakeCoded(20, 12, im24RGB);
  TImageProc(strong.get()).AddSoftShadow(5.0, 4, 4, true, MakeColor(10, 20, 30), 100);
  TImageProc(weak.get()).AddSoftShadow(5.0, 4, 4, true, MakeColor(10, 20, 30), 0);
  int shaded = 0;
  for (int y = 0; y < strong->Height(); ++y)
    for (int x = 0; x < strong->Width(); ++x) {
      // Opaque picture pixels keep 255. Elsewhere the weak alpha is the strong one divided by 3
      // with integer division.
      ASSERT_EQ(AlphaAt(*weak, x, y),
                AlphaAt(*strong, x, y) == 255 ? 255 : AlphaAt(*strong, x, y) / 3);
      if (AlphaAt(*strong, x, y) > 0 && AlphaAt(*strong, x, y) < 255) {
        ++shaded;
        ASSERT_EQ(PixelValue(*strong, x, y), 0x0A141Eu);  // the shadow colour, blue 30 first
      }
    }
  EXPECT_GT(shaded, 0);
}

TEST(SoftShadowTest, WithoutAdaptSizeTheShadowFallsOnTransparentPartsOnly) {
  // A layer with opaque "text" in the middle, transparent elsewhere: the caption's case.
  auto image = MakeImage(30, 20, im24RGB, [](int, int) { return 0x3366CCu; });
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x)
      test::SetPixelValue(image->AlphaChannel(), x, y,
                          x >= 10 && x < 15 && y >= 5 && y < 10 ? 255 : 0);
  TImageProc proc(image.get());
  proc.AddSoftShadow(5.0, 4, 4, false, 0, 100);
  // Without adapt size the picture keeps 30 columns.
  ASSERT_EQ(image->Width(), 30);
  EXPECT_EQ(PixelValue(*image, 12, 7), 0x3366CCu);
  EXPECT_EQ(AlphaAt(*image, 12, 7), 255);
  // (17, 12) moved back by (4, 4) is (13, 8), inside the opaque block.
  EXPECT_EQ(PixelValue(*image, 17, 12), 0u);  // under the shadow: black
  EXPECT_GT(AlphaAt(*image, 17, 12), 0);
  EXPECT_EQ(PixelValue(*image, 0, 0), 0x3366CCu);  // out of reach: untouched, transparent
  EXPECT_EQ(AlphaAt(*image, 0, 0), 0);
}

TEST(SoftShadowTest, OtherFormatsKeepTheirOwnPictureOpaque) {
  // Grey and 1-bit pictures get the same shadow alpha; their own pixels stay opaque.
  for (TImPixelFormat format : {im8g, im1g, im48RGB}) {
    // All bits set makes each format's picture fully lit, so shadow pixels with value 0 stand
    // apart.
    auto image = MakeImage(20, 12, format, [](int, int) { return ~0ull; });
    TImageProc proc(image.get());
    proc.AddSoftShadow(5.0, 4, 4, true, 0, 100);
    // The shadow grows the picture by 33, as in the 24-bit case, and the picture then covers
    // columns 16..35 and rows 16..27.
    ASSERT_EQ(image->Width(), 53) << int(format);
    ASSERT_EQ(image->PixelFormat(), format);
    for (int y = 16; y < 28; ++y)
      for (int x = 16; x < 36; ++x) ASSERT_EQ(AlphaAt(*image, x, y), 255) << int(format);
    // (38, 30) lies below and right of the picture, so it is shadow only.
    EXPECT_GT(AlphaAt(*image, 38, 30), 0);
    EXPECT_EQ(PixelValue(*image, 38, 30), 0u);
  }
}

TEST(RoundImageTest, CornersGoTransparentWhileColoursAndEdgeMiddlesStay) {
  auto source = MakeCoded(40, 24, im24RGB);
  auto image = MakeCoded(40, 24, im24RGB);
  // The picture keeps its colours, and its alpha must be symmetric left to right.
  TImageProc(image.get()).RoundImage(8, 8);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x) {
      ASSERT_EQ(PixelValue(*image, x, y), PixelValue(*source, x, y));
      ASSERT_EQ(AlphaAt(*image, x, y), AlphaAt(*image, 39 - x, y)) << x << "," << y;
    }
  // The four corners and the diagonal pixels next to two of them are cut.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{39, 0}, std::pair{0, 23}, std::pair{39, 23},
                      std::pair{1, 1}, std::pair{38, 22}})
    EXPECT_EQ(AlphaAt(*image, x, y), 0) << x << "," << y;
  // The middles of the edges and points inside the curve are kept.
  for (auto [x, y] : {std::pair{20, 0}, std::pair{0, 12}, std::pair{39, 12}, std::pair{20, 23},
                      std::pair{8, 8}, std::pair{31, 15}})
    EXPECT_EQ(AlphaAt(*image, x, y), 255) << x << "," << y;
  EXPECT_FALSE(image->AlphaChannel().Full());
}

TEST(RoundImageTest, SizeOneCutsTwoPixelsPerCornerAndZeroNothing) {
  // The samples of the one-pixel curve land on (0, 0) and (1, 0) at the top, and on
  // (10, 10) and (9, 10) at the bottom of a 10 x 10 picture.
  auto image = MakeCoded(10, 10, im8g);
  TImageProc proc(image.get());
  proc.RoundImage(0, 5);
  // A radius of 0 creates no alpha channel.
  EXPECT_FALSE(image->HasAlphaChannel());
  proc.RoundImage(1, 1);
  int transparent = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) transparent += AlphaAt(*image, x, y) == 0;
  // Two pixels per corner, 8 in all, as the points below list.
  EXPECT_EQ(transparent, 8);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{8, 0}, std::pair{9, 0},
                      std::pair{0, 9}, std::pair{1, 9}, std::pair{8, 9}, std::pair{9, 9}})
    EXPECT_EQ(AlphaAt(*image, x, y), 0) << x << "," << y;
  EXPECT_EQ(image->PixelFormat(), im8g);
}

TEST(TransparentColorsTest, WhiteKeyMakesExactlyPureWhiteTransparent) {
  // clang-format off
  const std::uint64_t colours[] = {0xFFFFFF, 0xFFFFFE, 0xFEFFFF, 0xFFFEFF, 0x000000, 0x808080};
  const int alpha[] =             {0,        255,      255,      255,      255,      255};
  // clang-format on
  auto image = MakeImage(6, 2, im24RGB, [&](int x, int) { return colours[x]; });
  TImageProc proc(image.get());
  // Keying a single colour with alpha 0 leaves colours that differ by one level in any component
  // opaque.
  proc.SetTransparentColors({255, 255, 255}, {255, 255, 255}, 0);
  for (int x = 0; x < 6; ++x) {
    EXPECT_EQ(AlphaAt(*image, x, 1), alpha[x]) << x;
    EXPECT_EQ(PixelValue(*image, x, 1), colours[x]);
  }
  EXPECT_FALSE(image->AlphaChannel().Full());
}

TEST(TransparentColorsTest, RangesAreInclusivePerComponentAndOneBitKeysByRed) {
  // Multiplying by 0x010101 gives grey levels 0 to 3 in all three components.
  auto image = MakeImage(4, 1, im24RGB, [](int x, int) { return std::uint64_t(x * 0x010101); });
  TImageProc proc(image.get());
  // Alpha 300 clamps to 255, so even the matching pixels 1 and 2 stay opaque.
  proc.SetTransparentColors({1, 1, 1}, {2, 2, 2}, 300);  // levels 1 and 2; alpha clamped
  EXPECT_EQ(AlphaAt(*image, 0, 0), 255);
  EXPECT_EQ(AlphaAt(*image, 1, 0), 255);
  EXPECT_EQ(AlphaAt(*image, 3, 0), 255);
  // The range covers every blue and green and only red 1..2, with red given last.
  proc.SetTransparentColors({0, 0, 1}, {255, 255, 2}, 7);  // red 1..2 only
  EXPECT_EQ(AlphaAt(*image, 1, 0), 7);
  EXPECT_EQ(AlphaAt(*image, 2, 0), 7);
  EXPECT_EQ(AlphaAt(*image, 3, 0), 255);

  for (int red : {0, 255}) {
    auto bits = MakeCoded(8, 2, im1g);  // checkerboard
    // For 1-bit pictures only the red of the lower bound decides: red 0 keys the 0 pixels and red
    // 255 the 1 pixels, even though the range spans both.
    TImageProc(bits.get()).SetTransparentColors({0, 0, std::uint8_t(red)}, {255, 255, 255}, 0);
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(AlphaAt(*bits, x, 0), int(PixelValue(*bits, x, 0)) == (red ? 1 : 0) ? 0 : 255);
  }
  // No match at all leaves the channel entirely opaque.
  auto plain = MakeImage(3, 3, im24RGB, [](int, int) { return 5u; });
  // Pixels of value 5 are far from white, so nothing matches.
  TImageProc(plain.get()).SetTransparentColors({255, 255, 255}, {255, 255, 255}, 0);
  EXPECT_TRUE(plain->AlphaChannel().Full());
}

}  // namespace
}  // namespace scalvo
