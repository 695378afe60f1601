// Point sampling: destination column i reads source column Trunc(SW / DW * i), row j
// reads row Trunc(SH / DH * j); pixels are copied unchanged in every format.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/proc/resample/resampling.h"

namespace scalvo {

namespace {

std::vector<int> SourceMap(int srcLen, int dstLen) {
  const double ratio = double(srcLen) / dstLen;
  std::vector<int> map(static_cast<std::size_t>(dstLen));
  for (int i = 0; i < dstLen; ++i) map[std::size_t(i)] = std::min(int(ratio * i), srcLen - 1);
  return map;
}

template <int Bytes>
void CopyPixels(const std::uint8_t* s, std::uint8_t* d, const std::vector<int>& columns) {
  int x = 0;
  for (int column : columns) CopyPixel<Bytes>(s, column, d, x++);
}

}  // namespace

void PointSample(const TImBitmap& src, TImBitmap& dst) {
  if (src.IsEmpty() || dst.IsEmpty()) return;
  const std::vector<int> columns = SourceMap(src.Width(), dst.Width());
  const std::vector<int> rows = SourceMap(src.Height(), dst.Height());
  const std::size_t rowBytes = std::size_t((std::int64_t(dst.Width()) * dst.BitCount() + 7) / 8);
  for (int y = 0; y < dst.Height(); ++y) {
    TRowRef out(dst, y);
    if (y > 0 && rows[std::size_t(y)] == rows[std::size_t(y - 1)]) {
      TRowRef previous(dst, y - 1);
      std::memcpy(out, previous, rowBytes);
      continue;
    }
    TRowRef in(src, rows[std::size_t(y)]);
    WithPixelBytes(src.BitCount(), [&]<int Bytes>() { CopyPixels<Bytes>(in, out, columns); });
  }
  src.CopyPaletteTo(dst);
}

}  // namespace scalvo
