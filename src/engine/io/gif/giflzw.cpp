/*
 * Encodes and decodes the variable-width LZW code stream that GIF image data uses, and reads or
 * skips the length-prefixed sub-blocks that carry it. The encoder takes pixel rows in file order
 * from GifRowOrder and looks up prefix-plus-pixel strings in an open-addressed hash table.
 * CodeWriter packs the resulting codes least significant bit first into 254-byte sub-blocks and
 * ends them with a zero terminator. The decoder takes the sub-blocks already joined, as
 * ReadGifSubBlocks collects them, and rebuilds the string table from prefix and suffix arrays. It
 * writes pixels through the same row order, so interlaced rows land in display order.
 */
#include "engine/io/gif/giflzw.h"

#include <algorithm>
#include <array>

#include "engine/stream/imstream.h"

namespace scalvo {

namespace {

// GIF codes never grow past 12 bits; both encoder and decoder stop widening here.
constexpr int kMaxBits = 12;
constexpr int kTableLimit = 1 << kMaxBits;  // 4096 codes
constexpr int kHashSize = 5003;             // a prime a little above 4096 x 1.2
// The length byte of each sub-block goes in block_[0], so the array holds one more byte than the
// payload.
constexpr std::size_t kSubBlock = 254;

// Packs codes least significant bit first and hands out sub-blocks of 254 bytes.
class CodeWriter {
 public:
  explicit CodeWriter(TImStream& stream) : stream_(stream) {}

  // Appends the code's bits above the count_ bits still pending, then drains whole bytes. count_
  // stays below 8 between calls, so with at most 12 new bits no more than 19 are pending, which
  // fits the 32-bit accumulator.
  void Put(int code, int bits) {
    accumulator_ |= std::uint32_t(code) << count_;
    count_ += bits;
    while (count_ >= 8) {
      Byte(std::uint8_t(accumulator_));
      accumulator_ >>= 8;
      count_ -= 8;
    }
  }
  // Flushes the last bits, the last sub-block and the terminator.
  bool Finish() {
    // The last partial byte is padded with zero bits, since the shifts leave the accumulator zero
    // above count_.
    if (count_ > 0) Byte(std::uint8_t(accumulator_));
    FlushBlock();
    const std::uint8_t terminator = 0;
    // ok_ latches the first failed write; later writes are skipped, and the result tells whether
    // every byte reached the stream.
    ok_ = ok_ && stream_.WriteAll(&terminator, 1);
    return ok_;
  }

 private:
  void Byte(std::uint8_t b) {
    block_[1 + length_++] = b;
    if (length_ == kSubBlock) FlushBlock();
  }
  void FlushBlock() {
    // An empty block is never written, because a zero length byte would read as the terminator.
    if (!length_) return;
    block_[0] = std::uint8_t(length_);
    ok_ = ok_ && stream_.WriteAll(block_.data(), length_ + 1);
    length_ = 0;
  }

  TImStream& stream_;
  std::array<std::uint8_t, kSubBlock + 1> block_{};
  std::size_t length_ = 0;
  std::uint32_t accumulator_ = 0;
  int count_ = 0;
  bool ok_ = true;
};

}  // namespace

// Interlaced passes start at rows 0, 4, 2, 1 with steps 8, 8, 4, 2, so height 5 gives 0, 4, 2, 1,
// 3. Without interlacing only pass 0 runs, with step 1. A height of zero or less gives an empty
// list.
std::vector<int> GifRowOrder(int height, bool interlaced) {
  std::vector<int> rows;
  rows.reserve(std::size_t(std::max(height, 0)));
  static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass)
    for (int y = kStart[pass]; y < height; y += interlaced ? kStep[pass] : 1) rows.push_back(y);
  return rows;
}

