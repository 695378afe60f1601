#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/image/imbitmap.h"
#include "engine/proc/boxfit.h"
#include "engine/proc/imageproc.h"
#include "engine/proc/resample/resampleweights.h"
#include "engine/proc/resample/resampling.h"
#include "engine/proc/workers.h"
#include "testimages.h"

namespace scalvo {
namespace {

using test::MakeCoded;
using test::MakeImage;
using test::PixelValue;

struct SizeCase {
  int sw, sh, w, h;
  bool keep;
  int ew, eh;
};

TEST(ResampleSizeTest, FollowsTheSizeRule) {
  const SizeCase cases[] = {
      {3000, 2000, 800, -1, false, 800, 533},  // height in proportion
      {2000, 3000, 800, -1, false, 800, 1200},
      {3000, 2000, 800, 800, true, 800, 533},  // fitted into the box
      {1000, 1000, 500, 300, true, 300, 300},
      {3000, 2000, 0, 600, false, 3000, 600},    // 0 keeps the side
      {3000, 2000, -1, 0, false, 1, 2000},       // width from the still-zero height
      {3000, 2000, -400, 300, false, 400, 300},  // other negatives count by absolute value
      {3000, 2000, -5, -7, false, 5, 7},         // both negative: both absolute
      {3000, 2000, 0, 0, true, 3000, 2000},      // keeping ignored below 1
      {100, 100, 1000, 50, true, 50, 50},        // enlarging allowed, ties go to the height
      {1000, 1, 10, 10, true, 10, 1},            // never below 1 pixel
      {10, 10, 100000, 1, false, 100000, 1},
  };
  for (const SizeCase& c : cases) {
    const TImSize size = ResampleSize(c.sw, c.sh, c.w, c.h, c.keep);
    EXPECT_EQ(size.width, c.ew) << c.sw << "x" << c.sh << " -> " << c.w << "," << c.h;
    EXPECT_EQ(size.height, c.eh) << c.sw << "x" << c.sh << " -> " << c.w << "," << c.h;
  }
}

TEST(ResampleTest, PointSamplingCopiesTheMappedPixelInEveryFormat) {
  for (TImPixelFormat format : {im1g, im8g, im8p, im16g, im24RGB, im32RGB, im48RGB}) {
    for (auto [dw, dh] : {std::pair{5, 3}, std::pair{23, 17}}) {
      auto image = MakeCoded(10, 7, format);
      TImageProc proc(image.get());
      TImBitmap out;
      proc.ResampleTo(out, dw, dh, rfNone, false);
      ASSERT_EQ(out.PixelFormat(), format);
      ASSERT_EQ(out.Width(), dw);
      for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
          const int sx = int(10.0 / dw * x), sy = int(7.0 / dh * y);
          ASSERT_EQ(PixelValue(out, x, y), PixelValue(*image, sx, sy))
              << "format " << int(format) << " at " << x << "," << y;
        }
    }
  }
}

TEST(ResampleTest, PaletteSurvivesPointSampling) {
  auto image = MakeCoded(8, 8, im8p);
  for (int i = 0; i < 256; ++i)
    image->SetPalette(i, TRGB{std::uint8_t(i), 7, std::uint8_t(255 - i)});
  image->SetPaletteUsed(77);
  TImageProc proc(image.get());
  proc.Resample(4, 4, rfNone, false);
  ASSERT_EQ(image->PixelFormat(), im8p);
  EXPECT_EQ(image->PaletteUsed(), 77);
  EXPECT_EQ(image->Palette(200), (TRGB{200, 7, 55}));
}

// Which formats each family keeps; the others become 24-bit.
TImPixelFormat ExpectedFormat(TImPixelFormat source, TResampleFilter filter) {
  if (filter == rfNone) return source;
  if (filter == rfProjectBW || filter == rfProjectWB) return source == im8g ? im8g : im1g;
  if (source == im8g) return im8g;
  if ((source == im16g || source == im48RGB) && (filter == rfBilinear || filter == rfBicubic))
    return source;
  return im24RGB;
}

// A flat picture of each format and the value every pixel of the result must hold.
struct FlatCase {
  TImPixelFormat format;
  std::uint64_t value;
  std::uint64_t asColour;  // the same colour once the picture is 24-bit
};

TEST(ResampleTest, FlatPictureStaysExactlyFlatUnderEveryFilterAndFormat) {
  const FlatCase formats[] = {
      {im24RGB, 0x3C9DC8, 0x3C9DC8},
      {im8g, 0x8D, 0x8D8D8D},
      {im48RGB, 0x1234'ABCD'FFFEull, 0},
      {im16g, 0xBEEF, 0},
      {im1g, 1, 0xFFFFFF},
      {im1g, 0, 0},
  };
  const std::pair<int, int> sizes[] = {{11, 7}, {60, 45}, {37, 140}, {1, 9}, {3, 1}};
  for (const FlatCase& flat : formats)
    for (int f = rfNone; f <= rfProjectWB; ++f) {
      const auto filter = TResampleFilter(f);
      const TImPixelFormat expected = ExpectedFormat(flat.format, filter);
      // 16-bit formats go through the 24-bit families only after a conversion.
      if (flat.asColour == 0 && flat.format != im1g && expected == im24RGB) continue;
      if (expected == im1g) continue;  // the projections are checked on their own
      for (auto [dw, dh] : sizes) {
        auto image = MakeImage(29, 31, flat.format, [&](int, int) { return flat.value; });
        TImageProc proc(image.get());
        proc.Resample(dw, dh, filter, false);
        ASSERT_EQ(image->PixelFormat(), expected) << "filter " << f;
        ASSERT_EQ(image->Width(), dw);
        ASSERT_EQ(image->Height(), dh);
        const std::uint64_t want = expected == flat.format ? flat.value : flat.asColour;
        for (int y = 0; y < dh; ++y)
          for (int x = 0; x < dw; ++x)
            ASSERT_EQ(PixelValue(*image, x, y), want)
                << "format " << int(flat.format) << " filter " << f << " size " << dw << "x" << dh
                << " at " << x << "," << y;
      }
    }
}

TEST(ResampleTest, EnlargingTwoByTwoKeepsTheCorners) {
  for (TResampleFilter filter : {rfTriangle, rfHermite, rfLanczos3, rfLinear, rfNearest}) {
    auto image = MakeImage(2, 2, im24RGB, [](int x, int y) {
      const std::uint64_t corners[] = {0x102030, 0xF0E0D0, 0x0080FF, 0x777777};
      return corners[y * 2 + x];
    });
    TImageProc proc(image.get());
    TImBitmap out;
    proc.ResampleTo(out, 3, 3, filter, false);
    EXPECT_EQ(PixelValue(out, 0, 0), 0x102030u) << int(filter);
    EXPECT_EQ(PixelValue(out, 2, 0), 0xF0E0D0u) << int(filter);
    EXPECT_EQ(PixelValue(out, 0, 2), 0x0080FFu) << int(filter);
    EXPECT_EQ(PixelValue(out, 2, 2), 0x777777u) << int(filter);
  }
}

TEST(ResampleTest, OneBitSourcesBecomeGreyOrStayOneBit) {
  auto image = MakeImage(40, 30, im1g, [](int x, int) { return x < 20 ? 1u : 0u; });
  TImageProc proc(image.get());
  TImBitmap grey, bits;
  proc.ResampleTo(grey, 20, 15, rfTriangle, false);
  ASSERT_EQ(grey.PixelFormat(), im24RGB);
  EXPECT_EQ(PixelValue(grey, 0, 7), 0xFFFFFFu);
  EXPECT_EQ(PixelValue(grey, 19, 7), 0u);
  const std::uint64_t edge = PixelValue(grey, 10, 7);
  EXPECT_TRUE(edge > 0 && edge < 0xFFFFFF && (edge & 0xFF) * 0x010101 == edge) << edge;
  proc.ResampleTo(bits, 7, 5, rfProjectBW, false);
  EXPECT_EQ(bits.PixelFormat(), im1g);
}

TEST(ResampleTest, ProjectionKeepsThinLines) {
  // One-pixel lines survive a tenfold shrink: black on white under rfProjectBW, white on
  // black under rfProjectWB; from 24-bit and from 1-bit sources alike.
  for (TImPixelFormat format : {im24RGB, im1g})
    for (bool blackLines : {true, false}) {
      const std::uint64_t ink = format == im1g ? (blackLines ? 0 : 1) : (blackLines ? 0 : 0xFFFFFF);
      const std::uint64_t paper = format == im1g ? 1 - ink : 0xFFFFFF - ink;
      auto lines = MakeImage(300, 200, format,
                             [&](int x, int y) { return x == 151 || y == 77 ? ink : paper; });
      TImageProc proc(lines.get());
      TImBitmap out;
      proc.ResampleTo(out, 30, 20, blackLines ? rfProjectBW : rfProjectWB, false);
      ASSERT_EQ(out.PixelFormat(), im1g);
      const std::uint64_t inkBit = blackLines ? 0 : 1;
      int inked = 0;
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) inked += PixelValue(out, x, y) == inkBit;
      EXPECT_GE(inked, 30 + 20 - 1) << int(format) << blackLines;  // a whole column and row
      EXPECT_LE(inked, 2 * (30 + 20)) << int(format) << blackLines;
    }
}

