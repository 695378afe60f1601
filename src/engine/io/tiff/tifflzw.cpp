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

struct TLzwString {
  std::uint16_t prefix;
  std::uint16_t length;
  std::uint8_t first;
  std::uint8_t last;
};
}  // namespace

std::size_t TiffLzwDecode(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out,
                          std::size_t outLength, bool& damaged) {
  TLzwString table[kTableSize];
  for (unsigned i = 0; i < 256; ++i) table[i] = {0, 1, std::uint8_t(i), std::uint8_t(i)};
  unsigned next = kFirstFree;
  int codeLength = kMinLength;
  int previous = -1;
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
      previous = -1;
      continue;
    }
    if (previous < 0) {
      if (code > 255) {
        damaged = true;
        break;
      }
      out[written++] = std::uint8_t(code);
      previous = int(code);
      continue;
    }
    if (code > next || (code == next && next >= kTableSize)) {
      damaged = true;
      break;
    }
    if (next < kTableSize) {
      const TLzwString& p = table[previous];
      const std::uint8_t first = code < next ? table[code].first : p.first;
      table[next] = {std::uint16_t(previous), std::uint16_t(p.length + 1), p.first, first};
      ++next;
      if (next >= (1u << codeLength) - 1 && codeLength < kMaxLength) ++codeLength;
    }
    // Strings are linked from their last byte, so they are written back to front; a
    // string that does not fit is cut at the end of the output.
    const TLzwString& s = table[code];
    std::size_t length = s.length;
    unsigned walk = code;
    const std::size_t room = outLength - written;
    for (std::size_t skip = length > room ? length - room : 0; skip > 0; --skip)
      walk = table[walk].prefix;
    length = std::min(length, room);
    for (std::size_t i = length; i > 0; --i) {
      out[written + i - 1] = table[walk].last;
      walk = table[walk].prefix;
    }
    written += length;
    previous = int(code);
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
