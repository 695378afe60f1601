// Point sampling: destination column i reads source column Trunc(SW / DW * i), row j
// reads row Trunc(SH / DH * j); pixels are copied unchanged in every format.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/proc/resampling.h"

namespace scalvo {

namespace {

// Truncates ratio * i and clamps any rounding past the end: 3 source pixels to 4 destination
// pixels maps to 0, 0, 1, 2.
std::vector<int> SourceMap(int srcLen, int dstLen) {
  const double ratio = double(srcLen) / dstLen;
  std::vector<int> map(static_cast<std::size_t>(dstLen));
  for (int i = 0; i < dstLen; ++i) map[std::size_t(i)] = std::min(int(ratio * i), srcLen - 1);
  return map;
}

template <int Bytes>
void CopyPixels(const std::uint8_t* s, std::uint8_t* d, const std::vector<int>& columns) {
  for (int x : columns) {
    std::memcpy(d, s + std::size_t(x) * Bytes, Bytes);
    d += Bytes;
  }
}

// Packs eight destination bits per byte, most significant first; bits past the last column in the
// final byte stay 0.
void CopyBits(const std::uint8_t* s, std::uint8_t* d, const std::vector<int>& columns) {
  const int n = int(columns.size());
  for (int i = 0; i < n; i += 8) {
    std::uint8_t byte = 0;
    for (int b = 0; b < 8 && i + b < n; ++b) {
      const int x = columns[std::size_t(i + b)];
      if (s[x >> 3] & (0x80 >> (x & 7))) byte |= std::uint8_t(0x80 >> b);
    }
    d[i >> 3] = byte;
  }
}

}  // namespace

void PointSample(const TImBitmap& src, TImBitmap& dst) {
  if (src.IsEmpty() || dst.IsEmpty()) return;
  const std::vector<int> columns = SourceMap(src.Width(), dst.Width());
  const std::vector<int> rows = SourceMap(src.Height(), dst.Height());
  // Bytes in a destination row, rounded up for 1-bit formats and computed in 64 bits so the
  // product cannot overflow.
  const std::size_t rowBytes = std::size_t((std::int64_t(dst.Width()) * dst.BitCount() + 7) / 8);
  for (int y = 0; y < dst.Height(); ++y) {
    TRowRef out(dst, y);
    // A repeated source row copies the finished destination row above instead of sampling again:
    // with rows 0, 0, 1, 2, destination row 1 is a copy of row 0.
    if (y > 0 && rows[std::size_t(y)] == rows[std::size_t(y - 1)]) {
      TRowRef previous(dst, y - 1);
      std::memcpy(out, previous, rowBytes);
      continue;
    }
    TRowRef in(src, rows[std::size_t(y)]);
    switch (src.BitCount()) {
      case 1:
        CopyBits(in, out, columns);
        break;
      case 8:
        CopyPixels<1>(in, out, columns);
        break;
      case 16:
        CopyPixels<2>(in, out, columns);
        break;
      case 24:
        CopyPixels<3>(in, out, columns);
        break;
      case 32:
        CopyPixels<4>(in, out, columns);
        break;
      case 48:
        CopyPixels<6>(in, out, columns);
        break;
      // Other bit counts leave the row as it was.
      default:
        break;
    }
  }
  src.CopyPaletteTo(dst);
}

}  // namespace scalvo