// Small pictures whose results follow from the arithmetic by hand.
struct GoldenCase {
  TResampleFilter filter;
  std::vector<int> row;  // a one-row im8g picture
  std::vector<int> want;
};

TEST(ResampleTest, AreaAndFastLinearGiveTheHandComputedValues) {
  const GoldenCase cases[] = {
      // Growing: each piece is interpolated at its far end.
      {rfBilinear, {0, 200}, {100, 200, 200, 200}},
      {rfBicubic, {0, 200}, {100, 200, 225, 200}},  // the cubic overshoots past the edge
      // Shrinking: source pixels weighted by the part each destination covers.
      {rfBilinear, {0, 100, 200, 250}, {50, 225}},
      {rfBicubic, {0, 90, 180}, {30, 150}},
      // Fast linear: 17-bit fractions when growing, inclusive runs when shrinking.
      {rfFastLinear, {0, 200}, {0, 100, 200, 200}},
      {rfFastLinear, {0, 100, 200, 250}, {100, 200}},
  };
  for (const GoldenCase& c : cases)
    for (bool wide : {false, true}) {  // 8-bit, and 16-bit with values x 257 where kept
      if (wide && c.filter == rfFastLinear) continue;
      const TImPixelFormat format = wide ? im16g : im8g;
      const int scale = wide ? 257 : 1;
      auto image = MakeImage(int(c.row.size()), 1, format, [&](int x, int) {
        return std::uint64_t(c.row[std::size_t(x)] * scale);
      });
      TImageProc proc(image.get());
      proc.Resample(int(c.want.size()), 1, c.filter, false);
      ASSERT_EQ(image->PixelFormat(), format);
      for (int x = 0; x < int(c.want.size()); ++x)
        EXPECT_EQ(PixelValue(*image, x, 0), std::uint64_t(c.want[std::size_t(x)] * scale))
            << "filter " << int(c.filter) << " format " << int(format) << " x " << x;
    }
}

