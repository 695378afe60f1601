// Reading the tagged directories of a TIFF structure: a TIFF file, or the TIFF structure
// inside an EXIF block. Both byte orders are read; nothing is ever read outside the
// structure, whatever its offsets and counts say.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace scalvo {

class TImStream;

enum TTiffType : std::uint16_t {
  ttByte = 1,
  ttAscii = 2,
  ttShort = 3,
  ttLong = 4,
  ttRational = 5,
  ttSByte = 6,
  ttUndefined = 7,
  ttSShort = 8,
  ttSLong = 9,
  ttSRational = 10,
  ttFloat = 11,
  ttDouble = 12,
  ttIfd = 13,
};

// Bytes of one value of a type; 0 for types outside 1..13.
int TiffTypeSize(int type);

// One 12-byte directory entry as stored.
struct TTiffEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::array<std::uint8_t, 4> field{};  // the value itself when it fits, else its offset

  // Length of the whole value; 64-bit so that no count can overflow it.
  std::uint64_t ByteLength() const { return std::uint64_t(count) * TiffTypeSize(type); }
  bool IsInline() const { return ByteLength() <= 4; }
};

class TTiffReader;

// The entries of one directory and typed access to their values. Bound to the reader
// that read it; a value that lies outside the structure, or is of a type that cannot
// give what is asked, reads as the caller's default.
class TTiffDirectory {
 public:
  TTiffDirectory() = default;
  TTiffDirectory(const TTiffReader* reader, std::uint32_t offset)
      : reader_(reader), offset_(offset) {}

  std::uint32_t Offset() const { return offset_; }
  // The next directory's offset as stored; 0 when none or unreadable.
  std::uint32_t Next() const { return next_; }
  const std::vector<TTiffEntry>& Entries() const { return entries_; }
  const TTiffEntry* Find(std::uint16_t tag) const;
  bool Has(std::uint16_t tag) const { return Find(tag) != nullptr; }
  // The value count of a tag; 0 when missing.
  std::uint32_t Count(std::uint16_t tag) const;

  // Value `index` of an integer tag (BYTE, SHORT, LONG, their signed forms, UNDEFINED).
  std::int64_t Integer(std::uint16_t tag, std::int64_t fallback, std::uint32_t index = 0) const;
  // Every value of an integer tag; empty when missing or unreadable.
  std::vector<std::int64_t> Integers(std::uint16_t tag) const;
  // Value `index` of a numeric tag as a double: rationals are numerator / denominator read
  // as signed 32-bit numbers, a zero denominator taken as 1; integers and floats as they are.
  double Number(std::uint16_t tag, double fallback, std::uint32_t index = 0) const;
  // The bytes of a tag of one-byte values up to the first NUL.
  std::string Text(std::uint16_t tag) const;
  // The raw value bytes in file order; empty when missing or outside the structure.
  std::vector<std::uint8_t> Bytes(std::uint16_t tag) const;

 private:
  friend class TTiffReader;
  const TTiffReader* reader_ = nullptr;
  std::uint32_t offset_ = 0;
  std::uint32_t next_ = 0;
  std::vector<TTiffEntry> entries_;
};

// A TIFF structure whose 8-byte header starts at `base` in a stream; every offset counts
// from the header, and the structure ends where the stream ends.
class TTiffReader {
 public:
  TTiffReader(TImStream& stream, std::int64_t base = 0);
  TTiffReader(const TTiffReader&) = delete;
  TTiffReader& operator=(const TTiffReader&) = delete;

  // True when the header is "II" or "MM" followed by 42.
  bool IsValid() const { return valid_; }
  bool BigEndian() const { return bigEndian_; }
  std::uint64_t Size() const { return size_; }
  std::uint32_t FirstOffset() const { return firstOffset_; }

  // Offsets of the directories of the chain, from the header's first offset. The walk
  // ends at a directory with no entries, at a next offset below 8, at or beyond the end of
  // the structure, or one already visited (so loops end).
  std::vector<std::uint32_t> Chain() const;
  // The index-th directory of the chain; an empty directory (offset 0) when there is none.
  TTiffDirectory ChainDirectory(int index) const;
  // The directory at an offset (a sub-directory); entries that do not lie wholly inside
  // the structure are left out, and offsets inside the header give no entries.
  TTiffDirectory ReadDirectory(std::uint32_t offset) const;

  // Reads count bytes at an offset; false (and nothing read) when they are not all inside.
  bool ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const;
  // Where an entry's value lies in the structure; false when it does not lie inside.
  bool ValueSpan(const TTiffEntry& entry, std::uint64_t& offset, std::uint64_t& length) const;
  // The raw value bytes of an entry; empty when outside.
  std::vector<std::uint8_t> ValueBytes(const TTiffEntry& entry) const;

  std::uint16_t U16(const std::uint8_t* p) const;
  std::uint32_t U32(const std::uint8_t* p) const;

 private:
  // Reads one element of an entry's value into buffer (size of the type); false outside.
  bool ReadElement(const TTiffEntry& entry, std::uint32_t index, std::uint8_t* buffer) const;
  // An integer of the type (BYTE, SHORT, LONG, their signed forms, UNDEFINED) at p.
  std::int64_t DecodeInteger(int type, const std::uint8_t* p) const;
  friend class TTiffDirectory;

  TImStream& stream_;
  std::int64_t base_;
  std::uint64_t size_ = 0;
  bool valid_ = false;
  bool bigEndian_ = false;
  std::uint32_t firstOffset_ = 0;
};

}  // namespace scalvo
