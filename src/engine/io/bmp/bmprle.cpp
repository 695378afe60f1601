/*
 * Packs rows of palette indexes into BMP run-length data, and unpacks such data back into one
 * index byte per pixel, for 8-bit (RLE8) and 4-bit (RLE4) pictures. EncodeBmpRleRow walks a row
 * and sends each stretch of two or more equal indexes as a run of up to 255. It hands the pixels
 * between runs to FlushLiterals, which picks between short runs and padded absolute blocks.
 * DecodeBmpRle reads count/value pairs and the escapes (end of line, end of bitmap, move,
 * absolute) until every row is covered.
 */
#include "engine/io/bmp/bmprle.h"

#include <algorithm>

namespace scalvo {

namespace {

// Literal pixels from s to e, at most 255 at a time.
void FlushLiterals(const std::uint8_t* p, int s, int e, int bitsPerPixel,
                   std::vector<std::uint8_t>& out) {
  while (s < e) {
    const int a = std::min(e - s, 255);
    if (bitsPerPixel == 8) {
      // Absolute mode needs at least three pixels, because counts 1 and 2 after a zero byte are
      // the end-of-bitmap and move escapes. So one or two literals go out as runs of length one.
      if (a == 1) {
        out.insert(out.end(), {1, p[s]});
      } else if (a == 2) {
        out.insert(out.end(), {1, p[s], 1, p[s + 1]});
      } else {
        out.insert(out.end(), {0, std::uint8_t(a)});
        out.insert(out.end(), p + s, p + s + a);
        // An absolute block ends on a 16-bit boundary: 3 pixels take 0, 3, three index bytes and
        // one zero pad.
        if (a & 1) out.push_back(0);
      }
    } else {
      if (a == 1) {
        out.insert(out.end(), {1, std::uint8_t(p[s] << 4)});
      } else if (a == 2) {
        // A run of 2 alternates its high and low nibbles, so it carries both pixels.
        out.insert(out.end(), {2, std::uint8_t(p[s] << 4 | (p[s + 1] & 15))});
      } else {
        out.insert(out.end(), {0, std::uint8_t(a)});
        const int bytes = (a + 1) / 2;
        for (int i = 0; i < bytes; ++i) {
          const int hi = p[s + 2 * i] & 15;
          const int lo = 2 * i + 1 < a ? p[s + 2 * i + 1] & 15 : 0;
          out.push_back(std::uint8_t(hi << 4 | lo));
        }
        if (bytes & 1) out.push_back(0);
      }
    }
    s += a;
  }
}

}  // namespace

void EncodeBmpRleRow(const std::uint8_t* p, int width, int bitsPerPixel,
                     std::vector<std::uint8_t>& out) {
  int s = 0, x = 0;
  while (x < width) {
    if (x - s > 255) {
      FlushLiterals(p, s, x, bitsPerPixel, out);
      s = x;
    }
    // Example, 8 bits, row 5 5 5 7: the run gives 3, 5, the leftover 7 is flushed as 1, 7, and the
    // row ends 0, 0.
    if (x + 1 < width && p[x] == p[x + 1]) {
      FlushLiterals(p, s, x, bitsPerPixel, out);
      int n = 2;
      while (n < 255 && x + n < width && p[x + n] == p[x]) ++n;
      // RLE4 runs alternate the value's two nibbles, so the nibble is repeated in both halves to
      // keep every pixel of the run equal.
      const std::uint8_t v = bitsPerPixel == 8 ? p[x] : std::uint8_t((p[x] & 15) * 0x11);
      out.insert(out.end(), {std::uint8_t(n), v});
      x += n;
      s = x;
    } else {
      ++x;
    }
  }
  FlushLiterals(p, s, width, bitsPerPixel, out);
  out.insert(out.end(), {0, 0});
}

bool DecodeBmpRle(const std::uint8_t* data, std::size_t size, int bitsPerPixel, int width,
                  int height, std::uint8_t* indexes) {
  std::size_t i = 0;
  int x = 0, y = 0;
  // Pixels past the row's end are dropped; x stops at the width so it cannot overflow.
  auto put = [&](std::uint8_t v) {
    if (x < width) indexes[std::size_t(y) * width + x++] = v;
  };
  while (y < height) {
    if (i + 2 > size) return false;
    // A count n above zero is a run; n zero is an escape chosen by v.
    const int n = data[i], v = data[i + 1];
    i += 2;
    if (n > 0) {
      for (int k = 0; k < n; ++k)
        put(bitsPerPixel == 8 ? std::uint8_t(v) : std::uint8_t(k & 1 ? v & 15 : v >> 4));
    } else if (v == 0) {
      x = 0;
      ++y;
    } else if (v == 1) {
      return true;
    } else if (v == 2) {
      if (i + 2 > size) return false;
      // Move escape: the next two bytes shift right and down, and the column is clamped to the
      // width.
      x = std::min(x + data[i], width);
      y += data[i + 1];  // a move past the last row leaves nothing more to draw
      i += 2;
    } else {
      const std::size_t bytes = bitsPerPixel == 8 ? std::size_t(v) : std::size_t(v + 1) / 2;
      if (i + bytes > size) return false;
      for (int k = 0; k < v; ++k)
        put(bitsPerPixel == 8 ? data[i + k]
                              : std::uint8_t(k & 1 ? data[i + k / 2] & 15 : data[i + k / 2] >> 4));
      // Skips the block and also its pad byte when the byte count is odd.
      i += bytes + (bytes & 1);
    }
  }
  return true;
}

}  // namespace scalvo
