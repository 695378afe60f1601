// Writing TIFF structures: always little-endian ("II"), entries of a directory sorted by
// tag, every out-of-line value written before its directory at an even offset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scalvo {

class TImStream;

// A double as a TIFF rational, by continued fractions to within 5e-9. Non-negative values
// fit an unsigned 32-bit RATIONAL, negative ones a signed SRATIONAL; values beyond those
// ranges are clamped.
struct TRational {
  std::int64_t numerator = 0;
  std::int64_t denominator = 1;
};
TRational DoubleToRational(double value);

// The entries of one directory waiting to be written. Values are held as little-endian
// bytes; a later entry with the same tag replaces the earlier one.
class TTiffDirectoryBuilder {
 public:
  void Add(std::uint16_t tag, std::uint16_t type, std::uint32_t count,
           std::vector<std::uint8_t> bytes);
  void AddShorts(std::uint16_t tag, const std::vector<std::uint16_t>& values);
  void AddShort(std::uint16_t tag, std::uint16_t value) { AddShorts(tag, {value}); }
  void AddLongs(std::uint16_t tag, const std::vector<std::uint32_t>& values);
  void AddLong(std::uint16_t tag, std::uint32_t value) { AddLongs(tag, {value}); }
  // BYTE, SBYTE or UNDEFINED values.
  void AddBytes(std::uint16_t tag, std::uint16_t type, std::vector<std::uint8_t> bytes);
  // Text longer than 4 characters is written with its NUL and counted with it; up to 4
  // characters it is stored inline and counted without one.
  void AddAscii(std::uint16_t tag, const std::string& text);
  // RATIONAL values; a group holding a negative value is written as SRATIONAL, since an
  // unsigned rational cannot carry a sign.
  void AddRationals(std::uint16_t tag, const std::vector<double>& values);
  void AddRational(std::uint16_t tag, double value) { AddRationals(tag, {value}); }
  // An entry whose value the caller has already written at `offset` of the structure.
  void AddReference(std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                    std::uint32_t offset);

  bool Empty() const { return items_.empty(); }
  bool Has(std::uint16_t tag) const;

 private:
  friend class TTiffWriter;
  struct Item {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::vector<std::uint8_t> bytes;  // the value, unless it is a reference
    bool reference = false;
    std::uint32_t offset = 0;
  };
  void Put(Item item);
  std::vector<Item> items_;
};

// Writes a little-endian TIFF structure whose header starts at the stream's current
// position; every offset counts from that header. Write errors and structures beyond 4 GiB
// are remembered in Failed().
class TTiffWriter {
 public:
  explicit TTiffWriter(TImStream& stream);
  TTiffWriter(const TTiffWriter&) = delete;
  TTiffWriter& operator=(const TTiffWriter&) = delete;

  // The offset the next byte would get.
  std::uint32_t Position() const { return std::uint32_t(end_); }
  // Appends bytes where the structure ends; returns their offset.
  std::uint32_t Append(const void* data, std::size_t count);
  // Appends bytes at an even offset; returns it.
  std::uint32_t AppendAligned(const void* data, std::size_t count);
  // Pads with a zero byte when the structure ends at an odd offset.
  void AlignEven();
  // Writes the builder's out-of-line values, then the directory at an even offset with
  // next offset 0. Returns the directory's offset.
  std::uint32_t WriteDirectory(const TTiffDirectoryBuilder& directory);
  // Completes the header.
  void SetFirstDirectory(std::uint32_t offset);
  // Links a directory written by WriteDirectory to the next one.
  void SetNextDirectory(std::uint32_t directory, std::uint32_t next);

  bool Failed() const { return failed_; }

 private:
  void Patch(std::uint64_t offset, std::uint32_t value);

  TImStream& stream_;
  std::int64_t base_;
  std::uint64_t end_ = 0;
  bool failed_ = false;
  struct Written {
    std::uint32_t offset;
    std::uint32_t nextField;
  };
  std::vector<Written> written_;
};

}  // namespace scalvo
