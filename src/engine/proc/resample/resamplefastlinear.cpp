// Fast linear: 17-bit fractions; a growing direction interpolates between two
// neighbours, a shrinking one averages the run of source pixels a destination covers.
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "engine/proc/resample/resampling.h"

namespace scalvo {

namespace {

constexpr int kOne = 131072;  // 1.0 in 17-bit fixed point

// One destination column: when growing, x0 is the source column to the left and frac the 17-bit
// fraction past it; when shrinking, x0..x1 is the inclusive run of source columns that is
// averaged.
struct TLinearStep {
  int x0, x1, frac;
};

// The shift floors a negative product, while the division truncates toward zero: for a = 10, b =
// 0, frac = 1, d is -10, so the shift gives 9 and the division gives 10.
inline int Interpolate(int a, int b, int frac, bool floorFraction) {
  const int d = (b - a) * frac;
  return a + (floorFraction ? d >> 17 : d / kOne);
}

template <int C>
void HorizontalRow(const std::uint8_t* s, std::uint8_t* d, const std::vector<TLinearStep>& steps,
                   bool grow, int sw, bool floorFraction) {
  for (const TLinearStep& step : steps) {
    if (grow) {
      const std::uint8_t* a = s + step.x0 * C;
      // The right neighbour is clamped, so the last column interpolates with itself instead of
      // reading past the row.
      const std::uint8_t* b = s + std::min(step.x0 + 1, sw - 1) * C;
      for (int c = 0; c < C; ++c)
        d[c] = std::uint8_t(Interpolate(a[c], b[c], step.frac, floorFraction));
    } else {
      int sum[C] = {};
      for (int x = step.x0; x <= step.x1; ++x)
        for (int c = 0; c < C; ++c) sum[c] += s[x * C + c];
      // n is at least 1, because x1 is clamped to x0 or above.
      const int n = step.x1 - step.x0 + 1;
      for (int c = 0; c < C; ++c) d[c] = std::uint8_t(sum[c] / n);
    }
    d += C;
  }
}

template <int C>
bool FastLinear(const TImBitmap& src, TImBitmap& dst, bool floorFraction) {
  const int sw = src.Width(), sh = src.Height(), dw = dst.Width(), dh = dst.Height();
  const double rx = double(dw) / sw, ry = double(dh) / sh;
  std::vector<TLinearStep> steps(static_cast<std::size_t>(dw));
  for (int i = 0; i < dw; ++i) {
    const double d = i / rx;
    const int x0 = std::min(int(d), sw - 1);
    // x1 is where the next destination column starts, so neighbouring runs share a column, and
    // 1e-10 keeps an exact quotient from truncating one lower. For sw = 10 and dw = 4 the runs are
    // 0..2, 2..5, 5..7 and 7..7.
    const int x1 = std::clamp(int(std::min(i + 1, dw - 1) / rx + 1e-10), x0, sw - 1);
    steps[std::size_t(i)] = {x0, x1, int((d - int(d)) * kOne)};
  }
  TImBitmap work;
  work.MinFileSize = src.MinFileSize;
  // The horizontal pass writes a dw x sh intermediate in the destination's format; if it cannot be
  // allocated, false returns before dst is written.
  if (!work.Allocate(dw, sh, dst.PixelFormat())) return false;
  for (int y = 0; y < sh; ++y) {
    TRowRef in(src, y);
    TRowRef out(work, y);
    HorizontalRow<C>(in, out, steps, rx > 1, sw, floorFraction);
  }
  const int n = dw * C;
  std::vector<int> sum(static_cast<std::size_t>(n));
  for (int j = 0; j < dh; ++j) {
    TRowRef out(dst, j);
    if (ry > 1) {
      const double e = j / ry;
      const int y0 = std::min(int(e), sh - 1);
      const int frac = int((e - int(e)) * kOne);
      TRowRef a(work, y0);
      TRowRef b(work, std::min(y0 + 1, sh - 1));
      for (int k = 0; k < n; ++k)
        out[k] = std::uint8_t(Interpolate(a[k], b[k], frac, floorFraction));
    } else {
      const int y0 = std::min(int(j / ry), sh - 1);
      const int y1 = std::clamp(int(std::min(j + 1, dh - 1) / ry), y0, sh - 1);
      // sum is reused for every destination row, so it is zeroed before each run of rows.
      std::fill(sum.begin(), sum.end(), 0);
      for (int y = y0; y <= y1; ++y) {
        TRowRef row(work, y);
        for (int k = 0; k < n; ++k) sum[std::size_t(k)] += row[k];
      }
      const int count = y1 - y0 + 1;
      for (int k = 0; k < n; ++k) out[k] = std::uint8_t(sum[std::size_t(k)] / count);
    }
  }
  return true;
}

}  // namespace

bool FastLinearResample(const TImBitmap& src, TImBitmap& dst, bool floorFraction) {
  return src.PixelFormat() == im24RGB ? FastLinear<3>(src, dst, floorFraction)
                                      : FastLinear<1>(src, dst, floorFraction);
}

}  // namespace scalvo
