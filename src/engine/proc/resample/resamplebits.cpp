// 1-bit sources resampled into 24-bit grey: the bits read as 0 (clear) or 255 (set).
#include <algorithm>
#include <vector>

#include "engine/proc/resample/resampling.h"

namespace scalvo {

namespace {

// Unpacks each bit into one byte of an 8-bit grey bitmap of the same size, so the byte-based
// resamplers can read it; it fails only when that allocation fails.
bool ExpandBits(const TImBitmap& src, TImBitmap& grey) {
  grey.MinFileSize = src.MinFileSize;
  if (!grey.Allocate(src.Width(), src.Height(), im8g)) return false;
  for (int y = 0; y < src.Height(); ++y) {
    TRowRef in(src, y);
    TRowRef out(grey, y);
    // Bits are read most significant first: x = 10 tests byte 1 with mask 0x20.
    for (int x = 0; x < src.Width(); ++x) out[x] = (in[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
  }
  return true;
}

void GreyToColour(const TImBitmap& grey, TImBitmap& dst) {
  for (int y = 0; y < dst.Height(); ++y) {
    TRowRef in(grey, y);
    TRowRef out(dst, y);
    // The loops run over dst's size, so grey must be at least that large; each grey byte becomes
    // three equal bytes.
    for (int x = 0; x < dst.Width(); ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
  }
}

// Both directions shrink: each destination pixel is the mean of a block of source bits.
void BlockMeans(const TImBitmap& src, TImBitmap& dst) {
  const int sw = src.Width(), sh = src.Height(), dw = dst.Width(), dh = dst.Height();
  const double fx = double(sw) / dw, fy = double(sh) / dh;
  std::vector<int> setBits(static_cast<std::size_t>(sw));
  for (int j = 0; j < dh; ++j) {
    // The block is centred on j * fy: with sh = 10 and dh = 4 (fy = 2.5), row j = 1 sums source
    // rows 1 to 3. Clamping y1 to at least y0 keeps every block at least one row tall.
    const int y0 = std::clamp(int(fy * j - fy / 2), 0, sh - 1);
    const int y1 = std::clamp(int(int(fy) / 2.0 + fy * j), y0, sh - 1);
    std::fill(setBits.begin(), setBits.end(), 0);
    for (int y = y0; y <= y1; ++y) {
      TRowRef row(src, y);
      for (int x = 0; x < sw; ++x) setBits[std::size_t(x)] += (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
    TRowRef out(dst, j);
    for (int i = 0; i < dw; ++i) {
      const int x0 = std::clamp(int(fx * i - fx / 2), 0, sw - 1);
      const int x1 = std::clamp(int(fx / 2 + fx * i), x0, sw - 1);
      long long set = 0;
      for (int x = x0; x <= x1; ++x) set += setBits[std::size_t(x)];
      const long long count = (long long)(x1 - x0 + 1) * (y1 - y0 + 1);
      // Integer division truncates: 3 set bits out of 4 give 191.
      const auto mean = std::uint8_t(set * 255 / count);
      out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = mean;
    }
  }
}

}  // namespace

bool BitsToGreyResample(const TImBitmap& src, TImBitmap& dst, TResampleFilter filter,
                        TImProgress& progress) {
  const bool grows = dst.Width() > src.Width() || dst.Height() > src.Height();
  const bool interpolating = filter == rfFastLinear || filter == rfBilinear || filter == rfBicubic;
  // Shrinking with an interpolating filter skips the grey copy and writes the block means straight
  // into dst.
  if (interpolating && !grows) {
    BlockMeans(src, dst);
    return true;
  }
  TImBitmap bits, grey;
  if (!ExpandBits(src, bits)) return false;
  grey.MinFileSize = src.MinFileSize;
  if (!grey.Allocate(dst.Width(), dst.Height(), im8g)) return false;
  // When growing, the interpolating filters take the linear path, and the other filters convolve
  // the one-channel grey.
  const bool ok = interpolating ? FastLinearResample(bits, grey, true)
                                : ConvolveResample(bits, grey, filter, progress);
  if (ok) GreyToColour(grey, dst);
  return ok;
}

}  // namespace scalvo
