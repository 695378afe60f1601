/*
 * PackBits and zlib coding of strip bytes in both directions, plus the horizontal differencing of
 * predictor 2 on single rows. The two decoders write into a buffer sized by the caller and stop
 * when either the input or the output runs out, returning the bytes written; InflateStrip also
 * flags damage. TDeflateStream keeps one zlib deflate state alive across Write calls, so a strip
 * can be fed in pieces and closed with finish. The differencing pair works in place: undoing runs
 * left to right and applying runs right to left, so each step sees the value it needs.
 */
#include "engine/io/tiff/tiffcompress.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace scalvo {

std::size_t PackBitsDecode(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out,
                           std::size_t outLength) {
  std::size_t at = 0, written = 0;
  while (at < inLength && written < outLength) {
    // The header byte is read as signed: 0 to 127 means n + 1 literal bytes follow, -1 to -127
    // means the next byte is repeated 1 - n times, so n = -3 gives 4 copies.
    const int n = std::int8_t(in[at++]);
    if (n >= 0) {
      const std::size_t count = std::min({std::size_t(n) + 1, inLength - at, outLength - written});
      std::memcpy(out + written, in + at, count);
      // The position moves on by the full literal count even when fewer bytes were copied, so a
      // literal cut short ends the loop at the next test.
      at += std::size_t(n) + 1;
      written += count;
    } else if (n != -128) {  // -128 is a no-op
      // A repeat header as the very last input byte has no value to repeat.
      if (at >= inLength) break;
      const std::size_t count = std::min(std::size_t(1 - n), outLength - written);
      std::memset(out + written, in[at++], count);
      written += count;
    }
  }
  return written;
}

void PackBitsEncode(const std::uint8_t* row, std::size_t length, std::vector<std::uint8_t>& out) {
  std::size_t at = 0;
  while (at < length) {
    std::size_t run = 1;
    while (at + run < length && run < 128 && row[at + run] == row[at]) ++run;
    if (run >= 2) {
      // Two equal bytes are already coded as a run: a header of 1 - run (-1 for 2 copies), then
      // the byte.
      out.push_back(std::uint8_t(1 - int(run)));
      out.push_back(row[at]);
      at += run;
      continue;
    }
    // A literal stretch ends where a run of at least two begins.
    std::size_t literal = 1;
    // The literal stops just before the first pair of equal bytes, or at 128 bytes; its header is
    // literal - 1.
    while (at + literal < length && literal < 128 &&
           !(at + literal + 1 < length && row[at + literal] == row[at + literal + 1]))
      ++literal;
    out.push_back(std::uint8_t(literal - 1));
    out.insert(out.end(), row + at, row + at + literal);
    at += literal;
  }
}

std::size_t InflateStrip(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out,
                         std::size_t outLength, bool& damaged) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    damaged = true;
    return 0;
  }
  std::size_t written = 0;
  int result = Z_OK;
  // zlib counts in 32-bit units; feed it in pieces so any size works.
  constexpr std::size_t kPiece = 1u << 30;
  while (written < outLength) {
    if (z.avail_in == 0) {
      // Input is refilled only once zlib has used all it was given; the offset consumed so far is
      // recovered from next_in, which is null before the first call because z was
      // zero-initialised.
      const std::size_t used = std::size_t(z.next_in ? z.next_in - in : 0);
      z.next_in = const_cast<Bytef*>(in + used);
      z.avail_in = uInt(std::min(kPiece, inLength - used));
    }
    z.next_out = out + written;
    z.avail_out = uInt(std::min(kPiece, outLength - written));
    const uInt before = z.avail_out;
    result = inflate(&z, Z_NO_FLUSH);
    written += before - z.avail_out;
    if (result != Z_OK) break;
    // No new output and no input left means the data ended before out was full; without this break
    // the loop would never end.
    if (before == z.avail_out && z.avail_in == 0) break;
  }
  // A Z_STREAM_END reached before out is full also counts as damage, through the written test.
  if (written < outLength || (result != Z_OK && result != Z_STREAM_END)) damaged = true;
  inflateEnd(&z);
  return written;
}

struct TDeflateStream::State {
  z_stream z{};
  bool ready = false;
};

TDeflateStream::TDeflateStream(int effort) : state_(std::make_unique<State>()) {
  const int level = effort == 0 ? 1 : effort == 2 ? 9 : Z_DEFAULT_COMPRESSION;
  // A failed init leaves ready false, so Write returns false and the destructor skips deflateEnd.
  state_->ready = deflateInit(&state_->z, level) == Z_OK;
}

TDeflateStream::~TDeflateStream() {
  if (state_->ready) deflateEnd(&state_->z);
}

bool TDeflateStream::Write(const std::uint8_t* data, std::size_t length, bool finish,
                           std::vector<std::uint8_t>& out) {
  if (!state_->ready) return false;
  z_stream& z = state_->z;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = uInt(length);
  std::uint8_t buffer[65536];
  for (;;) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    const int result = deflate(&z, finish ? Z_FINISH : Z_NO_FLUSH);
    if (result == Z_STREAM_ERROR) return false;
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    // Without finish, the call is done once all input is taken and the last buffer was not filled
    // to the brim, since a full buffer may mean more output is pending; with finish it loops until
    // zlib reports the end of the stream.
    if (finish ? result == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) return true;
  }
}

void UndoHorizontalDifferencing(std::uint8_t* row, int width, int samples, int bitsPerSample) {
  const std::size_t count = std::size_t(width) * samples;
  if (bitsPerSample == 8) {
    // Sums wrap modulo 256, and i starts at samples because the first pixel has no left neighbour.
    for (std::size_t i = samples; i < count; ++i) row[i] = std::uint8_t(row[i] + row[i - samples]);
  } else if (bitsPerSample == 16) {
    for (std::size_t i = samples; i < count; ++i) {
      std::uint16_t left, value;
      // Words go through memcpy, so the row need not be aligned for 16-bit access.
      std::memcpy(&left, row + 2 * (i - samples), 2);
      std::memcpy(&value, row + 2 * i, 2);
      value = std::uint16_t(value + left);
      std::memcpy(row + 2 * i, &value, 2);
    }
  }
}

void ApplyHorizontalDifferencing(std::uint8_t* row, int width, int samples) {
  // Going from the last pixel down means each subtraction still sees the unchanged left pixel; the
  // i-- test stops after index samples, leaving the first pixel as is.
  for (std::size_t i = std::size_t(width) * samples; i-- > std::size_t(samples);)
    row[i] = std::uint8_t(row[i] - row[i - samples]);
}

}  // namespace scalvo
