#include "engine/io/tiff/tiffccitt.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "engine/io/tiff/tiffccitttables.h"

namespace scalvo {

namespace {

constexpr std::array<std::uint8_t, 256> kReversed = [] {
  std::array<std::uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    int r = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (i & (1 << bit)) r |= 0x80 >> bit;
    table[i] = std::uint8_t(r);
  }
  return table;
}();

// A row is a list of changing elements: the positions where the colour differs from the
// pixel on the left, the first one turning white into black (the row starts white). Three
// copies of the width follow the last one so that the searches of the two-dimensional coding
// always stop inside the list.
constexpr int kSentinels = 3;

class TChangeList {
 public:
  explicit TChangeList(int width) : width_(width), at_(std::size_t(width) + kSentinels + 1) {
    Clear();
  }

  void Clear() {
    count_ = 0;
    Close();
  }
  // Adds a change at x; a change at the same place as the last one cancels it (a run of 0),
  // which keeps the list strictly increasing. Changes at the right edge are dropped.
  void Add(int x) {
    if (x >= width_) return;
    if (count_ > 0 && at_[count_ - 1] == x)
      --count_;
    else
      at_[count_++] = x;
  }
  void Close() { std::fill_n(at_.begin() + count_, kSentinels, width_); }
  int Count() const { return count_; }
  int operator[](int i) const { return at_[std::size_t(i)]; }

  // The changes of a packed row.
  void FromRow(const std::uint8_t* row);
  // Sets the black runs of a packed row (width bits), clearing the rest.
  void ToRow(std::uint8_t* row) const;

 private:
  int width_;
  std::vector<int> at_;
  int count_ = 0;
};

// The first pixel at or after x (below width) that is not of the given colour, or width.
int NextChange(const std::uint8_t* row, int width, int x, bool black) {
  const std::uint8_t flip = black ? 0xFF : 0;
  const std::size_t bytes = (std::size_t(width) + 7) / 8;
  std::size_t i = std::size_t(x) / 8;
  std::uint8_t b = (row[i] ^ flip) & (0xFF >> (x & 7));
  if (!b) {
    ++i;
    // Long runs are the rule on a page: pass them a word at a time.
    const std::uint64_t flipWord = black ? ~std::uint64_t(0) : 0;
    while (i + 8 <= bytes) {
      std::uint64_t word;
      std::memcpy(&word, row + i, 8);
      if (word != flipWord) break;
      i += 8;
    }
    while (i < bytes && (b = row[i] ^ flip) == 0) ++i;
    if (i >= bytes) return width;
  }
  return std::min(width, int(i * 8) + std::countl_zero(b));
}

void TChangeList::FromRow(const std::uint8_t* row) {
  count_ = 0;
  bool black = false;
  for (int x = NextChange(row, width_, 0, black); x < width_;
       x = NextChange(row, width_, x, black)) {
    at_[count_++] = x;
    black = !black;
  }
  Close();
}

void SetBits(std::uint8_t* row, int x0, int x1) {
  if (x0 >= x1) return;
  const std::size_t first = std::size_t(x0) / 8, last = std::size_t(x1 - 1) / 8;
  const std::uint8_t head = 0xFF >> (x0 & 7);
  const std::uint8_t tail = std::uint8_t(0xFF << (7 - ((x1 - 1) & 7)));
  if (first == last) {
    row[first] |= head & tail;
    return;
  }
  row[first] |= head;
  std::memset(row + first + 1, 0xFF, last - first - 1);
  row[last] |= tail;
}

void TChangeList::ToRow(std::uint8_t* row) const {
  std::memset(row, 0, (std::size_t(width_) + 7) / 8);
  for (int i = 0; i < count_; i += 2) SetBits(row, at_[i], i + 1 < count_ ? at_[i + 1] : width_);
}

// b1 of the two-dimensional coding: the first change of the reference row right of a0 that
// turns a0's colour into the other one. bi carries the search from one call to the next: a0
// only grows, and the change before bi may still lie right of a new a0 of the other colour.
int FindB1(const TChangeList& ref, int a0, bool black, int& bi) {
  if (bi > 0) --bi;
  while (ref[bi] <= a0) ++bi;
  if ((bi & 1) != int(black)) ++bi;
  return ref[bi];
}

// ---- Decoding

enum class TRunKind : std::uint8_t { Invalid, Terminating, Makeup, Eol };
struct TRunEntry {
  std::int16_t run = 0;
  std::uint8_t bits = 0;
  TRunKind kind = TRunKind::Invalid;
};

enum class TModeKind : std::uint8_t { Invalid, Pass, Horizontal, Vertical };
struct TModeEntry {
  TModeKind kind = TModeKind::Invalid;
  std::uint8_t bits = 0;
  std::int8_t delta = 0;
};

// Lookup by the next bits: as many as the longest code of the table, so one lookup decodes
// any code.
constexpr int kWhiteIndexBits = 12, kBlackIndexBits = 13, kModeIndexBits = 7;

struct TDecodeTables {
  std::array<TRunEntry, 1 << kWhiteIndexBits> white;
  std::array<TRunEntry, 1 << kBlackIndexBits> black;
  std::array<TModeEntry, 1 << kModeIndexBits> modes;
};

template <typename Entry, std::size_t N>
void Place(std::array<Entry, N>& table, int indexBits, TCcittCode code, Entry entry) {
  const int spare = indexBits - code.bits;
  const std::size_t first = std::size_t(code.code) << spare;
  std::fill_n(table.begin() + first, std::size_t(1) << spare, entry);
}

const TDecodeTables& DecodeTables() {
  static const TDecodeTables tables = [] {
    TDecodeTables t;
    for (int i = 0; i < kCcittRunCodes; ++i) {
      const bool terminating = i < 64;
      const auto run = std::int16_t(terminating ? i : (i - 63) * 64);
      const TRunKind kind = terminating ? TRunKind::Terminating : TRunKind::Makeup;
      Place(t.white, kWhiteIndexBits, kCcittWhiteCodes[i], {run, kCcittWhiteCodes[i].bits, kind});
      Place(t.black, kBlackIndexBits, kCcittBlackCodes[i], {run, kCcittBlackCodes[i].bits, kind});
    }
    Place(t.white, kWhiteIndexBits, kCcittEol, {0, kCcittEol.bits, TRunKind::Eol});
    Place(t.black, kBlackIndexBits, kCcittEol, {0, kCcittEol.bits, TRunKind::Eol});
    Place(t.modes, kModeIndexBits, kCcittPass, {TModeKind::Pass, kCcittPass.bits, 0});
    Place(t.modes, kModeIndexBits, kCcittHorizontal,
          {TModeKind::Horizontal, kCcittHorizontal.bits, 0});
    for (int d = -3; d <= 3; ++d)
      Place(t.modes, kModeIndexBits, kCcittVertical[d + 3],
            {TModeKind::Vertical, kCcittVertical[d + 3].bits, std::int8_t(d)});
    return t;
  }();
  return tables;
}

// Reads bits most significant first from a window of up to 64 bits; past the data the window
// reads as zeros, but only the bits really there can be taken.
class TBitReader {
 public:
  TBitReader(std::span<const std::uint8_t> data, bool reverse)
      : next_(data.data()), end_(data.data() + data.size()), reverse_(reverse) {}

