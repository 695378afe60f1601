// Black-and-white packing shared by the colour reduction and the pixel conversion: the
// ordered dither and the automatic global threshold.
#pragma once

#include <array>
#include <cstdint>

namespace scalvo {

// The 8 x 8 ordered-dither matrix, indexed [x mod 8][y mod 8].
extern const std::uint8_t kOrderedDither[8][8];

// Packs one row of dither levels (0..64) into 1-bit pixels, leftmost pixel in the most
// significant bit: white where the level is above the matrix entry of (x, y).
void PackOrderedRow(const std::uint8_t* levels, int width, int y, std::uint8_t* bits);

// Otsu's threshold of a grey histogram: the level that best separates dark from light.
// A histogram with a single level gives 127.
int OtsuThreshold(const std::array<std::uint64_t, 256>& histogram);

// Packs one row of grey levels: white where the level is above the threshold.
void PackThresholdRow(const std::uint8_t* grey, int width, int threshold, std::uint8_t* bits);

}  // namespace scalvo