bool EncodeGifLzw(TImStream& stream, const std::uint8_t* indexes, int width, int height,
                  int bitsPerIndex, bool interlaced) {
  // GIF needs a minimum code size of at least 2, so 1-bit indexes are coded as 2-bit ones.
  // Example: bitsPerIndex 1 gives minCodeSize 2, clear code 4, end code 5, first free code 6 and a
  // starting width of 3 bits.
  const int minCodeSize = std::max(bitsPerIndex, 2);
  const std::uint8_t sizeByte = std::uint8_t(minCodeSize);
  if (!stream.WriteAll(&sizeByte, 1)) return false;
  const int initBits = minCodeSize + 1, clearCode = 1 << minCodeSize, endCode = clearCode + 1;
  const std::vector<int> rows = GifRowOrder(height, interlaced);

  // keys holds (pixel << 12) + prefix for each string in the table, -1 for an empty slot; codes
  // holds the code assigned to the string in the same slot.
  std::vector<std::int32_t> keys(kHashSize, -1);
  std::vector<std::uint16_t> codes(kHashSize, 0);
  CodeWriter out(stream);
  // maxCode is the largest code the current width can hold; freeCode is the next code to assign.
  int bits = initBits, maxCode = (1 << bits) - 1, freeCode = clearCode + 2;
  bool clearPending = false;
  // Width changes take effect after the code that made them necessary is written.
  auto emit = [&](int code) {
    out.Put(code, bits);
    // At 12 bits maxCode becomes 4096, which freeCode never exceeds, so the width stops growing
    // until a clear code.
    if (clearPending) {
      bits = initBits;
      maxCode = (1 << bits) - 1;
      clearPending = false;
    } else if (freeCode > maxCode && bits < kMaxBits) {
      ++bits;
      maxCode = bits == kMaxBits ? kTableLimit : (1 << bits) - 1;
    }
  };

  // The stream opens with a clear code so a decoder starts from the initial table.
  emit(clearCode);
  // prefix is the code of the string matched so far, or -1 before the first pixel.
  int prefix = -1;
  for (int r = 0; r < height; ++r) {
    const std::uint8_t* row = indexes + std::size_t(rows[r]) * width;
    for (int x = 0; x < width; ++x) {
      const int pixel = row[x];
      if (prefix < 0) {
        prefix = pixel;
        continue;
      }
      const std::int32_t key = (std::int32_t(pixel) << kMaxBits) + prefix;
      // pixel << 4 is at most 4080 and prefix is below 4096, so the slot is below 4096 and inside
      // the 5003 slots.
      int i = (pixel << 4) ^ prefix;
      bool found = false;
      if (keys[i] >= 0) {
        // Collisions probe backwards by kHashSize - i (1 for slot 0), wrapping below zero. Since
        // 5003 is prime, any step reaches every slot. Fewer than 4096 strings are stored, so an
        // empty slot is always found, and a new string goes into the slot where the probe stopped.
        const int step = i == 0 ? 1 : kHashSize - i;
        while (keys[i] >= 0) {
          if (keys[i] == key) {
            found = true;
            break;
          }
          i -= step;
          if (i < 0) i += kHashSize;
        }
      }
      if (found) {
        prefix = codes[i];
        continue;
      }
      // No match: the longest known string is written, a new string starts at this pixel, and
      // prefix-plus-pixel takes the next free code in slot i.
      emit(prefix);
      prefix = pixel;
      if (freeCode < kTableLimit) {
        codes[i] = std::uint16_t(freeCode++);
        keys[i] = key;
      } else {
        // The table is full, so the hash is emptied and freeCode restarts. The clear code goes out
        // at the old width; clearPending makes emit reset the width only after it.
        std::fill(keys.begin(), keys.end(), -1);
        freeCode = clearCode + 2;
        clearPending = true;
        emit(clearCode);
      }
    }
  }
  // Flushes the string still pending. With no pixels, only the clear and end codes are written.
  if (prefix >= 0) emit(prefix);
  emit(endCode);
  return out.Finish();
}

// A null data skips each payload by seeking, checking Remaining first so that a length past the
// end fails. Otherwise each payload is appended after what data already holds. The result is true
// only after the zero-length terminator has been read.
bool ReadGifSubBlocks(TImStream& stream, std::vector<std::uint8_t>* data) {
  for (;;) {
    std::uint8_t length;
    if (!stream.ReadExact(&length, 1)) return false;
    if (length == 0) return true;
    if (data) {
      const std::size_t at = data->size();
      data->resize(at + length);
      if (!stream.ReadExact(data->data() + at, length)) return false;
    } else if (stream.Remaining() < length || !stream.Seek(stream.Position() + length)) {
      return false;
    }
  }
}

