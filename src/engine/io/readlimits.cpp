/*
 * Keeps the program-wide pixel limit in one relaxed atomic and checks picture sizes against it.
 */
#include "engine/io/readlimits.h"

#include <atomic>

namespace scalvo {

namespace {
std::atomic<std::int64_t> g_maxPicturePixels{kMaxPicturePixels};
}  // namespace

std::int64_t MaxPicturePixels() {
  return g_maxPicturePixels.load(std::memory_order_relaxed);
}

void SetMaxPicturePixels(std::int64_t pixels) {
  g_maxPicturePixels.store(pixels < 1 ? kMaxPicturePixels : pixels, std::memory_order_relaxed);
}

bool PictureSizeAllowed(std::int64_t width, std::int64_t height) {
  if (width < 1 || height < 1) return false;
  const std::int64_t limit = MaxPicturePixels();
  // Dividing rather than multiplying avoids overflow; with limit 100 and height 7, widths up to 14
  // pass.
  return width <= limit / height;
}

}  // namespace scalvo