  void Fill() {
    while (count_ <= 56 && next_ < end_) {
      const std::uint8_t b = reverse_ ? kReversed[*next_] : *next_;
      ++next_;
      window_ |= std::uint64_t(b) << (56 - count_);
      count_ += 8;
    }
  }
  // The next n bits (1 to 32), zeros where the data has ended.
  std::uint32_t Peek(int n) const { return std::uint32_t(window_ >> (64 - n)); }
  // Takes n bits (0 to 64); false when fewer are left in the window.
  bool Skip(int n) {
    if (n > count_) return false;
    window_ = n < 64 ? window_ << n : 0;
    count_ -= n;
    return true;
  }
  int Available() const { return count_; }
  int LeadingZeros() const { return std::min(std::countl_zero(window_), count_); }
  // The window always holds whole bytes plus the unread rest of the byte being read.
  void AlignToByte() { Skip(count_ & 7); }

 private:
  const std::uint8_t* next_;
  const std::uint8_t* end_;
  bool reverse_;
  std::uint64_t window_ = 0;
  int count_ = 0;
};

class TCcittDecoder {
 public:
  TCcittDecoder(std::span<const std::uint8_t> data, int width, bool reverse)
      : in_(data, reverse), width_(width), ref_(width), cur_(width), tables_(DecodeTables()) {}