TGifLzwResult DecodeGifLzw(const std::uint8_t* data, std::size_t size, int minCodeSize, int width,
                           int height, bool interlaced, std::uint8_t* indexes) {
  if (minCodeSize < 2 || minCodeSize > 9) return TGifLzwResult::Damaged;
  const int clearCode = 1 << minCodeSize, endCode = clearCode + 1;
  // Each table code's string is its prefix code's string plus its suffix colour; codes below
  // clearCode are single colours. stack holds one unwound string plus the extra first colour.
  std::vector<std::uint16_t> prefix(kTableLimit, 0);
  std::vector<std::uint8_t> suffix(kTableLimit, 0), stack(kTableLimit + 1);
  for (int i = 0; i < clearCode; ++i) suffix[i] = std::uint8_t(i);
  const std::vector<int> rows = GifRowOrder(height, interlaced);

  // The count is 64-bit so that width times height cannot overflow int.
  const std::int64_t total = std::int64_t(width) * height;
  std::int64_t written = 0;
  int row = 0, column = 0;
  std::uint8_t* out = indexes + std::size_t(rows[0]) * width;
  // Each pixel goes to the row that GifRowOrder names for the current stored row. After the last
  // pixel the loop's written < total check stops further writes.
  auto put = [&](std::uint8_t v) {
    out[column] = v;
    ++written;
    if (++column == width && ++row < height) {
      column = 0;
      out = indexes + std::size_t(rows[row]) * width;
    }
  };

  int bits = minCodeSize + 1, nextCode = clearCode + 2, previous = -1;
  std::uint8_t first = 0;
  std::size_t bitPos = 0;
  const std::size_t totalBits = size * 8;
  while (written < total) {
    // Running out of bits returns ShortData and keeps the pixels already placed.
    if (bitPos + std::size_t(bits) > totalBits) return TGifLzwResult::ShortData;
    int code = 0;
    // Reads the code bit by bit, least significant first, across byte boundaries.
    for (int b = 0; b < bits; ++b, ++bitPos) code |= ((data[bitPos >> 3] >> (bitPos & 7)) & 1) << b;
    if (code == clearCode) {
      bits = minCodeSize + 1;
      nextCode = clearCode + 2;
      previous = -1;
      continue;
    }
    // An end code before the last pixel counts as short data, not damage.
    if (code == endCode) return TGifLzwResult::ShortData;
    // After a clear code, or at the start, the first code must be a single colour, and no table
    // entry is added for it.
    if (previous < 0) {
      if (code > clearCode) return TGifLzwResult::Damaged;
      first = std::uint8_t(code);
      put(first);
      previous = code;
      continue;
    }
    // A code equal to nextCode is the string being defined in this very step. It is refused once
    // the table is full, because no entry will be added for it.
    if (code > nextCode || (code == nextCode && nextCode >= kTableLimit))
      return TGifLzwResult::Damaged;
    // Unwind the string of code (or of previous plus its first colour, for the code that is
    // being defined right now) onto the stack.
    std::size_t depth = 0;
    int walk = code;
    if (code == nextCode) {
      stack[depth++] = first;
      walk = previous;
    }
    // Suffixes come out last to first; the walk ends on a colour, which is the string's first
    // colour.
    while (walk >= clearCode) {
      stack[depth++] = suffix[walk];
      walk = prefix[walk];
    }
    stack[depth++] = std::uint8_t(walk);
    first = std::uint8_t(walk);
    while (depth > 0 && written < total) put(stack[--depth]);
    if (nextCode < kTableLimit) {
      prefix[nextCode] = std::uint16_t(previous);
      suffix[nextCode] = first;
      ++nextCode;
      // Example: minCodeSize 2 starts at 3 bits, and after entries 6 and 7 nextCode reaches 8, so
      // codes become 4 bits. When the table is full no entry is added and the width stays at 12.
      if (nextCode == (1 << bits) && bits < kMaxBits) ++bits;
    }
    previous = code;
  }
  return TGifLzwResult::Complete;
}

}  // namespace scalvo
