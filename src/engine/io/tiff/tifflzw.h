// TIFF's LZW: codes of 9 to 12 bits packed most significant bit first, clear code 256,
// end code 257, and the "early change" of code width one code before the table needs it.
// GIF's LZW packs its codes the other way round and changes width late, so the two share
// no code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace scalvo {

// Decodes one LZW stream into out (at most outLength bytes). Returns the bytes written;
// sets damaged when a code is not yet defined or the stream starts without a literal.
// Decoding stops at the end code, at the end of the input and when out is full.
std::size_t TiffLzwDecode(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out,
                          std::size_t outLength, bool& damaged);

// Encodes bytes as one LZW stream that starts with a clear code and ends with the end
// code; the table is cleared whenever the next code would exceed 4093. Strings are found
// through a hash table of 5003 entries.
class TTiffLzwEncoder {
 public:
  TTiffLzwEncoder();
  // Appends the stream for data to out.
  void Encode(const std::uint8_t* data, std::size_t length, std::vector<std::uint8_t>& out);

 private:
  static constexpr int kHashSize = 5003;
  void Clear();
  void Put(std::vector<std::uint8_t>& out, unsigned code);

  std::vector<std::int32_t> hashKey_;  // (byte << 12 | prefix), -1 when free
  std::vector<std::uint16_t> hashCode_;
  unsigned nextCode_ = 258;
  int codeLength_ = 9;
  std::uint64_t bits_ = 0;
  int bitCount_ = 0;
};

}  // namespace scalvo
