// The Gaussian blur: two one-dimensional passes with 32-bit fixed-point weights.
#include "engine/proc/blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/image/imbitmap.h"
#include "engine/proc/effectrows.h"
#include "engine/proc/imageproc.h"
#include "engine/proc/rowaccess.h"

namespace scalvo {

namespace {

constexpr int kMaxReach = 100;

// Integer weights W(0) .. W(k) of the symmetric kernel, trimmed to k, the last offset
// whose weight is not 0 (at least 1).
std::vector<std::int32_t> BlurWeights(double radius) {
  double w[kMaxReach + 1];
  for (int i = 0; i <= kMaxReach; ++i) w[i] = std::exp(-(i / radius) * (i / radius) / 2);
  double sum = 0;
  for (int i = -kMaxReach; i <= kMaxReach; ++i) sum += w[std::abs(i)];
  std::vector<std::int32_t> weights(kMaxReach + 1);
  for (int i = 0; i <= kMaxReach; ++i)
    weights[i] = std::int32_t(std::nearbyint(w[i] * 65536 / sum));
  int k = kMaxReach;
  while (k > 1 && weights[k] == 0) --k;
  weights.resize(std::size_t(k) + 1);
  return weights;
}

// The sums run in float: every product of a weight (below 65,536, and below 32,768 off
// the centre) with a component or the sum of two is a whole number below 2^24, and so is
// every partial sum, so float holds them exactly while the loops vectorise.
inline std::uint8_t Scaled(float sum) {
  return std::uint8_t((std::uint32_t(sum) + 32768) >> 16);
}

// out[j] = W(0) x centre[j] + sum over i of W(i) x (centre[j - i x step] + centre[j + i x step]).
void Accumulate(const std::vector<float>& weights, const float* const* below,
                const float* const* above, const float* centre, int n, float* out) {
  const float w0 = weights[0];
  for (int j = 0; j < n; ++j) out[j] = w0 * centre[j];
  for (std::size_t i = 1; i < weights.size(); ++i) {
    const float wi = weights[i];
    const float* lo = below[i];
    const float* hi = above[i];
    for (int j = 0; j < n; ++j) out[j] += wi * (lo[j] + hi[j]);
  }
}

void HorizontalPass(TImBitmap& image, const std::vector<float>& weights, int channels,
                    TPercentReporter& progress) {
  const int w = image.Width(), h = image.Height(), k = int(weights.size()) - 1;
  const int n = w * channels;
  std::vector<float> padded(std::size_t(w + 2 * k) * channels);
  std::vector<float> sums(static_cast<std::size_t>(n));
  std::vector<const float*> below(std::size_t(k) + 1), above(std::size_t(k) + 1);
  const float* centre = padded.data() + std::size_t(k) * channels;
  for (int i = 1; i <= k; ++i) {
    below[i] = centre - i * channels;
    above[i] = centre + i * channels;
  }
  for (int y = 0; y < h; ++y) {
    progress.Report(int(std::int64_t(y) * 100 / (h + w)));
    TRowRef row(image, y);
    // Columns outside the row take the first or the last pixel.
    for (int x = -k; x < w + k; ++x) {
      const std::uint8_t* src = row.get() + std::size_t(std::clamp(x, 0, w - 1)) * channels;
      float* dst = padded.data() + std::size_t(x + k) * channels;
      for (int c = 0; c < channels; ++c) dst[c] = src[c];
    }
    Accumulate(weights, below.data(), above.data(), centre, n, sums.data());
    for (int j = 0; j < n; ++j) row.get()[j] = Scaled(sums[j]);
  }
}

// Works on strips of columns so that the rows of the kernel stay in the cache; on disk a
// strip is the whole row, since every strip reads every row again.
void VerticalPass(TImBitmap& image, const std::vector<float>& weights, int channels,
                  TPercentReporter& progress) {
  const int w = image.Width(), h = image.Height(), k = int(weights.size()) - 1;
  const int n = w * channels;
  const int stripWidth = image.Location() == imFile ? n : std::min(n, 1536);
  const int slots = std::min(2 * k + 1, h);
  std::vector<float> ring(std::size_t(slots) * stripWidth);
  std::vector<float> sums(static_cast<std::size_t>(stripWidth));
  std::vector<const float*> below(std::size_t(k) + 1), above(std::size_t(k) + 1);
  const auto slot = [&](int y) {
    return ring.data() + std::size_t(std::clamp(y, 0, h - 1) % slots) * stripWidth;
  };
  for (int x0 = 0; x0 < n; x0 += stripWidth) {
    const int len = std::min(stripWidth, n - x0);
    progress.Report(int((std::int64_t(h) + x0 / channels) * 100 / (h + w)));
    int loaded = -1;
    for (int y = 0; y < h; ++y) {
      // Every row is copied before its result overwrites it.
      for (; loaded < std::min(h - 1, y + k); ++loaded) {
        TRowRef row(image, loaded + 1);
        float* dst = slot(loaded + 1);
        for (int j = 0; j < len; ++j) dst[j] = row.get()[x0 + j];
      }
      for (int i = 1; i <= k; ++i) {
        below[i] = slot(y - i);
        above[i] = slot(y + i);
      }
      Accumulate(weights, below.data(), above.data(), slot(y), len, sums.data());
      TRowRef row(image, y);
      for (int j = 0; j < len; ++j) row.get()[x0 + j] = Scaled(sums[j]);
    }
  }
}

}  // namespace

void GaussianBlur(TImBitmap& image, double radius, const std::function<void(int)>& progress) {
  if (image.IsEmpty() || !(radius > 0)) return;
  const TImPixelFormat format = image.PixelFormat();
  if (format != im8g && format != im24RGB) return;
  const std::vector<std::int32_t> fixed = BlurWeights(radius);
  const std::vector<float> weights(fixed.begin(), fixed.end());
  const int channels = format == im8g ? 1 : 3;
  TPercentReporter percent(progress);
  HorizontalPass(image, weights, channels, percent);
  VerticalPass(image, weights, channels, percent);
}

void TImageProc::Blur(double radius) {
  if (!(radius > 0) || !MakeConsistentBitmap({im8g, im24RGB})) return;
  GaussianBlur(*image_, radius, OnProgress);
}

}  // namespace scalvo
