/*
 * Checks TImageProc's convolution, filter presets and sharpening against arithmetic done by hand
 * or by plain reference loops. Noise gives each coordinate a fixed colour, so a picture can be
 * rebuilt identically in memory or in a temporary file. Flat-colour cases pin down the level each
 * filter leaves on a single-colour picture. ReferenceConvolve and the sums inside the preset and
 * sharpen tests recompute each component so whole results can be compared as flat vectors. Other
 * tests vary worker counts and file-backed pictures, pass invalid arguments, and check where
 * progress callbacks run. SetWorkerCount is global state, so each test that raises it sets it back
 * to 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "engine/image/imbitmap.h"
#include "engine/proc/imageproc.h"
#include "engine/proc/workers.h"
#include "testimages.h"

namespace scalvo {
namespace {

using test::MakeImage;
using test::PixelValue;

// Gives a fixed pseudo-random colour for a coordinate: each component is bits 24 to 31 of an
// unsigned 32-bit product, with salts 1, 2 and 3 making the three components differ.
std::uint64_t Noise(int x, int y) {
  const auto c = [&](int salt) {
    return std::uint64_t((x * 7 + y * 13 + salt) * 2654435761u >> 24 & 0xFF);
  };
  return c(1) | c(2) << 8 | c(3) << 16;
}

// c selects a byte of the pixel value: 0 the low byte, 2 the third.
int Component(const TImBitmap& image, int x, int y, int c) {
  return int(PixelValue(image, x, y) >> (8 * c) & 0xFF);
}

// The weights sum to 1, so a flat picture keeps its level at factor 1 and doubles, clamped at 255,
// at factor 2.
const double kEmbossKernel[] = {-2, -1, 0, -1, 1, 1, 0, 1, 2};

// expected maps the grey level of a flat input to the grey level every pixel must then hold.
struct FlatCase {
  const char* name;
  std::function<void(TImageProc&)> apply;
  int (*expected)(int level);
};

int Same(int v) {
  return v;
}
// Used for the Edges preset, which the table expects to turn any flat level into 0.
int Zero(int) {
  return 0;
}

// clang-format off
const FlatCase kFlatCases[] = {
    {"Blur 4", [](TImageProc& p) { p.Blur(4.0); }, Same},
    {"Blur 8", [](TImageProc& p) { p.Blur(8.0); }, Same},
    {"Sharpen", [](TImageProc& p) { p.Sharpen(10, 4); }, Same},
    {"Sharpen More", [](TImageProc& p) { p.Sharpen(20, 8); }, Same},
    {"preset Blur", [](TImageProc& p) { p.ApplyFilterPreset(1); }, Same},
    {"preset None", [](TImageProc& p) { p.ApplyFilterPreset(0); }, Same},
    {"preset Emboss", [](TImageProc& p) { p.ApplyFilterPreset(3); }, Same},
    {"preset Edges", [](TImageProc& p) { p.ApplyFilterPreset(2); }, Zero},
    {"preset High Pass 1", [](TImageProc& p) { p.ApplyFilterPreset(4); }, Same},
    {"preset Low Pass 1", [](TImageProc& p) { p.ApplyFilterPreset(7); }, [](int v) { return v * 9 / 10; }},
    {"preset Low Pass 2", [](TImageProc& p) { p.ApplyFilterPreset(8); }, Same},
    {"Emboss kernel", [](TImageProc& p) { p.Convolve(kEmbossKernel, 3, 3, 1.0); }, Same},
    {"Emboss effect", [](TImageProc& p) { p.Convolve(kEmbossKernel, 3, 3, 1.0); p.ApplyFilterPreset(3); }, Same},
    {"Convolve factor 2", [](TImageProc& p) { p.Convolve(kEmbossKernel, 3, 3, 2.0); }, [](int v) { return std::min(2 * v, 255); }},
};
// clang-format on

TEST(FilterTest, FlatPicturesGiveTheLevelsTheArithmeticSays) {
  // The 1 x 5 and 6 x 1 sizes make every kernel position reach past an edge, testing how borders
  // are filled.
  for (const FlatCase& c : kFlatCases)
    for (int level : {0, 1, 77, 128, 255})
      for (auto [w, h] : {std::pair{9, 7}, std::pair{1, 5}, std::pair{6, 1}}) {
        // Multiplying by 0x010101 copies the level into all three bytes, so 77 becomes 0x4D4D4D.
        const std::uint64_t colour = std::uint64_t(level) * 0x010101;
        auto image = MakeImage(w, h, im24RGB, [&](int, int) { return colour; });
        TImageProc proc(image.get());
        c.apply(proc);
        const std::uint64_t want = std::uint64_t(c.expected(level)) * 0x010101;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            ASSERT_EQ(PixelValue(*image, x, y), want)
                << c.name << " level " << level << " " << w << "x" << h;
      }
}

// The convolution written the plain way: a clamped double loop per pixel and component.
std::vector<int> ReferenceConvolve(const TImBitmap& image, const std::vector<double>& kernel,
                                   int kw, int kh, double factor) {
  const int w = image.Width(), h = image.Height();
  std::vector<int> out;
  // Loops y, x, c in the same order as Components, so the two vectors compare element by element.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        // Kernel entries are row-major: entry j sits at column j % kw and row j / kw, centred by
        // kw / 2 and kh / 2; for a 5 x 3 kernel, j = 7 is column 2, row 1, the centre.
        for (int j = 0; j < kw * kh; ++j) {
          // Clamping repeats the edge pixels for kernel positions outside the picture.
          const int sx = std::clamp(x + j % kw - kw / 2, 0, w - 1);
          const int sy = std::clamp(y + j / kw - kh / 2, 0, h - 1);
          sum += kernel[j] * Component(image, sx, sy, c);
        }
        // nearbyint rounds halves to even in the default rounding mode; with factor 0.5 a sum of 5
        // gives 2.5 and then 2, and a sum of 7 gives 3.5 and then 4.
        out.push_back(int(std::clamp(std::nearbyint(sum * factor), 0.0, 255.0)));
      }
  return out;
}

std::vector<int> Components(const TImBitmap& image) {
  std::vector<int> out;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x)
      for (int c = 0; c < 3; ++c) out.push_back(Component(image, x, y, c));
  return out;
}

TEST(ConvolveTest, BandsOfAnyWorkerCountAndTheDiskAgreeWithThePlainLoop) {
  // Uneven weights, a 5 x 3 kernel and a factor that makes halves: rounding, clamping
  // and every band border are exercised.
  const std::vector<double> kernel = {0.5, -1,  2, 0.25, 0,   1, 3,    -2.5,
                                      1,   0.5, 0, -1,   1.5, 2, -0.75};
  // source only feeds the reference; each run below fills a fresh bitmap with the same Noise
  // values.
  auto source = MakeImage(37, 23, im24RGB, Noise);
  const auto expected = ReferenceConvolve(*source, kernel, 5, 3, 0.5);
  // 40 workers is more than the picture's 23 rows.
  for (int workers : {1, 2, 3, 40})
    for (bool onDisk : {false, true}) {
      auto image = std::make_unique<TImBitmap>();
      // MinFileSize must be set before Allocate to put the pixels in a temporary file.
      if (onDisk) image->MinFileSize = 1;
      image->Allocate(37, 23, im24RGB);
      for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) test::SetPixelValue(*image, x, y, Noise(x, y));
      // The worker count is global, so it is set per run and set back to 0 after the loops.
      SetWorkerCount(workers);
      TImageProc proc(image.get());
      // The vector overload of Convolve, where the other tests pass a plain array.
      proc.Convolve(kernel, 5, 3, 0.5);
      ASSERT_EQ(Components(*image), expected) << workers << " workers, disk " << onDisk;
    }
  SetWorkerCount(0);
}

TEST(ConvolveTest, BadArgumentsLeaveThePictureAndProgressComesOnTheCallingThread) {
  auto image = MakeImage(5, 40, im24RGB, Noise);
  const auto before = Components(*image);
  TImageProc proc(image.get());
  // A factor of 0 and a width of 0 are invalid like the short kernel, and must leave the picture
  // as it was.
  proc.Convolve(kEmbossKernel, 3, 3, 0.0);
  proc.Convolve(kEmbossKernel, 5, 5, 1.0);  // kernel too short for the sizes
  proc.Convolve(kEmbossKernel, 0, 3, 1.0);
  // Preset indices 9 and -1 are expected to be ignored as well.
  proc.ApplyFilterPreset(9);
  proc.ApplyFilterPreset(-1);
  EXPECT_EQ(Components(*image), before);

  // With two workers, progress would come from another thread if it were not passed back to the
  // caller.
  SetWorkerCount(2);
  std::vector<int> seen;
  const auto caller = std::this_thread::get_id();
  proc.OnProgress = [&](int p) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    seen.push_back(p);
  };
  proc.Convolve(kEmbossKernel, 3, 3, 1.0);
  // The count is reset before the assertions, so a failing ASSERT cannot skip the reset.
  SetWorkerCount(0);
  ASSERT_FALSE(seen.empty());
  // Progress values must not go down and must end at exactly 100.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 100);
}

TEST(ConvolveTest, OtherFormatsAreBroughtToColourFirst) {
  auto grey = test::MakeCoded(6, 4, im8g);
  TImageProc proc(grey.get());
  proc.Convolve(kEmbossKernel, 3, 3, 1.0);
  // The 8-bit grey picture is expected to be turned to 24-bit colour before filtering.
  EXPECT_EQ(grey->PixelFormat(), im24RGB);
  auto bits = test::MakeCoded(6, 4, im1g);
  // The same processor is pointed at another bitmap; Sharpen must convert that one too.
  proc.SetAttachedBitmap(bits.get());
  proc.Sharpen(10, 4);
  EXPECT_EQ(bits->PixelFormat(), im24RGB);
}

TEST(FilterTest, PicturesInATemporaryFileGiveTheSameResults) {
  // clang-format off
  const std::function<void(TImageProc&)> ops[] = {
      [](TImageProc& p) { p.ApplyFilterPreset(5); },
      [](TImageProc& p) { p.Sharpen(20, 8); },
      [](TImageProc& p) { p.HistAutoEqualize(); },
      [](TImageProc& p) { p.Colorize(40, 54, 1.1); p.HSVvar(10, 5, -10); p.RemoveRedEyes(); },
      [](TImageProc& p) { p.Negative(); p.RoundImage(5, 7); p.AddSoftShadow(3.0, -2, 5, true, 0xFF, 60); },
  };
  // clang-format on
  for (std::size_t i = 0; i < std::size(ops); ++i) {
    auto inMemory = MakeImage(23, 17, im24RGB, Noise);
    auto onDisk = std::make_unique<TImBitmap>();
    onDisk->MinFileSize = 1;
    onDisk->Allocate(23, 17, im24RGB);
    // Confirms the bitmap really lives in a file, so the comparison covers the file path.
    ASSERT_EQ(onDisk->Location(), imFile);
    for (int y = 0; y < 17; ++y)
      for (int x = 0; x < 23; ++x) test::SetPixelValue(*onDisk, x, y, Noise(x, y));
    TImageProc a(inMemory.get()), b(onDisk.get());
    ops[i](a);
    ops[i](b);
    // Widths are compared first, so a size change shows as its own failure, not as a long vector
    // mismatch.
    ASSERT_EQ(onDisk->Width(), inMemory->Width());
    EXPECT_EQ(Components(*onDisk), Components(*inMemory)) << "operation " << i;
    // Alpha is compared only when the in-memory run produced a channel.
    if (inMemory->HasAlphaChannel()) {
      for (int y = 0; y < inMemory->Height(); ++y)
        for (int x = 0; x < inMemory->Width(); ++x)
          ASSERT_EQ(PixelValue(onDisk->AlphaChannel(), x, y),
                    PixelValue(inMemory->AlphaChannel(), x, y));
    }
  }
}

TEST(ApplyFilterTest, EveryPresetMatchesThePlainSum) {
  auto source = MakeImage(11, 6, im24RGB, Noise);
  for (int preset = 0; preset < kFilterPresetCount; ++preset) {
    auto image = MakeImage(11, 6, im24RGB, Noise);
    TImageProc(image.get()).ApplyFilterPreset(preset);
    // The preset's nine weights and divisor, for recomputing each component by hand.
    const TGraphFilter& f = FilterPreset(preset);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 11; ++x)
        for (int c = 0; c < 3; ++c) {
          int m = 0;
          // The 3 x 3 window is clamped at the edges like ReferenceConvolve, with offsets j % 3 -
          // 1 and j / 3 - 1.
          for (int j = 0; j < 9; ++j)
            m += f.Values[j] * Component(*source, std::clamp(x + j % 3 - 1, 0, 10),
                                         std::clamp(y + j / 3 - 1, 0, 5), c);
          // The sum's absolute value is divided in integers, a divisor of 0 counting as 1, and
          // capped at 255; for example m = -30 with divisor 4 gives 7.
          const int want = std::min(std::abs(m) / (f.Divisor ? f.Divisor : 1), 255);
          ASSERT_EQ(Component(*image, x, y, c), want)
              << FilterPresetName(preset) << " " << x << "," << y;
        }
  }
  // Names are looked up by the same index as the presets.
  EXPECT_STREQ(FilterPresetName(3), "Emboss");
  EXPECT_STREQ(FilterPresetName(8), "Low Pass 2");
}

TEST(SharpenTest, MatchesTheWindowAverageWithoutCentreRowAndColumn) {
  auto source = MakeImage(13, 9, im24RGB, Noise);
  for (auto [intensity, neighbourhood] : {std::pair{10, 4}, std::pair{20, 8}, std::pair{-5, 3}}) {
    auto image = MakeImage(13, 9, im24RGB, Noise);
    TImageProc(image.get()).Sharpen(intensity, neighbourhood);
    // The window side is 2 * r + 1: a neighbourhood of 4 gives 5 x 5, 8 gives 9 x 9, and 3 gives 3
    // x 3.
    const int r = neighbourhood / 2;
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 13; ++x)
        for (int c = 0; c < 3; ++c) {
          int sum = 0, count = 0;
          for (int sy = y - r; sy <= y + r; ++sy)
            for (int sx = x - r; sx <= x + r; ++sx)
              if (sy != y && sx != x && sy >= 0 && sy < 9 && sx >= 0 && sx < 13) {
                sum += Component(*source, sx, sy, c);
                ++count;
              }
          const int p = Component(*source, x, y, c);
          // sum / count is an integer average, and the difference is scaled by intensity / 10, so
          // intensity -5 pulls the pixel half way towards the average; trunc cuts towards zero
          // before clamping.
          const double v = std::trunc(p + (p - sum / count) * (intensity / 10.0));
          ASSERT_EQ(Component(*image, x, y, c), int(std::clamp(v, 0.0, 255.0)))
              << intensity << "/" << neighbourhood << " at " << x << "," << y;
        }
  }
}

TEST(SharpenTest, PixelsWithoutNeighboursStayAsTheyAre) {
  // A one-pixel strip, or a neighbourhood of 0 or 1, has nothing to sharpen against.
  for (auto [w, h, n] : {std::tuple{9, 1, 4}, std::tuple{1, 9, 8}, std::tuple{6, 6, 1}}) {
    auto image = MakeImage(w, h, im24RGB, Noise);
    TImageProc(image.get()).Sharpen(20, n);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(PixelValue(*image, x, y), Noise(x, y));
  }
}

}  // namespace
}  // namespace scalvo
