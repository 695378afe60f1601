/*
 * Turns a filter and a pair of lengths into per-destination lists of 8-bit fixed-point source
 * weights for a separable convolution. KernelSupport and KernelValue give each filter's reach and
 * shape. BuildWeightTable samples that shape around every destination centre, stretching it when
 * shrinking, and mirrors out-of-range indices with Reflect. It then merges them into one
 * contiguous window per destination and notes whether a float division of the channel sums stays
 * exact.
 */
#include "engine/proc/resample/resampleweights.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace scalvo {

namespace {

// Normalised sinc, sin(pi x) / (pi x), with the 0/0 case at x = 0 set to its limit 1.
double Sinc(double x) {
  if (x == 0) return 1;
  x *= std::numbers::pi;
  return std::sin(x) / x;
}

// Mirrors without repeating the edge pixel: -1 reads 1 and length reads length - 1; the clamp
// catches indices more than one length out.
int Reflect(int j, int length) {
  if (j < 0) j = -j;
  if (j >= length) j = 2 * length - 1 - j;
  return std::clamp(j, 0, length - 1);
}

}  // namespace

double KernelSupport(TResampleFilter filter) {
  switch (filter) {
    case rfBell:
      return 1.5;
    case rfBSpline:
    case rfMitchell:
      return 2.0;
    case rfLanczos3:
      return 3.0;
    // Triangle, Hermite, Nearest, Linear and any other value reach 1.
    default:
      return 1.0;
  }
}

double KernelValue(TResampleFilter filter, double x) {
  const double a = std::fabs(x);
  switch (filter) {
    case rfTriangle:
      return a < 1 ? 1 - a : 0;
    case rfHermite:
      return a < 1 ? (2 * a - 3) * x * x + 1 : 0;
    case rfBell:
      if (a < 0.5) return 0.75 - x * x;
      if (a < 1.5) return 0.5 * (a - 1.5) * (a - 1.5);
      return 0;
    case rfBSpline:
      if (a < 1) return 0.5 * a * a * a - x * x + 2.0 / 3.0;
      if (a < 2) return (2 - a) * (2 - a) * (2 - a) / 6;
      return 0;
    case rfLanczos3:
      return a < 3 ? Sinc(x) * Sinc(x / 3) : 0;
    case rfMitchell:
      if (a < 1) return (7 * a * a * a - 12 * x * x + 16.0 / 3.0) / 6;
      if (a < 2) return (-7.0 / 3.0 * a * a * a + 12 * x * x - 20 * a + 32.0 / 3.0) / 6;
      return 0;
    case rfNearest:
      // Half-open, so a sample exactly halfway between two pixels counts for only one of them.
      return x > -0.5 && x <= 0.5 ? 1 : 0;
    case rfLinear:
      if (x >= 0 && x < 1) return 1 - x;
      if (x >= -1 && x < 0) return x + 1;
      return 0;
    default:
      return 0;
  }
}

TWeightTable BuildWeightTable(TResampleFilter filter, int srcLen, int dstLen) {
  TWeightTable table;
  if (srcLen < 1 || dstLen < 1) return table;
  // Map the first and the last pixel centres of both images onto each other.
  const double scale =
      srcLen == 1 || dstLen == 1 ? double(dstLen) / srcLen : double(dstLen - 1) / (srcLen - 1);
  const double support = KernelSupport(filter);
  const bool shrinking = scale < 1;
  // Shrinking stretches the kernel to 1 / scale source pixels and lowers its height by scale, so
  // the weights still sum to about 256. For example, Triangle from 9 to 3 pixels gives scale 0.25,
  // radius 4 and factor 64, and centre 4 gets the weights 16, 32, 48, 64, 48, 32, 16.
  const double radius = shrinking ? support / scale : support;
  const double factor = shrinking ? 256 * scale : 256;
  try {
    table.windows.resize(std::size_t(dstLen));
    std::vector<std::pair<int, int>> pairs;  // (reflected source index, weight)
    std::vector<int> merged;                 // weights by source index over the window
    for (int i = 0; i < dstLen; ++i) {
      const double centre = i / scale;
      const int from = int(std::floor(centre - radius));
      const int to = int(std::ceil(centre + radius));
      int first = srcLen, last = -1;
      pairs.clear();
      for (int j = from; j <= to; ++j) {
        const double x = shrinking ? (centre - j) * scale : centre - j;
        const int w = int(std::nearbyint(KernelValue(filter, x) * factor));
        // Zero weights are dropped so they do not widen the window.
        if (w == 0) continue;
        const int index = Reflect(j, srcLen);
        pairs.emplace_back(index, w);
        first = std::min(first, index);
        last = std::max(last, index);
      }
      if (pairs.empty()) {
        // Every weight rounded to 0: the nearest source pixel stands in.
        const int nearest = std::clamp(int(std::nearbyint(centre)), 0, srcLen - 1);
        pairs.emplace_back(nearest, 256);
        first = last = nearest;
      }
      TWeightWindow& window = table.windows[std::size_t(i)];
      window.first = first;
      window.count = last - first + 1;
      window.offset = int(table.weights.size());
      merged.assign(std::size_t(window.count), 0);
      // Indices that reflect onto the same source pixel, as happens near the edges, add into one
      // entry.
      for (const auto& [index, w] : pairs) merged[std::size_t(index - first)] += w;
      long long sum = 0, magnitude = 0;
      for (int w : merged) {
        // A single weight beyond 16 bits empties the whole table.
        if (w < INT16_MIN || w > INT16_MAX) return {};
        sum += w;
        magnitude += std::abs(w);
        table.weights.push_back(std::int16_t(w));
      }
      window.sum = int(sum);
      window.exact = sum >= 1 && sum < (1 << 15) && magnitude * 255 < (1 << 24);
      table.maxCount = std::max(table.maxCount, window.count);
    }
  } catch (const std::bad_alloc&) {
    return {};
  }
  return table;
}

}  // namespace scalvo