  // Decodes the next row into row; false on damaged or missing data.
  bool Row(TCcittMode mode, std::uint32_t options, std::uint8_t* row) {
    bool decoded = false;
    switch (mode) {
      case TCcittMode::ModifiedHuffman:
        in_.AlignToByte();
        decoded = Decode1D();
        break;
      case TCcittMode::T4: {
        const bool mayBe2D = options & kCcittTwoDimensional;
        bool eol = false, twoD = false;
        // Every EOL is taken: fill, empty lines and a return-to-control sequence all come
        // down to more EOLs before the next row.
        while (TakeEol()) {
          eol = true;
          if (mayBe2D) {
            in_.Fill();
            if (!in_.Available()) return false;
            twoD = in_.Peek(1) == 0;
            in_.Skip(1);
          }
        }
        // Without the tag bit of its EOL a row of a two-dimensional strip has no known coding.
        if (mayBe2D && !eol) return false;
        decoded = twoD ? Decode2D() : Decode1D();
        break;
      }
      case TCcittMode::T6:
        decoded = Decode2D();
        break;
    }
    if (!decoded) return false;
    cur_.Close();
    cur_.ToRow(row);
    std::swap(ref_, cur_);
    return true;
  }

 private:
  // Consumes fill zeros and one EOL when the next bits are those.
  bool TakeEol() {
    in_.Fill();
    if (in_.Available() < kCcittEol.bits || in_.Peek(kCcittEol.bits - 1) != 0) return false;
    for (;;) {
      const int zeros = in_.LeadingZeros();
      if (zeros < in_.Available()) return in_.Skip(zeros + 1);
      in_.Skip(zeros);
      in_.Fill();
      if (!in_.Available()) return false;
    }
  }

  // One run of a colour, its make-up codes summed; false when it passes limit.
  bool ReadRun(bool black, int limit, int* run) {
    int total = 0;
    for (;;) {
      in_.Fill();
      const TRunEntry& e = black ? tables_.black[in_.Peek(kBlackIndexBits)]
                                 : tables_.white[in_.Peek(kWhiteIndexBits)];
      if (e.kind != TRunKind::Terminating && e.kind != TRunKind::Makeup) return false;
      if (!in_.Skip(e.bits)) return false;
      total += e.run;
      if (total > limit) return false;
      if (e.kind == TRunKind::Terminating) {
        *run = total;
        return true;
      }
    }
  }

  bool Decode1D() {
    cur_.Clear();
    bool black = false;
    for (int a0 = 0; a0 < width_; black = !black) {
      int run = 0;
      if (!ReadRun(black, width_ - a0, &run)) return false;
      a0 += run;
      cur_.Add(a0);
    }
    return true;
  }

  bool Decode2D() {
    cur_.Clear();
    int a0 = -1, bi = 0;  // a0 starts on an imaginary white pixel left of the row
    bool black = false;
    while (a0 < width_) {
      const int b1 = FindB1(ref_, a0, black, bi);
      in_.Fill();
      const TModeEntry& m = tables_.modes[in_.Peek(kModeIndexBits)];
      // Anything else here is an EOL inside the row, uncompressed mode or garbage.
      if (m.kind == TModeKind::Invalid || !in_.Skip(m.bits)) return false;
      if (m.kind == TModeKind::Pass) {
        a0 = ref_[bi + 1];
      } else if (m.kind == TModeKind::Horizontal) {
        const int start = std::max(a0, 0);
        int run1 = 0, run2 = 0;
        if (!ReadRun(black, width_ - start, &run1)) return false;
        if (!ReadRun(!black, width_ - start - run1, &run2)) return false;
        cur_.Add(start + run1);
        cur_.Add(start + run1 + run2);
        a0 = start + run1 + run2;
      } else {
        const int a1 = b1 + m.delta;
        if (a1 < 0 || a1 <= a0 || a1 > width_) return false;
        cur_.Add(a1);
        a0 = a1;
        black = !black;
      }
    }
    return true;
  }

  TBitReader in_;
  int width_;
  TChangeList ref_, cur_;
  const TDecodeTables& tables_;
};

// ---- Encoding

class TBitWriter {
 public:
  void Put(std::uint32_t code, int bits) {
    pending_ = (pending_ << bits) | code;
    count_ += bits;
    while (count_ >= 8) {
      count_ -= 8;
      bytes_.push_back(std::uint8_t(pending_ >> count_));
    }
  }
  void Put(TCcittCode code) { Put(code.code, code.bits); }
  void Zeros(int n) {
    for (; n > 0; n -= 16) Put(0, std::min(n, 16));
  }
  // Bits written into the byte not yet complete.
  int Partial() const { return count_; }
  void AlignToByte() { Zeros((8 - count_) & 7); }
  std::vector<std::uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t pending_ = 0;
  int count_ = 0;
};

class TCcittEncoder {
 public:
  explicit TCcittEncoder(int width) : width_(width), ref_(width), cur_(width) {}