TEST(ResampleTest, PalettePicturesBecomeColourUnderFilters) {
  auto image = MakeImage(20, 10, im8p, [](int x, int) { return x < 10 ? 1u : 2u; });
  image->SetPalette(1, TRGB{10, 20, 30});
  image->SetPalette(2, TRGB{200, 100, 50});
  TImageProc proc(image.get());
  proc.Resample(40, 20, rfLanczos3, false);
  ASSERT_EQ(image->PixelFormat(), im24RGB);
  EXPECT_EQ(PixelValue(*image, 0, 0), 0x1E140Au);
  EXPECT_EQ(PixelValue(*image, 39, 19), 0x3264C8u);
}

TEST(ResampleTest, AlphaChannelFollowsAndKeepsFull) {
  for (TResampleFilter filter : {rfNone, rfLanczos3, rfBilinear, rfFastLinear, rfProjectBW}) {
    auto image = MakeCoded(40, 30, im24RGB);
    image->AlphaChannel();  // fully opaque
    TImageProc proc(image.get());
    proc.Resample(17, 50, filter, false);
    ASSERT_TRUE(image->HasAlphaChannel()) << int(filter);
    const TImBitmap& alpha = *image->AlphaChannelOpt();
    EXPECT_EQ(alpha.Width(), 17);
    EXPECT_EQ(alpha.Height(), 50);
    EXPECT_EQ(alpha.PixelFormat(), im8g);
    EXPECT_TRUE(alpha.Full());
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 17; ++x) ASSERT_EQ(PixelValue(alpha, x, y), 255u);
  }
  // A real alpha pattern is resampled like a grey picture: point sampling moves it.
  auto image = MakeCoded(8, 8, im24RGB);
  TImBitmap& alpha = image->AlphaChannel();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) test::SetPixelValue(alpha, x, y, std::uint64_t(x * 30));
  alpha.SetFull(false);
  TImageProc proc(image.get());
  proc.Resample(4, 4, rfNone, false);
  EXPECT_EQ(PixelValue(*image->AlphaChannelOpt(), 3, 1), 180u);
  EXPECT_FALSE(image->AlphaChannelOpt()->Full());
}

