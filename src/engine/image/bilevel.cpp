/*
 * Packs rows of grey or dither levels into 1-bit rows, eight pixels per byte. PackRow does the
 * packing for both the ordered dither and the fixed threshold, and OtsuThreshold picks the
 * threshold for PackThresholdRow from a histogram.
 */
#include "engine/image/bilevel.h"

#include <cstring>

namespace scalvo {

const std::uint8_t kOrderedDither[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

namespace {

// Packs width pixels, eight to a byte; white(x) says whether pixel x is set.
template <class White>
void PackRow(int width, std::uint8_t* bits, White white) {
  // Clearing the row first means only white pixels need to set a bit: width 10 takes 2 bytes, and
  // pixel 9 is bit 0x40 of the second.
  std::memset(bits, 0, std::size_t((width + 7) / 8));
  for (int x = 0; x < width; ++x)
    if (white(x)) bits[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
}

}  // namespace

void PackOrderedRow(const std::uint8_t* levels, int width, int y, std::uint8_t* bits) {
  const int row = y & 7;
  // Level 64 exceeds every matrix entry and level 0 exceeds none, so they give all white and all
  // black.
  PackRow(width, bits, [&](int x) { return levels[x] > kOrderedDither[x & 7][row]; });
}

int OtsuThreshold(const std::array<std::uint64_t, 256>& histogram) {
  double total = 0, levelSum = 0;
  for (int i = 0; i < 256; ++i) {
    total += double(histogram[i]);
    levelSum += double(i) * double(histogram[i]);
  }
  int threshold = 127;
  double best = -1, darkCount = 0, darkSum = 0;
  // Levels up to i form the dark side. The unscaled between-class variance is maximised, and an
  // empty histogram keeps 127.
  for (int i = 0; i < 255; ++i) {
    darkCount += double(histogram[i]);
    darkSum += double(i) * double(histogram[i]);
    const double lightCount = total - darkCount;
    if (darkCount == 0) continue;
    if (lightCount == 0) break;
    const double meanGap = darkSum / darkCount - (levelSum - darkSum) / lightCount;
    const double between = darkCount * lightCount * meanGap * meanGap;
    if (between > best) {
      best = between;
      threshold = i;
    }
  }
  return threshold;
}

void PackThresholdRow(const std::uint8_t* grey, int width, int threshold, std::uint8_t* bits) {
  PackRow(width, bits, [&](int x) { return grey[x] > threshold; });
}

}  // namespace scalvo
