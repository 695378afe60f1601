// Reading and appending fixed-size integers in a stated byte order.
#pragma once

#include <cstdint>
#include <vector>

namespace scalvo {

// Big-endian: bytes 0x12 and 0x34 give 0x1234.
inline std::uint16_t ReadBE16(const std::uint8_t* p) {
  return std::uint16_t(p[0] << 8 | p[1]);
}
inline std::uint32_t ReadBE32(const std::uint8_t* p) {
  // Each byte is widened to 32 bits before shifting, so byte 0 moved up 24 bits cannot overflow an
  // int.
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
inline std::uint32_t ReadLE32(const std::uint8_t* p) {
  // Little-endian: byte 0 is the lowest, so 0x78 0x56 0x34 0x12 give 0x12345678.
  return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

inline void PutBE16(std::uint8_t* p, std::uint16_t v) {
  p[0] = std::uint8_t(v >> 8);
  p[1] = std::uint8_t(v);
}
inline void PutBE32(std::uint8_t* p, std::uint32_t v) {
  // The high half goes first, giving big-endian order.
  PutBE16(p, std::uint16_t(v >> 16));
  PutBE16(p + 2, std::uint16_t(v));
}

inline void AppendBE16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(std::uint8_t(v >> 8));
  out.push_back(std::uint8_t(v));
}
inline void AppendBE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  AppendBE16(out, std::uint16_t(v >> 16));
  AppendBE16(out, std::uint16_t(v));
}
inline void AppendLE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // Lowest byte first, four bytes in all.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(std::uint8_t(v >> shift));
}

}  // namespace scalvo