TEST(ResampleTest, AlphaAwareBilinearKeepsTransparentColoursOut) {
  // Opaque red beside transparent green: where the two meet, enlarging must not mix the
  // green into the red; without an alpha channel it does.
  auto makePair = [] {
    return MakeImage(2, 1, im24RGB, [](int x, int) { return x == 0 ? 0xFF0000u : 0x00FF00u; });
  };
  auto plain = makePair(), masked = makePair();
  TImBitmap& alpha = masked->AlphaChannel();
  test::SetPixelValue(alpha, 1, 0, 0);
  alpha.SetFull(false);
  TImageProc(plain.get()).Resample(8, 4, rfBilinear, false);
  TImageProc(masked.get()).Resample(8, 4, rfBilinear, false);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelValue(*masked, x, 2), 0xFF0000u) << x;
  EXPECT_NE(PixelValue(*plain, 3, 2) & 0x00FF00u, 0u);
  EXPECT_LT(PixelValue(*masked->AlphaChannelOpt(), 7, 2), 255u);
}

// What makes the kernels right, without their formulas: each is 0 from its support's edge
// on; the interpolating ones are 1 at 0 and 0 at every other whole pixel; all but
// Lanczos (close to it) sum to 1 over the whole pixels around any position; and in fixed
// point every destination's weights sum to about 256 (the division by the sum makes up
// the rest) and stay inside the source.
TEST(ResampleTest, KernelsKeepTheirInvariants) {
  // clang-format off
  // sumError: how far the fixed-point weights of a destination may sum from 256; the box
  // of the nearest filter holds a whole number of source pixels, so it strays furthest.
  struct Case { TResampleFilter filter; double support; bool interpolating; double unityError; int sumError; };
  const Case cases[] = {
      {rfTriangle,  1,   true,  1e-12, 32},
      {rfHermite,   1,   true,  1e-12, 32},
      {rfBell,      1.5, false, 1e-12, 32},
      {rfBSpline,   2,   false, 1e-12, 32},
      {rfLanczos3,  3,   true,  0.02,  32},
      {rfMitchell,  2,   false, 1e-12, 32},
      {rfNearest,   1,   true,  1e-12, 80},
      {rfLinear,    1,   true,  1e-12, 32},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.filter));
    EXPECT_EQ(KernelSupport(c.filter), c.support);
    for (const double x : {c.support, c.support + 0.25, c.support + 7.0}) {
      EXPECT_EQ(KernelValue(c.filter, x), 0.0) << x;
      EXPECT_EQ(KernelValue(c.filter, -x - 0.001), 0.0) << x;
    }
    if (c.interpolating) {
      EXPECT_DOUBLE_EQ(KernelValue(c.filter, 0), 1.0);
      for (int n = 1; n <= c.support; ++n) {
        EXPECT_NEAR(KernelValue(c.filter, n), 0.0, 1e-12) << n;
        EXPECT_NEAR(KernelValue(c.filter, -n), 0.0, 1e-12) << n;
      }
    }
    for (double x = 0; x < 1; x += 0.125) {
      double sum = 0;
      for (int n = -4; n <= 4; ++n) sum += KernelValue(c.filter, x + n);
      EXPECT_NEAR(sum, 1.0, c.unityError) << x;
    }
    for (const auto& [from, to] : {std::pair{53, 20}, {53, 150}, {7, 100}, {300, 41}}) {
      const TWeightTable table = BuildWeightTable(c.filter, from, to);
      ASSERT_EQ(table.windows.size(), std::size_t(to));
      for (const TWeightWindow& w : table.windows) {
        int sum = 0;
        for (int k = 0; k < w.count; ++k) sum += table.Weights(w)[k];
        EXPECT_EQ(sum, w.sum);
        EXPECT_NEAR(sum, 256, c.sumError) << from << " to " << to;
        EXPECT_GE(w.first, 0);
        EXPECT_LE(w.first + w.count, from);
      }
    }
  }
}

