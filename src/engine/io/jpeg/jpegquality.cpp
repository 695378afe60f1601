/*
 * Estimates the quality setting a JPEG was written with from its first quantization segment.
 * FirstSegmentQualities walks the markers to that segment, and ReadTables parses each table in it.
 * TableQuality compares tables 0 and 1 with the standard luminance and chrominance tables, and
 * MeanQuality averages the results. The estimate inverts the IJG library's scaling, which scales
 * the tables by 5000 / q percent for q below 50 and by 200 - 2q percent from 50 on. The stream
 * form restores the stream's position, and an EImageIOError gives 100.
 */
#include "engine/io/jpeg/jpegquality.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/stream/imstream.h"

namespace scalvo {

namespace {
// At most 15 table qualities are kept.
constexpr std::size_t kMaxTables = 15;

// ITU-T T.81 Annex K.1 (luminance) and K.2 (chrominance), in natural order.
constexpr int kLuminance[64] = {16,  11,  10,  16,  24, 40, 51,  61,  12,  12,  14,  19,  26,
                                58,  60,  55,  14,  13, 16, 24,  40,  57,  69,  56,  14,  17,
                                22,  29,  51,  87,  80, 62, 18,  22,  37,  56,  68,  109, 103,
                                77,  24,  35,  55,  64, 81, 104, 113, 92,  49,  64,  78,  87,
                                103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99};
constexpr int kChrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                  24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// Natural position of the n-th value in the zigzag order tables are stored in.
constexpr int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The quality whose scaled reference table comes closest to the stored one.
int TableQuality(const std::vector<int>& values, const int* reference) {
  double sum = 0;
  bool allOnes = true;
  for (int i = 0; i < 64; ++i) {
    // Stored values are in zigzag order, so the reference is looked up at each value's natural
    // position. Each term is the value as a percentage of the reference.
    sum += values[i] * 100.0 / reference[kZigzag[i]];
    allOnes = allOnes && values[i] == 1;
  }
  // An all-ones table is treated as quality 100 without averaging.
  if (allOnes) return 100;
  const double mean = sum / 64;
  // A mean of 50% gives (200 - 50) / 2 = 75, and a mean of 200% gives 5000 / 200 = 25, matching
  // the scaling for those qualities.
  return int(std::nearbyint(mean <= 100 ? (200 - mean) / 2 : 5000 / mean));
}

// The qualities of tables 0 and 1 in one quantization segment's payload.
void ReadTables(const std::vector<std::uint8_t>& payload, std::vector<int>& qualities) {
  std::size_t pos = 0;
  while (pos < payload.size()) {
    // The high nibble is the precision (0 for 8-bit, nonzero for 16-bit values) and the low nibble
    // is the table number.
    const int precision = payload[pos] >> 4, table = payload[pos] & 0x0F;
    const std::size_t valueBytes = precision ? 2 : 1;
    ++pos;
    // A table cut short ends the parse and keeps the qualities found so far.
    if (payload.size() - pos < 64 * valueBytes) return;
    std::vector<int> values(64);
    for (int& value : values) {
      // 16-bit values are big-endian.
      value = valueBytes == 2 ? payload[pos] << 8 | payload[pos + 1] : payload[pos];
      pos += valueBytes;
    }
    // Tables 2 and 3 are still read so the position stays right, but they are not scored.
    if (table <= 1 && qualities.size() < kMaxTables)
      qualities.push_back(TableQuality(values, table == 0 ? kLuminance : kChrominance));
  }
}

bool ReadByte(TImStream& stream, std::uint8_t& byte) {
  return stream.Read(&byte, 1) == 1;
}

// The qualities of the first quantization segment's tables 0 and 1.
std::vector<int> FirstSegmentQualities(TImStream& stream) {
  std::vector<int> qualities;
  std::uint8_t byte = 0;
  bool haveByte = ReadByte(stream, byte);
  while (haveByte) {
    if (byte != 0xFF) {
      haveByte = ReadByte(stream, byte);
      continue;
    }
    std::uint8_t code = 0;
    if (!ReadByte(stream, code)) break;
    if (code == 0xFF) {  // fill byte: the next marker may start here
      byte = code;
      continue;
    }
    // End of image: no quantization segment was found.
    if (code == 0xD9) break;
    // These markers carry a length: SOF, DHT, DAC, SOS, DQT, and 0xDC..0xFE. Markers without one,
    // such as RSTn or the 0x00 after a stuffed 0xFF in entropy data, are passed over byte by byte.
    const bool hasLength = (code >= 0xC0 && code <= 0xCF) || code == 0xDA || code == 0xDB ||
                           (code >= 0xDC && code <= 0xFE);
    if (hasLength) {
      std::uint8_t length[2];
      if (!stream.ReadExact(length, 2)) break;
      const int payloadLength = (length[0] << 8 | length[1]) - 2;
      // A length below 2 ends the search.
      if (payloadLength < 0) break;
      if (code == 0xDB) {
        std::vector<std::uint8_t> payload(std::size_t(payloadLength), 0);
        const std::size_t n = stream.Read(payload.data(), payload.size());
        // A short read keeps only the bytes that arrived.
        payload.resize(n);
        ReadTables(payload, qualities);
        // Only the first quantization segment counts.
        break;
      }
      // Other segments are skipped, stopping at the end of the stream.
      if (!stream.Seek(std::min(stream.Position() + payloadLength, stream.Size()))) break;
    }
    haveByte = ReadByte(stream, byte);
  }
  return qualities;
}

int MeanQuality(const std::vector<int>& qualities) {
  // No scored table gives 100.
  if (qualities.empty()) return 100;
  int sum = 0;
  for (int quality : qualities) sum += quality;
  // The integer mean is truncated and kept within 1..100.
  return std::clamp(sum / int(qualities.size()), 1, 100);
}
}  // namespace

int EstimateJpegQuality(const std::string& fileName) {
  try {
    // An EImageIOError while opening or reading gives 100.
    TFileStream stream(fileName, TFileStream::Mode::Read);
    return MeanQuality(FirstSegmentQualities(stream));
  } catch (const EImageIOError&) {
    return 100;
  }
}

int EstimateJpegQuality(TImStream& stream) {
  const std::int64_t start = stream.Position();
  int quality = 100;
  try {
    quality = MeanQuality(FirstSegmentQualities(stream));
  } catch (const EImageIOError&) {
    quality = 100;
  }
  // The start is restored whether or not reading failed.
  stream.Seek(start);
  return quality;
}

}  // namespace scalvo
