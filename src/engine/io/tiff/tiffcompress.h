// The byte codings of TIFF strips other than LZW, JPEG and CCITT: PackBits and Deflate,
// both ways, and the horizontal differencing of predictor 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace scalvo {

class TImStream;

// Unpacks PackBits runs into out; returns the bytes written. Stops when the input or out
// ends; a run cut short by the input is written as far as it goes.
std::size_t PackBitsDecode(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out,
                           std::size_t outLength);
// Appends the PackBits coding of one row (runs never cross rows, as readers expect).
void PackBitsEncode(const std::uint8_t* row, std::size_t length, std::vector<std::uint8_t>& out);

// Inflates a zlib stream into out; returns the bytes written. Sets damaged when the stream
// is not zlib data or breaks off before out is full.
std::size_t InflateStrip(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out,
                         std::size_t outLength, bool& damaged);

// One zlib stream fed piece by piece; effort 0 fastest, 1 the library default, 2 best
// (other values: the default).
class TDeflateStream {
 public:
  explicit TDeflateStream(int effort);
  ~TDeflateStream();
  TDeflateStream(const TDeflateStream&) = delete;
  TDeflateStream& operator=(const TDeflateStream&) = delete;

  // Appends what the coder has ready for data (with finish: everything) to out. False when
  // the library failed.
  bool Write(const std::uint8_t* data, std::size_t length, bool finish,
             std::vector<std::uint8_t>& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Undoes horizontal differencing in one row of pixels of `samples` samples: each sample
// plus the same sample of the pixel to its left. 8-bit samples, or 16-bit samples in host
// order.
void UndoHorizontalDifferencing(std::uint8_t* row, int width, int samples, int bitsPerSample);
// Applies it to 8-bit samples, from the last pixel to the second.
void ApplyHorizontalDifferencing(std::uint8_t* row, int width, int samples);

}  // namespace scalvo
