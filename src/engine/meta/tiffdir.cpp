/*
 * Reads a TIFF structure that starts at a base position of a stream. TTiffReader checks the
 * header, follows the chain of directories and reads entries and their values, with every offset
 * counted from the base. Each TTiffDirectory holds its entries and a pointer back to its reader,
 * which it uses to decode values on demand, so the reader must outlive the directories it returns.
 * Every read seeks the shared stream first and is checked against the structure's size, so a bad
 * offset gives an empty or fallback answer.
 */
#include "engine/meta/tiffdir.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "engine/stream/byteorder.h"
#include "engine/stream/imstream.h"

namespace scalvo {

int TiffTypeSize(int type) {
  // Type 13 (IFD) is a LONG that names a sub-directory.
  static constexpr int kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
  // A type outside 1..13 gives 0, which callers treat as a type of unknown size.
  return type >= 1 && type <= 13 ? kSizes[type] : 0;
}

TTiffReader::TTiffReader(TImStream& stream, std::int64_t base) : stream_(stream), base_(base) {
  const std::int64_t total = stream.Size();
  // The reader stays invalid when fewer than 8 bytes lie past the base, when the byte-order mark
  // is neither "II" nor "MM", or when the magic number is not 42.
  if (base < 0 || total < base + 8) return;
  size_ = std::uint64_t(total - base);
  std::uint8_t header[8];
  if (!ReadAt(0, header, 8)) return;
  if (header[0] == 'I' && header[1] == 'I')
    bigEndian_ = false;
  else if (header[0] == 'M' && header[1] == 'M')
    bigEndian_ = true;
  else
    return;
  if (U16(header + 2) != 42) return;
  firstOffset_ = U32(header + 4);
  valid_ = true;
}

std::uint16_t TTiffReader::U16(const std::uint8_t* p) const {
  return Get16(p, bigEndian_);
}

std::uint32_t TTiffReader::U32(const std::uint8_t* p) const {
  return Get32(p, bigEndian_);
}

bool TTiffReader::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const {
  // The check is written as two comparisons so that offset + count cannot overflow.
  if (offset > size_ || count > size_ - offset) return false;
  if (count == 0) return true;
  // Offsets are relative to base_, and every read moves the stream's position.
  return stream_.Seek(base_ + std::int64_t(offset)) && stream_.ReadExact(buffer, count);
}

std::vector<std::uint32_t> TTiffReader::Chain() const {
  std::vector<std::uint32_t> chain;
  if (!valid_) return chain;
  std::set<std::uint32_t> visited;
  std::uint32_t offset = firstOffset_;
  // The chain ends at an offset inside the header (0 included), at one past the end, at one
  // already visited (a loop) or at an empty directory, which is left out. Example: a directory at
  // 8 with 3 entries has its next offset at 8 + 2 + 36 = 46.
  while (offset >= 8 && offset < size_ && visited.insert(offset).second) {
    std::uint8_t countBytes[2];
    if (!ReadAt(offset, countBytes, 2)) break;
    const std::uint16_t count = U16(countBytes);
    if (count == 0) break;
    chain.push_back(offset);
    std::uint8_t next[4];
    if (!ReadAt(std::uint64_t(offset) + 2 + 12u * count, next, 4)) break;
    offset = U32(next);
  }
  return chain;
}

TTiffDirectory TTiffReader::ChainDirectory(int index) const {
  const std::vector<std::uint32_t> chain = Chain();
  // An index outside the chain gives the same empty directory that ReadDirectory gives for offset
  // 0.
  if (index < 0 || index >= int(chain.size())) return TTiffDirectory(this, 0);
  return ReadDirectory(chain[index]);
}

TTiffDirectory TTiffReader::ReadDirectory(std::uint32_t offset) const {
  TTiffDirectory dir(this, offset);
  std::uint8_t countBytes[2];
  if (!valid_ || offset < 8 || !ReadAt(offset, countBytes, 2)) return dir;  // 0..7: the header
  const std::uint64_t start = std::uint64_t(offset) + 2;
  const std::uint64_t declared = U16(countBytes);
  // Entries that run past the end are dropped; with 50 bytes after the count, a declared 10 gives
  // 4.
  const std::uint64_t fitting = std::min<std::uint64_t>(declared, (size_ - start) / 12);
  std::vector<std::uint8_t> raw(fitting * 12);
  if (!ReadAt(start, raw.data(), raw.size())) return dir;
  dir.entries_.resize(fitting);
  for (std::size_t i = 0; i < fitting; ++i) {
    const std::uint8_t* p = raw.data() + i * 12;
    TTiffEntry& e = dir.entries_[i];
    e.tag = U16(p);
    e.type = U16(p + 2);
    e.count = U32(p + 4);
    std::memcpy(e.field.data(), p + 8, 4);
  }
  std::uint8_t next[4];
  // The next offset is read only when every declared entry fits; otherwise next_ keeps its
  // default.
  if (fitting == declared && ReadAt(start + 12 * declared, next, 4)) dir.next_ = U32(next);
  return dir;
}

bool TTiffReader::ValueSpan(const TTiffEntry& entry, std::uint64_t& offset,
                            std::uint64_t& length) const {
  // A type of unknown size gives false, with length still set.
  length = entry.ByteLength();
  if (TiffTypeSize(entry.type) == 0) return false;
  if (entry.IsInline()) {
    offset = 0;  // inside the entry, not the structure
    return true;
  }
  offset = U32(entry.field.data());
  // An out-of-line value must lie wholly inside the structure.
  return offset <= size_ && length <= size_ - offset;
}

std::vector<std::uint8_t> TTiffReader::ValueBytes(const TTiffEntry& entry) const {
  std::uint64_t offset, length;
  if (!ValueSpan(entry, offset, length)) return {};
  if (entry.IsInline()) return {entry.field.begin(), entry.field.begin() + length};
  std::vector<std::uint8_t> bytes(length);
  if (!ReadAt(offset, bytes.data(), bytes.size())) return {};
  return bytes;
}

bool TTiffReader::ReadElement(const TTiffEntry& entry, std::uint32_t index,
                              std::uint8_t* buffer) const {
  // A value that does not lie wholly inside is not read at all, not even its first part.
  std::uint64_t offset, length;
  if (index >= entry.count || !ValueSpan(entry, offset, length)) return false;
  const int size = TiffTypeSize(entry.type);
  if (entry.IsInline()) {
    // An element is found at index times the element size, either in the field or from the value's
    // offset.
    std::memcpy(buffer, entry.field.data() + index * size, size);
    return true;
  }
  return ReadAt(offset + std::uint64_t(index) * size, buffer, size);
}

const TTiffEntry* TTiffDirectory::Find(std::uint16_t tag) const {
  // When a tag repeats, the first entry with it wins.
  for (const TTiffEntry& e : entries_)
    if (e.tag == tag) return &e;
  return nullptr;
}

std::uint32_t TTiffDirectory::Count(std::uint16_t tag) const {
  const TTiffEntry* e = Find(tag);
  return e ? e->count : 0;
}

namespace {

bool IsIntegerType(int type) {
  switch (type) {
    case ttByte:
    case ttShort:
    case ttLong:
    case ttSByte:
    case ttUndefined:
    case ttSShort:
    case ttSLong:
    case ttIfd:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::int64_t TTiffReader::DecodeInteger(int type, const std::uint8_t* p) const {
  switch (type) {
    case ttSByte:
      // Signed types are sign-extended. The default covers ttByte and ttUndefined, read as one
      // unsigned byte.
      return std::int8_t(p[0]);
    case ttShort:
      return U16(p);
    case ttSShort:
      return std::int16_t(U16(p));
    case ttLong:
    case ttIfd:
      return U32(p);
    case ttSLong:
      return std::int32_t(U32(p));
    default:
      return p[0];
  }
}

std::int64_t TTiffDirectory::Integer(std::uint16_t tag, std::int64_t fallback,
                                     std::uint32_t index) const {
  const TTiffEntry* e = Find(tag);
  std::uint8_t b[4];
  // The fallback covers a missing tag, a non-integer type and an unreadable element. Four bytes
  // hold any integer element.
  if (!e || !IsIntegerType(e->type) || !reader_->ReadElement(*e, index, b)) return fallback;
  return reader_->DecodeInteger(e->type, b);
}

std::vector<std::int64_t> TTiffDirectory::Integers(std::uint16_t tag) const {
  std::vector<std::int64_t> values;
  const TTiffEntry* e = Find(tag);
  if (!e || !IsIntegerType(e->type)) return values;
  const std::vector<std::uint8_t> bytes = reader_->ValueBytes(*e);
  const int size = TiffTypeSize(e->type);
  values.reserve(bytes.size() / size);
  // A value that cannot be read gives an empty list.
  for (std::size_t at = 0; at + size <= bytes.size(); at += size)
    values.push_back(reader_->DecodeInteger(e->type, bytes.data() + at));
  return values;
}

double TTiffDirectory::Number(std::uint16_t tag, double fallback, std::uint32_t index) const {
  const TTiffEntry* e = Find(tag);
  if (!e) return fallback;
  // Integer types go through Integer with 0 as its fallback, so an unreadable element of such a
  // type gives 0 here.
  if (IsIntegerType(e->type)) return double(Integer(tag, 0, index));
  std::uint8_t b[8];
  if (!reader_->ReadElement(*e, index, b)) return fallback;
  switch (e->type) {
    case ttRational:
    case ttSRational: {
      const std::int32_t numerator = std::int32_t(reader_->U32(b));
      const std::int32_t denominator = std::int32_t(reader_->U32(b + 4));
      // A zero denominator is taken as 1; for example, 5/0 reads as 5.
      return double(numerator) / (denominator == 0 ? 1 : denominator);
    }
    case ttFloat: {
      const std::uint32_t bits = reader_->U32(b);
      float value;
      std::memcpy(&value, &bits, 4);
      // Infinity and NaN give the fallback.
      return std::isfinite(value) ? value : fallback;
    }
    case ttDouble: {
      // The two 32-bit halves are taken in file order: the high word comes first in a big-endian
      // file and second in a little-endian one.
      const std::uint64_t high = reader_->U32(reader_->BigEndian() ? b : b + 4);
      const std::uint64_t low = reader_->U32(reader_->BigEndian() ? b + 4 : b);
      const std::uint64_t bits = high << 32 | low;
      double value;
      std::memcpy(&value, &bits, 8);
      return std::isfinite(value) ? value : fallback;
    }
    default:
      return fallback;
  }
}

std::string TTiffDirectory::Text(std::uint16_t tag) const {
  const TTiffEntry* e = Find(tag);
  // Only one-byte types count as text.
  if (!e || TiffTypeSize(e->type) != 1) return {};
  const std::vector<std::uint8_t> bytes = reader_->ValueBytes(*e);
  // Text ends at the first NUL, so "ABC\0\0" gives "ABC"; without a NUL all bytes are kept.
  const auto nul = std::find(bytes.begin(), bytes.end(), 0);
  return std::string(bytes.begin(), nul);
}

std::vector<std::uint8_t> TTiffDirectory::Bytes(std::uint16_t tag) const {
  const TTiffEntry* e = Find(tag);
  // Any type of known size is returned; a type of unknown size or a value outside the structure
  // gives an empty vector.
  return e ? reader_->ValueBytes(*e) : std::vector<std::uint8_t>();
}

}  // namespace scalvo
