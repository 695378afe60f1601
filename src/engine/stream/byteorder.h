// Reading and writing fixed-size integers in a stated byte order.
#pragma once

#include <cstdint>
#include <vector>

namespace scalvo {

// Either byte order, chosen at run time (TIFF structures come in both).
inline std::uint16_t Get16(const std::uint8_t* p, bool bigEndian) {
  // Big-endian puts the first byte high: bytes 12 34 read as 0x1234 big-endian and as 0x3412
  // little-endian.
  return bigEndian ? std::uint16_t(p[0] << 8 | p[1]) : std::uint16_t(p[1] << 8 | p[0]);
}
inline std::uint32_t Get32(const std::uint8_t* p, bool bigEndian) {
  return bigEndian ? std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | p[2] << 8 | p[3]
                   : std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | p[1] << 8 | p[0];
}
inline void Set16(std::uint8_t* p, std::uint16_t v, bool bigEndian) {
  p[bigEndian ? 0 : 1] = std::uint8_t(v >> 8);
  p[bigEndian ? 1 : 0] = std::uint8_t(v);
}
inline void Set32(std::uint8_t* p, std::uint32_t v, bool bigEndian) {
  // Byte i of the value, counted from the low end, lands at index i little-endian or at 3 - i
  // big-endian, so 0x11223344 big-endian is stored as 11 22 33 44.
  for (int i = 0; i < 4; ++i) p[bigEndian ? 3 - i : i] = std::uint8_t(v >> (8 * i));
}
inline void Put16(std::vector<std::uint8_t>& out, std::uint16_t v, bool bigEndian = false) {
  // Grows the vector by two bytes and fills them in place; the default order is little-endian.
  out.resize(out.size() + 2);
  Set16(out.data() + out.size() - 2, v, bigEndian);
}
inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t v, bool bigEndian = false) {
  out.resize(out.size() + 4);
  Set32(out.data() + out.size() - 4, v, bigEndian);
}

// Fixed byte orders.
inline std::uint16_t ReadBE16(const std::uint8_t* p) {
  return Get16(p, true);
}
inline std::uint32_t ReadBE32(const std::uint8_t* p) {
  return Get32(p, true);
}
inline std::uint16_t GetLE16(const std::uint8_t* p) {
  return Get16(p, false);
}
inline std::uint32_t GetLE32(const std::uint8_t* p) {
  return Get32(p, false);
}
// Takes a 32-bit value but stores only its low 16 bits.
inline void PutLE16(std::uint8_t* p, std::uint32_t v) {
  Set16(p, std::uint16_t(v), false);
}
inline void PutLE32(std::uint8_t* p, std::uint32_t v) {
  Set32(p, v, false);
}
inline void PutBE16(std::uint8_t* p, std::uint16_t v) {
  Set16(p, v, true);
}
inline void PutBE32(std::uint8_t* p, std::uint32_t v) {
  Set32(p, v, true);
}
// The Append helpers grow the vector, while PutBE16, PutLE16 and their 32-bit forms write into
// bytes the caller has already made room for.
inline void AppendBE16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  Put16(out, v, true);
}
inline void AppendBE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put32(out, v, true);
}
inline void AppendLE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put32(out, v, false);
}

}  // namespace scalvo
