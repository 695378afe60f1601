// Small pictures for the processing tests: any format, pixels given by a function of
// their position, read back as one number.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include "engine/image/imbitmap.h"

namespace scalvo::test {

// The value of one pixel as a number: the bit, the byte or word, or for the colour
// formats the channels in memory order, lowest byte (or word) first.
inline std::uint64_t PixelValue(const TImBitmap& image, int x, int y) {
  const std::uint8_t* row = image.ScanLine(y);
  if (image.PixelFormat() == im1g) return (row[x >> 3] >> (7 - (x & 7))) & 1;
  const int bytes = image.BitCount() / 8;
  std::uint64_t value = 0;
  std::memcpy(&value, row + std::size_t(x) * bytes, std::size_t(bytes));
  return value;
}

inline void SetPixelValue(TImBitmap& image, int x, int y, std::uint64_t value) {
  std::uint8_t* row = image.ScanLine(y);
  if (image.PixelFormat() == im1g) {
    const std::uint8_t bit = std::uint8_t(0x80 >> (x & 7));
    row[x >> 3] = value & 1 ? row[x >> 3] | bit : row[x >> 3] & ~bit;
    return;
  }
  const int bytes = image.BitCount() / 8;
  std::memcpy(row + std::size_t(x) * bytes, &value, std::size_t(bytes));
}

using PixelFunction = std::function<std::uint64_t(int x, int y)>;

inline std::unique_ptr<TImBitmap> MakeImage(int width, int height, TImPixelFormat format,
                                            const PixelFunction& value) {
  auto image = std::make_unique<TImBitmap>(width, height, format);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) SetPixelValue(*image, x, y, value(x, y));
  return image;
}

// Every pixel tells where it came from: (x, y) with x and y below 256 in the two lowest
// bytes (im1g: a checkerboard of x + y).
inline std::uint64_t Coordinates(TImPixelFormat format, int x, int y) {
  switch (format) {
    case im1g:
      return std::uint64_t(x + y) & 1;
    case im8g:
    case im8p:
      return std::uint64_t(x * 16 + y) & 0xFF;
    default:
      return std::uint64_t(x) | std::uint64_t(y) << 8;
  }
}

inline std::unique_ptr<TImBitmap> MakeCoded(int width, int height, TImPixelFormat format) {
  return MakeImage(width, height, format,
                   [format](int x, int y) { return Coordinates(format, x, y); });
}

}  // namespace scalvo::test