  void Row(const std::uint8_t* row) { cur_.FromRow(row); }
  void NextRow() { std::swap(ref_, cur_); }

  void Encode1D() {
    int previous = 0;
    bool black = false;
    for (int i = 0; i < cur_.Count(); ++i, black = !black) {
      PutRun(black, cur_[i] - previous);
      previous = cur_[i];
    }
    PutRun(black, width_ - previous);
  }

  void Encode2D() {
    int a0 = -1, ai = 0, bi = 0;
    bool black = false;
    while (a0 < width_) {
      while (cur_[ai] <= a0) ++ai;
      const int a1 = cur_[ai];
      const int b1 = FindB1(ref_, a0, black, bi);
      const int b2 = ref_[bi + 1];
      if (b2 < a1) {
        out_.Put(kCcittPass);
        a0 = b2;
      } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
        out_.Put(kCcittVertical[a1 - b1 + 3]);
        a0 = a1;
        black = !black;
      } else {
        const int a2 = cur_[ai + 1];
        out_.Put(kCcittHorizontal);
        PutRun(black, a1 - std::max(a0, 0));
        PutRun(!black, a2 - a1);
        a0 = a2;
      }
    }
  }

  void PutEol(bool fill) {
    // Fill zeros so that the EOL ends on a byte.
    if (fill) out_.Zeros((8 + 4 - out_.Partial()) & 7);
    out_.Put(kCcittEol);
  }

  TBitWriter& Out() { return out_; }

 private:
  void PutRun(bool black, int run) {
    const TCcittCode* codes = black ? kCcittBlackCodes : kCcittWhiteCodes;
    for (; run >= kCcittMaxMakeup; run -= kCcittMaxMakeup)
      out_.Put(codes[63 + kCcittMaxMakeup / 64]);
    if (run >= 64) out_.Put(codes[63 + run / 64]);
    out_.Put(codes[run % 64]);
  }

  int width_;
  TChangeList ref_, cur_;
  TBitWriter out_;
};

}  // namespace

bool DecodeCcitt(std::span<const std::uint8_t> data, int width, int rows, TCcittMode mode,
                 std::uint32_t options, bool reverseBits, std::uint8_t* out, std::size_t stride) {
  if (width < 1 || rows < 0) return false;
  const std::size_t rowBytes = (std::size_t(width) + 7) / 8;
  if (rows > 0 && (!out || stride < rowBytes)) return false;
  TCcittDecoder decoder(data, width, reverseBits);
  for (int y = 0; y < rows; ++y) {
    if (!decoder.Row(mode, options, out + std::size_t(y) * stride)) {
      for (int r = y; r < rows; ++r) std::memset(out + std::size_t(r) * stride, 0, rowBytes);
      return false;
    }
  }
  return true;
}

std::vector<std::uint8_t> EncodeCcitt(const std::uint8_t* pixels, std::size_t stride, int width,
                                      int rows, TCcittMode mode, std::uint32_t options,
                                      bool reverseBits, int kFactor) {
  if (width < 1 || rows < 1 || !pixels || stride < (std::size_t(width) + 7) / 8) return {};
  kFactor = std::max(kFactor, 1);
  TCcittEncoder encoder(width);
  TBitWriter& out = encoder.Out();
  for (int y = 0; y < rows; ++y) {
    encoder.Row(pixels + std::size_t(y) * stride);
    switch (mode) {
      case TCcittMode::ModifiedHuffman:
        encoder.Encode1D();
        out.AlignToByte();
        break;
      case TCcittMode::T4: {
        encoder.PutEol(options & kCcittFillBits);
        const bool mayBe2D = options & kCcittTwoDimensional;
        const bool twoD = mayBe2D && y % kFactor != 0;
        if (mayBe2D) out.Put(twoD ? 0 : 1, 1);
        if (twoD)
          encoder.Encode2D();
        else
          encoder.Encode1D();
        break;
      }
      case TCcittMode::T6:
        encoder.Encode2D();
        break;
    }
    encoder.NextRow();
  }
  if (mode == TCcittMode::T6) {
    out.Put(kCcittEol);
    out.Put(kCcittEol);
  }
  out.AlignToByte();
  std::vector<std::uint8_t> bytes = std::move(out.Bytes());
  if (reverseBits)
    for (std::uint8_t& b : bytes) b = kReversed[b];
  return bytes;
}

}  // namespace scalvo