// The convolution taken literally, with the engine's kernels: pairs of (reflected index,
// weight) per destination, a division per sample. The engine's version must give the
// same bytes.
std::vector<std::vector<std::pair<int, int>>> LiteralWeights(TResampleFilter filter, int s, int d) {
  const double support = KernelSupport(filter);
  const double scale = s == 1 || d == 1 ? double(d) / s : double(d - 1) / (s - 1);
  std::vector<std::vector<std::pair<int, int>>> lists(static_cast<std::size_t>(d));
  for (int i = 0; i < d; ++i) {
    const double c = i / scale;
    const double r = scale < 1 ? support / scale : support;
    for (int j = int(std::floor(c - r)); j <= int(std::ceil(c + r)); ++j) {
      const int w = scale < 1
                        ? int(std::nearbyint(KernelValue(filter, (c - j) * scale) * 256 * scale))
                        : int(std::nearbyint(KernelValue(filter, c - j) * 256));
      if (w == 0) continue;
      int k = j < 0 ? -j : j;
      if (k >= s) k = 2 * s - 1 - k;
      lists[std::size_t(i)].emplace_back(std::clamp(k, 0, s - 1), w);
    }
  }
  return lists;
}

std::vector<std::uint8_t> LiteralConvolution(const TImBitmap& src, TResampleFilter filter, int dw,
                                             int dh) {
  const int sw = src.Width(), sh = src.Height();
  const auto cols = LiteralWeights(filter, sw, dw), rows = LiteralWeights(filter, sh, dh);
  std::vector<std::uint8_t> work(std::size_t(dw) * sh * 3), out(std::size_t(dw) * dh * 3);
  for (int y = 0; y < sh; ++y)
    for (int i = 0; i < dw; ++i)
      for (int c = 0; c < 3; ++c) {
        int sum = 0, ws = 0;
        for (auto [k, w] : cols[std::size_t(i)]) {
          sum += w * src.ScanLine(y)[k * 3 + c];
          ws += w;
        }
        work[(std::size_t(y) * dw + i) * 3 + c] =
            std::uint8_t(std::clamp(sum / (ws ? ws : 256), 0, 255));
      }
  for (int j = 0; j < dh; ++j)
    for (int i = 0; i < dw; ++i)
      for (int c = 0; c < 3; ++c) {
        int sum = 0, ws = 0;
        for (auto [k, w] : rows[std::size_t(j)]) {
          sum += w * work[(std::size_t(k) * dw + i) * 3 + c];
          ws += w;
        }
        out[(std::size_t(j) * dw + i) * 3 + c] = std::uint8_t(std::clamp(sum / ws, 0, 255));
      }
  return out;
}

