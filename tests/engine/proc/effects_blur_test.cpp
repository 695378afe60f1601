/*
 * Tests TImageProc::Blur against ReferenceBlur, a separable Gaussian of 201 taps written in plain
 * int64 loops, one colour channel at a time. Each test extracts the channels with Channel before
 * the blur, because Blur changes the picture in place. The tests cover 24-bit pictures in memory
 * and on disk, grey pictures, radii of zero or below, 1-bit pictures that become grey, an empty
 * bitmap, AutoConvertFormat turned off, and progress reports.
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

using test::MakeImage;
using test::PixelValue;

// A busy picture: every component depends on position in its own way.
std::uint64_t Noise(int x, int y) {
  // Each salt picks a different 8-bit slice of a hash of the position.
  const auto c = [&](int salt) {
    return std::uint64_t((x * 7 + y * 13 + salt) * 2654435761u >> 24 & 0xFF);
  };
  // Salts 1, 2 and 3 fill bits 0-7, 8-15 and 16-23.
  return c(1) | c(2) << 8 | c(3) << 16;
}

// The blur written the plain way: double weights turned into integers, each pass an int64
// sum over clamped positions, column by column for the second pass.
std::vector<std::vector<int>> ReferenceBlur(std::vector<std::vector<int>> p, double radius) {
  const int h = int(p.size()), w = int(p[0].size());
  double total = 0;
  for (int i = -100; i <= 100; ++i) total += std::exp(-(i / radius) * (i / radius) / 2);
  std::vector<std::int64_t> weight(201);
  for (int i = -100; i <= 100; ++i)
    weight[i + 100] =
        std::int64_t(std::nearbyint(std::exp(-(i / radius) * (i / radius) / 2) * 65536 / total));
  auto q = p;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::int64_t sum = 32768;
      for (int i = -100; i <= 100; ++i) sum += weight[i + 100] * p[y][std::clamp(x + i, 0, w - 1)];
      q[y][x] = int(sum >> 16);
    }
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) {
      std::int64_t sum = 32768;
      for (int i = -100; i <= 100; ++i) sum += weight[i + 100] * q[std::clamp(y + i, 0, h - 1)][x];
      p[y][x] = int(sum >> 16);
    }
  return p;
}

// Extracts the byte at shift from each pixel into a plane of ints.
std::vector<std::vector<int>> Channel(const TImBitmap& image, int shift) {
  std::vector<std::vector<int>> plane(image.Height(), std::vector<int>(image.Width()));
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x)
      plane[y][x] = int(PixelValue(image, x, y) >> shift & 0xFF);
  return plane;
}

TEST(BlurTest, MatchesPlainReferenceInEveryChannelOnStripsAndOnDisk) {
  // 600 pixels wide: several column strips; 21 high: the kernel of radius 8 overhangs.
  for (double radius : {0.7, 4.0, 8.0})
    for (bool onDisk : {false, true}) {
      auto image = std::make_unique<TImBitmap>();
      // A MinFileSize of 1 puts the pixels in a file, as the next assertion checks.
      if (onDisk) image->MinFileSize = 1;
      ASSERT_TRUE(image->Allocate(600, 21, im24RGB));
      ASSERT_EQ(image->Location(), onDisk ? imFile : imMemory);
      for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 600; ++x) test::SetPixelValue(*image, x, y, Noise(x, y));
      std::vector<std::vector<int>> expected[3];
      // The expected planes are computed before Blur, which overwrites the picture.
      for (int c = 0; c < 3; ++c) expected[c] = ReferenceBlur(Channel(*image, 8 * c), radius);
      TImageProc proc(image.get());
      proc.Blur(radius);
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(Channel(*image, 8 * c), expected[c])
            << radius << " channel " << c << " disk " << onDisk;
    }
}

TEST(BlurTest, GreyImagesAndOnePixelStripsUseTheSameKernel) {
  // One pixel wide means the horizontal pass sees only clamped copies of the same pixel.
  auto grey = MakeImage(1, 30, im8g, [](int, int y) { return std::uint64_t(y * 8); });
  const auto expected = ReferenceBlur(Channel(*grey, 0), 4.0);
  TImageProc proc(grey.get());
  proc.Blur(4.0);
  EXPECT_EQ(grey->PixelFormat(), im8g);
  EXPECT_EQ(Channel(*grey, 0), expected);
}

TEST(BlurTest, OneBitImageBecomesGreyAndZeroRadiusDoesNothing) {
  auto bits = test::MakeCoded(16, 4, im1g);
  TImageProc proc(bits.get());
  // Radii of zero or below leave the picture and its format alone.
  proc.Blur(0);
  proc.Blur(-3);
  EXPECT_EQ(bits->PixelFormat(), im1g);
  proc.Blur(1.0);
  EXPECT_EQ(bits->PixelFormat(), im8g);
  // With AutoConvertFormat off, a 48-bit picture keeps its format.
  proc.AutoConvertFormat = false;
  auto wide = test::MakeCoded(4, 4, im48RGB);
  proc.SetAttachedBitmap(wide.get());
  proc.Blur(2.0);
  EXPECT_EQ(wide->PixelFormat(), im48RGB);
  TImBitmap empty;
  // The same proc is reused on an empty bitmap, which must stay empty.
  proc.SetAttachedBitmap(&empty);
  proc.Blur(2.0);
  EXPECT_TRUE(empty.IsEmpty());
}

TEST(BlurTest, ProgressClimbsWithoutRepeats) {
  auto image = MakeImage(50, 50, im24RGB, Noise);
  TImageProc proc(image.get());
  std::vector<int> seen;
  proc.OnProgress = [&](int p) { seen.push_back(p); };
  proc.Blur(2.0);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), 0);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // adjacent_find finds no equal neighbours, so no value is reported twice.
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
  EXPECT_LE(seen.back(), 100);
}

}  // namespace
}  // namespace scalvo
