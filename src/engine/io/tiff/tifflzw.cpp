#include "engine/io/tiff/tifflzw.h"

#include <algorithm>

namespace scalvo {

namespace {
constexpr unsigned kClear = 256;
constexpr unsigned kEnd = 257;
constexpr unsigned kFirstFree = 258;
constexpr int kMinLength = 9;
constexpr int kMaxLength = 12;
constexpr unsigned kTableSize = 1u << kMaxLength;
// The encoder clears before this code would be used, as the published coding asks.
constexpr unsigned kEncoderLimit = 4094;

}  // namespace

// Every string of the table is an earlier string plus one byte, and the decoder has just
// written both next to each other, so a string is kept as where it already stands in the
// output: decoding a code copies bytes instead of walking a chain of prefixes.
std::size_t TiffLzwDecode(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out,
                          std::size_t outLength, bool& damaged) {
  std::uint32_t start[kTableSize];
  std::uint16_t length[kTableSize];
  unsigned next = kFirstFree;
  int codeLength = kMinLength;
  bool afterClear = true;
  std::size_t previousStart = 0, previousLength = 0;
  std::uint64_t bits = 0;
  int bitCount = 0;
  std::size_t at = 0, written = 0;

  while (written < outLength) {
    while (bitCount < codeLength && at < inLength) {
      bits = bits << 8 | in[at++];
      bitCount += 8;
    }
    if (bitCount < codeLength) break;  // the stream ran out without an end code
    bitCount -= codeLength;
    const unsigned code = unsigned(bits >> bitCount) & ((1u << codeLength) - 1);
    if (code == kEnd) break;
    if (code == kClear) {
      next = kFirstFree;
      codeLength = kMinLength;
      afterClear = true;
      continue;
    }
    if (code > next || (code == next && (afterClear || next >= kTableSize)) ||
        (afterClear && code > 255)) {
      damaged = true;
      break;
    }
    const std::size_t here = written;
    if (code < 256) {
      out[written++] = std::uint8_t(code);
    } else {
      // The string of `next` is the previous one plus this one's first byte, which is the
      // previous string's first byte: it stands at the previous start either way.
      const std::size_t from = code == next ? previousStart : start[code];
      const std::size_t count = code == next ? previousLength + 1 : length[code];
      const std::size_t n = std::min(count, outLength - written);
      // Forward byte order: for code == next the last byte copied is the first one written.
      const std::uint8_t* src = out + from;
      std::uint8_t* dst = out + written;
      for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
      written += n;
    }
    if (!afterClear && next < kTableSize) {
      start[next] = std::uint32_t(previousStart);
      length[next] = std::uint16_t(previousLength + 1);
      ++next;
      if (next >= (1u << codeLength) - 1 && codeLength < kMaxLength) ++codeLength;
    }
    afterClear = false;
    previousStart = here;
    previousLength = written - here;
  }
  return written;
}

TTiffLzwEncoder::TTiffLzwEncoder() : hashKey_(kHashSize, -1), hashCode_(kHashSize, 0) {}

void TTiffLzwEncoder::Clear() {
  std::fill(hashKey_.begin(), hashKey_.end(), -1);
  nextCode_ = kFirstFree;
  codeLength_ = kMinLength;
}

void TTiffLzwEncoder::Put(std::vector<std::uint8_t>& out, unsigned code) {
  bits_ = bits_ << codeLength_ | code;
  bitCount_ += codeLength_;
  while (bitCount_ >= 8) {
    bitCount_ -= 8;
    out.push_back(std::uint8_t(bits_ >> bitCount_));
  }
}

void TTiffLzwEncoder::Encode(const std::uint8_t* data, std::size_t length,
                             std::vector<std::uint8_t>& out) {
  bits_ = 0;
  bitCount_ = 0;
  codeLength_ = kMinLength;
  Put(out, kClear);
  Clear();
  if (length > 0) {
    unsigned prefix = data[0];
    for (std::size_t i = 1; i < length; ++i) {
      const unsigned c = data[i];
      const std::int32_t key = std::int32_t(c << kMaxLength | prefix);
      int h = int((c << 4) ^ prefix);
      const int step = h == 0 ? 1 : kHashSize - h;
      bool found = false;
      while (hashKey_[h] >= 0) {
        if (hashKey_[h] == key) {
          prefix = hashCode_[h];
          found = true;
          break;
        }
        h -= step;
        if (h < 0) h += kHashSize;
      }
      if (found) continue;
      Put(out, prefix);
      prefix = c;
      hashKey_[h] = key;
      hashCode_[h] = std::uint16_t(nextCode_++);
      if (nextCode_ == kEncoderLimit) {
        Put(out, kClear);
        Clear();
      } else if (nextCode_ > (1u << codeLength_) - 1) {
        ++codeLength_;
      }
    }
    Put(out, prefix);
    // The decoder adds a string for this last code too, and may widen its codes for it.
    if (++nextCode_ > (1u << codeLength_) - 1 && codeLength_ < kMaxLength) ++codeLength_;
  }
  Put(out, kEnd);
  if (bitCount_ > 0) out.push_back(std::uint8_t(bits_ << (8 - bitCount_)));
}

}  // namespace scalvo