TEST(ResampleTest, ConvolutionMatchesTheLiteralAlgorithm) {
  std::mt19937 random(7);
  auto image = MakeImage(53, 41, im24RGB, [&](int, int) { return random() & 0xFFFFFF; });
  const std::pair<int, int> sizes[] = {{20, 13}, {150, 90}, {53, 7}, {9, 100}, {2, 2}};
  // Both the processor's wide kernels and the portable ones.
  for (bool plain : {false, true}) {
    SetPlainKernelsOnly(plain);
    for (int f = rfTriangle; f <= rfLinear; ++f)
      for (auto [dw, dh] : sizes) {
        TImageProc proc(image.get());
        TImBitmap out;
        proc.ResampleTo(out, dw, dh, TResampleFilter(f), false);
        const std::vector<std::uint8_t> want =
            LiteralConvolution(*image, TResampleFilter(f), dw, dh);
        for (int y = 0; y < dh; ++y)
          ASSERT_EQ(0, std::memcmp(out.ScanLine(y), want.data() + std::size_t(y) * dw * 3,
                                   std::size_t(dw) * 3))
              << "plain " << plain << " filter " << f << " size " << dw << "x" << dh << " row "
              << y;
      }
  }
  SetPlainKernelsOnly(false);
}

TEST(ResampleTest, WideAndPortableKernelsAgreeOnGreyPictures) {
  std::mt19937 random(11);
  auto image = MakeImage(211, 97, im8g, [&](int, int) { return random() & 0xFF; });
  const std::pair<int, int> sizes[] = {{50, 23}, {400, 31}, {211, 5}, {17, 300}};
  for (TResampleFilter f : {rfLanczos3, rfMitchell, rfTriangle})
    for (auto [dw, dh] : sizes) {
      TImageProc proc(image.get());
      TImBitmap wide, portable;
      proc.ResampleTo(wide, dw, dh, f, false);
      SetPlainKernelsOnly(true);
      proc.ResampleTo(portable, dw, dh, f, false);
      SetPlainKernelsOnly(false);
      for (int y = 0; y < dh; ++y)
        ASSERT_EQ(0, std::memcmp(wide.ScanLine(y), portable.ScanLine(y), std::size_t(dw)))
            << "filter " << int(f) << " size " << dw << "x" << dh << " row " << y;
    }
}

TEST(ResampleTest, WorkerCountDoesNotChangeTheResult) {
  std::mt19937 random(3);
  auto image = MakeImage(301, 203, im24RGB, [&](int, int) { return random() & 0xFFFFFF; });
  TImageProc proc(image.get());
  TImBitmap one, three;
  SetWorkerCount(1);
  proc.ResampleTo(one, 97, 61, rfLanczos3, false);
  SetWorkerCount(3);
  proc.ResampleTo(three, 97, 61, rfLanczos3, false);
  SetWorkerCount(0);
  for (int y = 0; y < 61; ++y)
    ASSERT_EQ(0, std::memcmp(one.ScanLine(y), three.ScanLine(y), 97 * 3));
}

