/*
 * Builds TIFF directories in memory and writes them to a stream as a little-endian TIFF structure.
 * TTiffDirectoryBuilder gathers entries by tag, with values already encoded as bytes, and
 * DoubleToRational turns doubles into numerator and denominator pairs. TTiffWriter writes the
 * header with a first offset of 0; each WriteDirectory then appends the directory's out-of-line
 * values and the directory itself, and records where its next-offset field lies. SetFirstDirectory
 * and SetNextDirectory fill those fields later by seeking back, so the stream must allow seeking.
 * After the first failure, later writes and patches do nothing.
 */
#include "engine/meta/tiffdirwriter.h"

#include <algorithm>
#include <cmath>

#include "engine/meta/tiffdir.h"
#include "engine/stream/byteorder.h"
#include "engine/stream/imstream.h"

namespace scalvo {

TRational DoubleToRational(double value) {
  if (std::isnan(value)) return {};
  const bool negative = value < 0;
  const double g = std::fabs(value);
  // A negative numerator may reach -2^31, one further than a positive signed 32-bit number can go.
  const double maxNumerator = negative ? 2147483648.0 : 4294967295.0;
  const double maxDenominator = negative ? 2147483647.0 : 4294967295.0;
  auto make = [negative](double n, double d) {
    return TRational{negative ? -std::int64_t(n) : std::int64_t(n), std::int64_t(d)};
  };
  // Values at or beyond the limit clamp to it over 1, so -3e9 becomes -2147483648/1.
  if (g >= maxNumerator) return make(maxNumerator, 1);
  if (g == std::trunc(g)) return make(g, 1);
  if (g < 1e-19) return make(1, 999999999);

  constexpr double kTolerance = 5e-9;
  // The starting guess is g rounded over 1, kept when even the first convergent does not fit.
  double bestN = std::trunc(g + 0.5), bestD = 1;
  double d = 1, previous = 0, f = g;
  // Convergents grow at least like Fibonacci numbers, so 64 steps exceed any 32-bit one.
  for (int step = 0; step < 64; ++step) {
    const double kept = d;
    // f holds the remaining continued-fraction term; its whole part is the next partial quotient.
    f = 1 / (f - std::trunc(f));
    // Convergent denominators follow d(k) = a(k) x d(k-1) + d(k-2), and the numerator is then the
    // nearest whole number to g x d. For 0.75, the first step gives 1/1 and the second gives d = 1
    // + 3 x 1 = 4 and n = 3, which is exact.
    d = previous + std::trunc(f) * d;
    const double n = std::trunc(g * d + 0.5);
    if (d > maxDenominator || n > maxNumerator) break;  // keep the last one that fits
    bestN = n;
    bestD = d;
    // A whole f means the expansion has ended, so further steps would divide by zero.
    if (std::fabs(g - n / d) < kTolerance || f == std::trunc(f)) break;
    previous = kept;
  }
  return make(bestN, bestD);
}

void TTiffDirectoryBuilder::Put(Item item) {
  for (Item& existing : items_) {
    if (existing.tag == item.tag) {
      // Replacing in place keeps one item per tag, so the sort in WriteDirectory never sees
      // duplicates.
      existing = std::move(item);
      return;
    }
  }
  items_.push_back(std::move(item));
}

bool TTiffDirectoryBuilder::Has(std::uint16_t tag) const {
  return std::any_of(items_.begin(), items_.end(), [tag](const Item& i) { return i.tag == tag; });
}

void TTiffDirectoryBuilder::Add(std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                                std::vector<std::uint8_t> bytes) {
  Put({tag, type, count, std::move(bytes)});
}

void TTiffDirectoryBuilder::AddShorts(std::uint16_t tag, const std::vector<std::uint16_t>& values) {
  std::vector<std::uint8_t> bytes;
  for (std::uint16_t v : values) Put16(bytes, v);
  Add(tag, ttShort, std::uint32_t(values.size()), std::move(bytes));
}

void TTiffDirectoryBuilder::AddLongs(std::uint16_t tag, const std::vector<std::uint32_t>& values) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t v : values) Put32(bytes, v);
  Add(tag, ttLong, std::uint32_t(values.size()), std::move(bytes));
}

void TTiffDirectoryBuilder::AddBytes(std::uint16_t tag, std::uint16_t type,
                                     std::vector<std::uint8_t> bytes) {
  const auto count = std::uint32_t(bytes.size());
  Add(tag, type, count, std::move(bytes));
}

