// TIFF structures typed in by hand, in either byte order, for tests of readers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace scalvo::test {

// A TIFF structure typed in by hand, in either byte order.
class HandTiff {
 public:
  explicit HandTiff(bool bigEndian) : big_(bigEndian) {
    bytes_ = {std::uint8_t(big_ ? 'M' : 'I'), std::uint8_t(big_ ? 'M' : 'I')};
    U16(42);
    U32(8);
  }
  HandTiff& U16(std::uint16_t v) {
    const std::uint8_t b[2] = {std::uint8_t(v >> 8), std::uint8_t(v)};
    Put(b, 2);
    return *this;
  }
  HandTiff& U32(std::uint32_t v) {
    const std::uint8_t b[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8),
                               std::uint8_t(v)};
    Put(b, 4);
    return *this;
  }
  HandTiff& Entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t field) {
    return U16(tag).U16(type).U32(count).U32(field);
  }
  // An inline field of 16-bit values, left-justified.
  HandTiff& Entry16(std::uint16_t tag, std::uint16_t type, std::uint16_t a, std::uint16_t b = 0) {
    return U16(tag).U16(type).U32(1).U16(a).U16(b);
  }
  HandTiff& Bytes(std::initializer_list<std::uint8_t> b) {
    bytes_.insert(bytes_.end(), b);
    return *this;
  }
  HandTiff& Text(const std::string& text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }
  std::uint32_t Size() const { return std::uint32_t(bytes_.size()); }
  std::vector<std::uint8_t>& Data() { return bytes_; }

 private:
  // Multi-byte numbers are given most significant byte first and stored in the order.
  void Put(const std::uint8_t* b, int n) {
    for (int i = 0; i < n; ++i) bytes_.push_back(big_ ? b[i] : b[n - 1 - i]);
  }
  bool big_;
  std::vector<std::uint8_t> bytes_;
};

// a followed by b.
inline std::vector<std::uint8_t> Join(const std::vector<std::uint8_t>& a,
                                      const std::vector<std::uint8_t>& b) {
  std::vector<std::uint8_t> joined(a.size() + b.size());
  std::copy(a.begin(), a.end(), joined.begin());
  std::copy(b.begin(), b.end(), joined.begin() + a.size());
  return joined;
}

}  // namespace scalvo::test
