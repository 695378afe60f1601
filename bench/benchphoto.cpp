/*
 * Provides the one picture the kernel benchmarks share. A binary PPM named by SCALVO_BENCH_PHOTO
 * is read first. If the variable is unset, empty or names a file that does not read, a made-up
 * picture is used instead. Both come back as im24RGB bitmaps with bytes in blue, green, red order.
 */
#include "benchphoto.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>

namespace scalvo {
namespace {

std::unique_ptr<TImBitmap> ReadPpm(const char* path) {
  std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path, "rb"), &std::fclose);
  int width = 0, height = 0, maxValue = 0;
  // Only a maxval of 255 is accepted, so each sample is one byte. The fgetc eats the single
  // whitespace byte that ends the header.
  if (!file || std::fscanf(file.get(), "P6 %d %d %d", &width, &height, &maxValue) != 3 ||
      maxValue != 255 || std::fgetc(file.get()) == EOF)
    return nullptr;
  auto image = std::make_unique<TImBitmap>(width, height, im24RGB);
  for (int y = 0; y < height && !image->IsEmpty(); ++y) {
    std::uint8_t* row = image->ScanLine(y);
    // A short row means the file ended early, and the caller then falls back to the made-up
    // picture.
    if (std::fread(row, 3, std::size_t(width), file.get()) != std::size_t(width)) return nullptr;
    for (int x = 0; x < width; ++x) std::swap(row[3 * x], row[3 * x + 2]);  // RGB to BGR
  }
  return image;
}

std::unique_ptr<TImBitmap> MakePhoto(int width, int height) {
  auto image = std::make_unique<TImBitmap>(width, height, im24RGB);
  std::mt19937 random(42);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image->ScanLine(y);
    for (int x = 0; x < width; ++x) {
      // Each ramp runs from 0 to 254 and base is their mean. For example, at x = width / 2, y = 0
      // this gives 127 / 2 = 63.
      const int base = (x * 255 / width + y * 255 / height) / 2;
      // The noise lies in -16..15, and the fixed seed makes it the same on every run.
      const int n = int(random() % 32) - 16;
      row[3 * x] = std::uint8_t(std::clamp(base + n, 0, 255));
      row[3 * x + 1] = std::uint8_t(std::clamp(255 - base + n, 0, 255));
      row[3 * x + 2] = std::uint8_t(std::clamp(((x ^ y) & 0xFF) + n, 0, 255));
    }
  }
  return image;
}

}  // namespace

std::unique_ptr<TImBitmap> LoadBenchPhoto(int width, int height) {
  const char* path = std::getenv("SCALVO_BENCH_PHOTO");
  auto image = path && *path ? ReadPpm(path) : nullptr;
  // The bytes at 0, 1 and 2 get a diagonal ramp, its inverse and an x ^ y pattern.
  return image ? std::move(image) : MakePhoto(width, height);
}

}  // namespace scalvo
