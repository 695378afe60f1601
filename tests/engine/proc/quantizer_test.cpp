/*
 * Checks palette building and colour lookup: NeuralNetSampleFactor's step for picture size or
 * quality, that a TNeuralNetPalette trained on a gradient answers IndexOf with an entry at the
 * least sum of component differences, and that TImQuantizer takes a palette picture's own entries
 * while other formats leave the palette alone.
 */
#include "engine/image/quantizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "engine/image/imbitmap.h"
#include "engine/image/neuquant.h"

namespace scalvo {
namespace {

TEST(NeuralNetSampleFactor, FollowsPictureSizeOrQuality) {
  struct Case {
    std::int64_t pixels;
    int quality;
    int factor;
  };
  // With quality -1 the factor follows the pixel count, 1 below 2000 and 30 from 315077 on; an
  // explicit quality sets it instead, 100 giving 1, 0 giving 30 and 50 giving 15.
  for (const Case c : {Case{1, -1, 1}, Case{1999, -1, 1}, Case{2000, -1, 2}, Case{100000, -1, 11},
                       Case{315076, -1, 29}, Case{315077, -1, 30}, Case{12000000, -1, 30},
                       Case{12000000, 100, 1}, Case{500, 0, 30}, Case{500, 50, 15}})
    EXPECT_EQ(NeuralNetSampleFactor(c.pixels, c.quality), c.factor)
        << c.pixels << " pixels, quality " << c.quality;
}

// Sum of absolute component differences; the largest possible is 3 * 255 = 765.
int Distance(TRGB a, TRGB b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

TEST(TNeuralNetPalette, MapsEveryColourToANearestEntry) {
  TImBitmap image(90, 60, im24RGB);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 90; ++x)
      reinterpret_cast<TRGB*>(image.ScanLine(y))[x] = {std::uint8_t(x * 2 + y), std::uint8_t(y * 4),
                                                       std::uint8_t(255 - x - (x * y) % 40)};
  const TNeuralNetPalette net(image, 64, -1);
  const auto& palette = net.Palette();
  ASSERT_EQ(palette.size(), 64u);
  for (int r = 0; r < 256; r += 5)
    for (int g = 0; g < 256; g += 5)
      for (int b = 0; b < 256; b += 5) {
        const TRGB color{std::uint8_t(b), std::uint8_t(g), std::uint8_t(r)};
        // 1000 is above any possible distance, so the first entry always lowers it.
        int nearest = 1000;
        for (const TRGB entry : palette) nearest = std::min(nearest, Distance(entry, color));
        const int index = net.IndexOf(color);
        ASSERT_TRUE(index >= 0 && index < 64);
        // Ties are allowed: the index must reach some entry at the least distance, not one
        // particular entry.
        ASSERT_EQ(Distance(palette[index], color), nearest) << r << " " << g << " " << b;
      }
}

TEST(TImQuantizer, PaletteImageMapsToItsOwnEntries) {
  // A grey palette in reverse order: the grey ramp's index would point at the wrong entry.
  TImBitmap image(4, 1, im8p);
  for (int i = 0; i < 256; ++i) {
    const auto v = std::uint8_t(255 - i);
    image.SetPalette(i, {v, v, v});
  }
  for (const int colours : {256, 16}) {
    std::vector<TRGB> palette(static_cast<std::size_t>(colours));
    const TImQuantizer quantizer(image, colours, palette.data());
    // The palette is reversed, so entry 3 is 255 - 3 = 252.
    EXPECT_EQ(palette[3], (TRGB{252, 252, 252}));
    EXPECT_EQ(quantizer.GetRGBIndex({252, 252, 252}), 3);
    // Not among the entries handed out: the nearest of them, never an index past them.
    EXPECT_EQ(quantizer.GetRGBIndex({0, 0, 0}), colours - 1);
  }
}

TEST(TImQuantizer, OtherFormatsLeaveThePaletteAndGiveIndexZero) {
  TImBitmap image(2, 2, im48RGB);
  std::vector<TRGB> palette(4, TRGB{1, 2, 3});
  const TImQuantizer quantizer(image, 4, palette.data());
  EXPECT_EQ(palette[0], (TRGB{1, 2, 3}));
  // The palette keeps its old values and any colour looks up to index 0.
  EXPECT_EQ(quantizer.GetRGBIndex({9, 9, 9}), 0);
}

}  // namespace
}  // namespace scalvo