void TTiffDirectoryBuilder::AddAscii(std::uint16_t tag, const std::string& text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  // Text of up to 4 bytes fits the entry field, which WriteDirectory pads with zeros.
  if (bytes.size() > 4) bytes.push_back(0);
  AddBytes(tag, ttAscii, std::move(bytes));
}

void TTiffDirectoryBuilder::AddRationals(std::uint16_t tag, const std::vector<double>& values) {
  const bool anyNegative =
      std::any_of(values.begin(), values.end(), [](double v) { return v < 0; });
  std::vector<std::uint8_t> bytes;
  for (double v : values) {
    const TRational r = DoubleToRational(v);
    Put32(bytes, std::uint32_t(r.numerator));  // two's complement for negative numerators
    Put32(bytes, std::uint32_t(r.denominator));
  }
  Add(tag, anyNegative ? ttSRational : ttRational, std::uint32_t(values.size()), std::move(bytes));
}

void TTiffDirectoryBuilder::AddReference(std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                                         std::uint32_t offset) {
  Item item{tag, type, count, {}};
  item.reference = true;
  item.offset = offset;
  Put(std::move(item));
}

TTiffWriter::TTiffWriter(TImStream& stream) : stream_(stream), base_(stream.Position()) {
  // The last four bytes hold the first-directory offset, which stays 0 until SetFirstDirectory
  // patches it.
  const std::uint8_t header[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
  Append(header, sizeof header);
}

std::uint32_t TTiffWriter::Append(const void* data, std::size_t count) {
  const std::uint64_t at = end_;
  // Once failed, nothing more is written and every call returns 0; a failed stream write still
  // advances end_.
  if (at + count > 0xFFFFFFFFu) failed_ = true;  // offsets are 32-bit
  if (failed_) return 0;
  if (count && !stream_.WriteAll(data, count)) failed_ = true;
  end_ += count;
  return std::uint32_t(at);
}

void TTiffWriter::AlignEven() {
  if (end_ % 2) {
    const std::uint8_t zero = 0;
    Append(&zero, 1);
  }
}

std::uint32_t TTiffWriter::AppendAligned(const void* data, std::size_t count) {
  AlignEven();
  return Append(data, count);
}

std::uint32_t TTiffWriter::WriteDirectory(const TTiffDirectoryBuilder& directory) {
  std::vector<const TTiffDirectoryBuilder::Item*> items;
  for (const auto& item : directory.items_) items.push_back(&item);
  // Sorting pointers leaves the builder unchanged. Out-of-line values are appended inside this
  // loop, so they come before the directory.
  std::stable_sort(items.begin(), items.end(), [](auto a, auto b) { return a->tag < b->tag; });
  if (items.size() > 0xFFFF) failed_ = true;

  std::vector<std::uint8_t> entries;
  Put16(entries, std::uint16_t(items.size()));
  for (const auto* item : items) {
    Put16(entries, item->tag);
    Put16(entries, item->type);
    Put32(entries, item->count);
    if (item->reference) {
      Put32(entries, item->offset);
    } else if (item->bytes.size() <= 4) {
      std::uint8_t field[4] = {0, 0, 0, 0};
      std::copy(item->bytes.begin(), item->bytes.end(), field);
      entries.insert(entries.end(), field, field + 4);
    } else {
      Put32(entries, AppendAligned(item->bytes.data(), item->bytes.size()));
    }
  }
  Put32(entries, 0);
  const std::uint32_t offset = AppendAligned(entries.data(), entries.size());
  // The next-offset field is the last 4 bytes. For 3 entries at offset 8, the directory takes 2 +
  // 36 + 4 = 42 bytes, so the field is at 46.
  written_.push_back({offset, std::uint32_t(offset + entries.size() - 4)});
  return offset;
}

void TTiffWriter::Patch(std::uint64_t offset, std::uint32_t value) {
  if (failed_) return;
  std::vector<std::uint8_t> bytes;
  Put32(bytes, value);
  // Seeking back to end_ afterwards lets later Appends continue where the structure ends.
  if (!stream_.Seek(base_ + std::int64_t(offset)) || !stream_.WriteAll(bytes.data(), 4) ||
      !stream_.Seek(base_ + std::int64_t(end_)))
    failed_ = true;
}

void TTiffWriter::SetFirstDirectory(std::uint32_t offset) {
  Patch(4, offset);
}

void TTiffWriter::SetNextDirectory(std::uint32_t directory, std::uint32_t next) {
  // An offset that WriteDirectory did not return matches no record, so nothing is patched.
  for (const Written& w : written_)
    if (w.offset == directory) Patch(w.nextField, next);
}

}  // namespace scalvo
