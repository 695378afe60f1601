// The facsimile run-length codings of bilevel TIFF strips (compressions 2, 3 and 4), over
// plain 1-bit rows.
//
// Rows are packed eight pixels to a byte, the leftmost pixel in the most significant bit.
// Both directions work on the raster bits as the file stores them: a pixel of a run coded as
// white is 0, a pixel of a run coded as black is 1. A WhiteIsZero file shows them as white
// and black; a BlackIsZero file shows them the other way round, so the caller inverts where
// its buffer needs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace scalvo {

enum class TCcittMode {
  ModifiedHuffman,  // compression 2: one-dimensional rows, each starting on a byte, no EOL
  T4,               // compression 3: every row preceded by EOL; options are T4Options
  T6,               // compression 4: two-dimensional rows, no EOL; options are T6Options
};

// Bits of the options word, as the T4Options and T6Options tags store them.
inline constexpr std::uint32_t kCcittTwoDimensional = 1;  // T.4: rows may be coded 2-D
inline constexpr std::uint32_t kCcittUncompressed = 2;    // uncompressed mode allowed
inline constexpr std::uint32_t kCcittFillBits = 4;        // T.4: every EOL ends on a byte

// Decodes one strip of `rows` rows of `width` pixels into out, one row every `stride` bytes
// (at least (width + 7) / 8). reverseBits reads every byte least significant bit first
// (FillOrder 2). For T.4, a row without EOL is taken as one-dimensional when the options do
// not allow two-dimensional rows; fill bits before an EOL and repeated EOLs are skipped
// whatever the options say, and data after the last row is ignored.
// Returns false for damaged data: a code not in the tables, a run past the end of the row,
// a reference past the row, uncompressed mode (not supported), data ending before the last
// row, or bad arguments. The rows decoded before the fault stay in out and the rows after it
// are set to 0; nothing outside data and out is read or written.
bool DecodeCcitt(std::span<const std::uint8_t> data, int width, int rows, TCcittMode mode,
                 std::uint32_t options, bool reverseBits, std::uint8_t* out, std::size_t stride);

// Encodes `rows` rows of `width` pixels, one every `stride` bytes of pixels, as one strip.
// For T.4, kCcittTwoDimensional codes each run of kFactor rows as one one-dimensional row and
// kFactor - 1 two-dimensional rows (the usual K: 2 up to 150 rows per inch, 4 above), and
// kCcittFillBits pads every EOL to end on a byte.
// T.6 ends the strip with the end-of-facsimile-block code. The strip ends on a byte;
// reverseBits stores every byte least significant bit first (FillOrder 2). Returns an empty
// vector for a width or row count below 1.
std::vector<std::uint8_t> EncodeCcitt(const std::uint8_t* pixels, std::size_t stride, int width,
                                      int rows, TCcittMode mode, std::uint32_t options,
                                      bool reverseBits, int kFactor = 4);

}  // namespace scalvo
