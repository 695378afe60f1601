// The run-length and mode codes of the T.4 and T.6 facsimile codings.
#pragma once

#include <cstdint>

namespace scalvo {

// One code word, most significant bit first in the low `bits` bits of `code`.
struct TCcittCode {
  std::uint16_t code;
  std::uint8_t bits;
};

// Run-length codes of one colour: entries 0 to 63 are the terminating codes of runs 0 to 63,
// entry 63 + n the make-up code of the run n x 64 (n = 1 to 40, up to 2560; from 1792 on the
// two colours share their make-up codes).
inline constexpr int kCcittRunCodes = 104;
inline constexpr int kCcittMaxMakeup = 2560;
extern const TCcittCode kCcittWhiteCodes[kCcittRunCodes];
extern const TCcittCode kCcittBlackCodes[kCcittRunCodes];

// The end-of-line code: eleven zeros and a one.
inline constexpr TCcittCode kCcittEol = {0b000000000001, 12};

// Two-dimensional mode codes.
inline constexpr TCcittCode kCcittPass = {0b0001, 4};
inline constexpr TCcittCode kCcittHorizontal = {0b001, 3};
// Vertical codes by a1 - b1 + 3 (a1 - b1 from -3 to 3).
extern const TCcittCode kCcittVertical[7];

}  // namespace scalvo