TEST(ResampleTest, PicturesInTemporaryFilesGiveTheSameResult) {
  std::mt19937 random(5);
  auto inMemory = MakeImage(120, 90, im24RGB, [&](int, int) { return random() & 0xFFFFFF; });
  inMemory->AlphaChannel().SetFull(false);
  TImBitmap::SetDefaultMinFileSize(1024);  // anything larger goes to a temporary file
  auto onDisk = std::make_unique<TImBitmap>();
  onDisk->Assign(*inMemory);
  for (int f = rfNone; f <= rfProjectWB; ++f) {
    TImBitmap fromMemory, fromDisk;
    TImageProc(inMemory.get()).ResampleTo(fromMemory, 50, 170, TResampleFilter(f), false);
    TImageProc(onDisk.get()).ResampleTo(fromDisk, 50, 170, TResampleFilter(f), false);
    ASSERT_EQ(onDisk->Location(), imFile);
    ASSERT_EQ(fromDisk.Location(), imFile);
    ASSERT_EQ(fromDisk.PixelFormat(), fromMemory.PixelFormat());
    for (int y = 0; y < 170; ++y)
      for (int x = 0; x < 50; ++x) {
        ASSERT_EQ(PixelValue(fromDisk, x, y), PixelValue(fromMemory, x, y)) << "filter " << f;
        ASSERT_EQ(PixelValue(*fromDisk.AlphaChannelOpt(), x, y),
                  PixelValue(*fromMemory.AlphaChannelOpt(), x, y));
      }
  }
  TImBitmap::SetDefaultMinFileSize(-1);
}

TEST(ResampleTest, ExtremeShrinkTakesTheNearestPixelInsteadOfBlack) {
  // Shrinking 6000 pixels to 10: every weight rounds to 0.
  auto image =
      MakeImage(6000, 2, im24RGB, [](int x, int) { return x < 3000 ? 0x204060u : 0xC0A080u; });
  TImageProc proc(image.get());
  proc.Resample(10, 2, rfTriangle, false);
  EXPECT_EQ(PixelValue(*image, 0, 0), 0x204060u);
  EXPECT_EQ(PixelValue(*image, 9, 1), 0xC0A080u);
}

TEST(ResampleTest, DegenerateRequestsAreSafe) {
  struct Request {
    int w, h;
    int ew, eh;
  };
  const Request requests[] = {
      {0, 0, 12, 9},
      {-1, -1, 1, 1},
      {1, 1, 1, 1},
      {100000, 1, 100000, 1},
      {1, 100000, 1, 100000},
      {-3, 0, 3, 9},
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
  };
  for (TResampleFilter filter : {rfNone, rfLanczos3, rfFastLinear, rfBicubic, rfProjectWB}) {
    for (const Request& r : requests) {
      auto image = MakeCoded(12, 9, im24RGB);
      TImageProc proc(image.get());
      proc.Resample(r.w, r.h, filter, false);
      if (r.ew == INT_MAX) {  // cannot be had: the picture stays as it was
        EXPECT_EQ(image->Width(), 12);
        continue;
      }
      EXPECT_EQ(image->Width(), r.ew) << r.w << "," << r.h << " filter " << int(filter);
      EXPECT_EQ(image->Height(), r.eh) << r.w << "," << r.h << " filter " << int(filter);
    }
  }
  // A 1 x 1 picture spreads its only pixel under every filter.
  for (int f = rfNone; f <= rfProjectWB; ++f) {
    auto dot = MakeImage(1, 1, im24RGB, [](int, int) { return 0xC0A090u; });
    TImageProc proc(dot.get());
    proc.Resample(5, 4, TResampleFilter(f), false);
    const bool bits = f == rfProjectBW || f == rfProjectWB;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x)
        ASSERT_EQ(PixelValue(*dot, x, y), bits ? 1u : 0xC0A090u) << "filter " << f;
  }
  // Nothing to work on: nothing happens.
  TImBitmap empty;
  TImageProc none(&empty);
  none.Resample(10, 10, rfLanczos3, false);
  EXPECT_TRUE(empty.IsEmpty());
}

}  // namespace
}  // namespace scalvo
