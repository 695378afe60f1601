/*
 * Turns one compressed strip or tile into raw rows by choosing a decoder from the compression
 * code, after optionally bit-reversing the input bytes in place. Old LZW streams are recognised by
 * their first bytes and sent to the GIF LZW decoder. Old-style JPEG pieces are wrapped in a
 * generated stream header before JPEG decoding. Each decoder reports the bytes it delivered, and
 * any result short of rows times rowBytes sets damaged.
 */
#include "engine/io/tiff/tiffstrip.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/io/gif/giflzw.h"
#include "engine/io/tiff/tiffccitt.h"
#include "engine/io/tiff/tiffcompress.h"
#include "engine/io/tiff/tifflzw.h"

namespace scalvo {

// kCompOldJPEG is not among the accepted codes.
bool IsSupportedCompression(int compression) {
  switch (compression) {
    case kCompNone:
    case kCompHuffman:
    case kCompT4:
    case kCompT6:
    case kCompLZW:
    case kCompJPEG:
    case kCompAdobeDeflate:
    case kCompPackBits:
    case kCompDeflate:
      return true;
    default:
      return false;
  }
}

void ReverseBits(std::uint8_t* data, std::size_t length) {
  // Built once on first use: bit b of i sets bit 7-b of the entry, so 0x01 maps to 0x80 and 0x06
  // to 0x60.
  static const std::array<std::uint8_t, 256> kReversed = [] {
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
      int r = 0;
      for (int b = 0; b < 8; ++b)
        if (i & (1 << b)) r |= 0x80 >> b;
      table[i] = std::uint8_t(r);
    }
    return table;
  }();
  for (std::size_t i = 0; i < length; ++i) data[i] = kReversed[data[i]];
}

namespace {
// Streams of the early LZW start with a clear code whose low bits come first.
bool IsOldStyleLzw(const std::vector<std::uint8_t>& data) {
  // The 9-bit clear code 256 written low bits first gives a zero byte followed by a byte with its
  // low bit set.
  return data.size() >= 2 && data[0] == 0 && (data[1] & 1);
}
void PutMarker(std::vector<std::uint8_t>& out, std::uint8_t marker, std::size_t length) {
  // The two-byte big-endian length counts itself but not the marker. Only its low 16 bits are
  // kept.
  out.insert(out.end(), {0xFF, marker, std::uint8_t(length >> 8), std::uint8_t(length)});
}

// SOI, the tables, a baseline frame of the piece's size, a scan of every component, the
// entropy-coded data and EOI.
std::vector<std::uint8_t> WithOldJpegHeader(const TStripCoding& coding, int rows,
                                            const std::vector<std::uint8_t>& data) {
  const TOldJpegHeader& h = coding.oldJpeg;
  std::vector<std::uint8_t> out = {0xFF, 0xD8};
  out.insert(out.end(), h.tables.begin(), h.tables.end());
  // With 3 components the frame length is 8 + 9 = 17: precision 8, then height rows, width and the
  // component count. Height and width are truncated to 16 bits.
  PutMarker(out, 0xC0, 8 + 3 * std::size_t(h.components));
  out.insert(out.end(),
             {8, std::uint8_t(rows >> 8), std::uint8_t(rows), std::uint8_t(coding.width >> 8),
              std::uint8_t(coding.width), std::uint8_t(h.components)});
  for (int c = 0; c < h.components; ++c)
    out.insert(out.end(), {std::uint8_t(c + 1),
                           std::uint8_t(c == 0 ? h.lumaH << 4 | h.lumaV : 0x11), std::uint8_t(c)});
  if (h.restartInterval > 0) {
    PutMarker(out, 0xDD, 4);
    out.insert(out.end(), {std::uint8_t(h.restartInterval >> 8), std::uint8_t(h.restartInterval)});
  }
  PutMarker(out, 0xDA, 6 + 2 * std::size_t(h.components));
  out.push_back(std::uint8_t(h.components));
  for (int c = 0; c < h.components; ++c)
    out.insert(out.end(), {std::uint8_t(c + 1), std::uint8_t(c << 4 | c)});
  // Spectral range 0 to 63 with no successive approximation, as a baseline scan needs.
  out.insert(out.end(), {0, 63, 0});
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}
}  // namespace

std::size_t DecompressStrip(const TStripCoding& coding, std::vector<std::uint8_t>& data, int rows,
                            std::uint8_t* out, bool& damaged) {
  const std::size_t expected = std::size_t(rows) * coding.rowBytes;
  // The caller's buffer is changed, so repeating the call on the same buffer undoes the reversal.
  if (coding.reverseBits) ReverseBits(data.data(), data.size());
  std::size_t got = 0;
  switch (coding.compression) {
    case kCompNone:
      got = std::min(expected, data.size());
      std::memcpy(out, data.data(), got);
      break;
    case kCompHuffman:
    case kCompT4:
    case kCompT6: {
      const TCcittMode mode = coding.compression == kCompHuffman ? TCcittMode::ModifiedHuffman
                              : coding.compression == kCompT4    ? TCcittMode::T4
                                                                 : TCcittMode::T6;
      // CCITT decoding is all or nothing: a failure leaves got at 0.
      if (DecodeCcitt(data, coding.width, rows, mode, coding.faxOptions, coding.faxFillOrder2, out,
                      coding.rowBytes))
        got = expected;
      break;
    }
    case kCompPackBits:
      got = PackBitsDecode(data.data(), data.size(), out, expected);
      break;
    case kCompLZW:
      if (IsOldStyleLzw(data)) {
        // Early writers packed codes least significant bit first and widened them late:
        // exactly GIF's coding with 8-bit symbols.
        const TGifLzwResult result =
            DecodeGifLzw(data.data(), data.size(), 8, int(coding.rowBytes), rows, false, out);
        // Any incomplete GIF-style decode counts as zero bytes, even if some rows were written.
        got = result == TGifLzwResult::Complete ? expected : 0;
      } else {
        got = TiffLzwDecode(data.data(), data.size(), out, expected, damaged);
      }
      break;
    case kCompAdobeDeflate:
    case kCompDeflate:
      got = InflateStrip(data.data(), data.size(), out, expected, damaged);
      break;
    case kCompJPEG: {
      // Replaces the caller's data with the wrapped stream.
      if (!coding.oldJpeg.tables.empty()) data = WithOldJpegHeader(coding, rows, data);
      const int decoded =
          DecodeJpegSamples(coding.jpegTables, data.data(), data.size(), coding.jpegSpace,
                            coding.width, rows, out, coding.rowBytes);
      // The JPEG decoder returns rows, not bytes. A negative value means failure.
      got = decoded < 0 ? 0 : std::size_t(decoded) * coding.rowBytes;
      break;
    }
    default:
      // Unknown codes, including 6, deliver nothing.
      damaged = true;
      return 0;
  }
  if (got < expected) damaged = true;
  return got;
}

}  // namespace scalvo
