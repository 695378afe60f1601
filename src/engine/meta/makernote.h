// TImTagsHandler: the maker note of an EXIF block (tag 37500), kept so that a rebuilt block
// carries it again with its out-of-line values moved and their offsets rebased.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace scalvo {

// What the offsets of out-of-line values count from.
enum TImEXIFMakerNoteBase : std::uint8_t {
  immnAbsolute = 0,    // the start of the EXIF TIFF structure
  immnTIFFHeader = 1,  // the note's own TIFF header, or the note's start when it has none
};
// What follows the signature.
enum TImEXIFMakerNoteHeaderType : std::uint8_t {
  immnNONE = 0,       // the directory
  immnTIFF = 1,       // an 8-byte TIFF header
  immnIFDOFFSET = 2,  // a 4-byte offset of the directory from the note's start
};
enum TImEXIFMakerNoteByteOrder : std::uint8_t {
  imboFromEXIF = 0,
  imboBigEndian = 1,
  imboLittleEndian = 2,
  imboFromTIFFHeader = 3,
};

struct TImEXIFMakerNoteDeviceInfo {
  std::vector<std::uint8_t> signature;
  TImEXIFMakerNoteBase base = immnAbsolute;
  TImEXIFMakerNoteHeaderType headerType = immnNONE;
  std::array<std::uint8_t, 8> TIFFHeader{};
  TImEXIFMakerNoteByteOrder byteOrder = imboFromEXIF;
};

// The layout of a note: the first known signature its first bytes match, else the
// default (no signature, absolute offsets, byte order of the EXIF block).
TImEXIFMakerNoteDeviceInfo MakerNoteLayout(const std::uint8_t* note, std::size_t length);

class TImTagsHandler {
 public:
  struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::vector<std::uint8_t> value;      // count values in the entries' byte order
    std::array<std::uint8_t, 4> field{};  // as stored, kept for types of unknown size
  };

  // Reads a note that sat at noteOffset of a TIFF structure of the given byte order. A
  // note whose directory cannot be read is kept as raw bytes only.
  void Read(const std::uint8_t* note, std::size_t length, std::uint32_t noteOffset,
            bool exifBigEndian);
  // The note to sit at noteOffset of a little-endian TIFF structure: rebuilt with its
  // values moved behind its directory when its offsets count from the TIFF structure or
  // its byte order changes, else (and when it was not parsed) its raw bytes. Empty when it
  // would exceed 65000 bytes.
  std::vector<std::uint8_t> Build(std::uint32_t noteOffset) const;
  void Clear() { *this = TImTagsHandler(); }

  const std::vector<std::uint8_t>& RawData() const { return raw_; }
  bool Parsed() const { return parsed_; }
  const TImEXIFMakerNoteDeviceInfo& DeviceInfo() const { return info_; }
  const std::vector<Entry>& Entries() const { return entries_; }
  // Byte order of the entries as read.
  bool BigEndian() const { return bigEndian_; }
  // Byte order the entries are written in: their own, except that a note following the
  // EXIF block's order follows the rewritten block, which is little-endian.
  bool WrittenBigEndian() const { return info_.byteOrder == imboFromEXIF ? false : bigEndian_; }

 private:
  std::vector<std::uint8_t> raw_;
  bool parsed_ = false;
  bool bigEndian_ = false;
  TImEXIFMakerNoteDeviceInfo info_;
  std::vector<Entry> entries_;
};

}  // namespace scalvo
