/*
 * Parses a maker note's one directory into entries with their values copied out, and writes it
 * back for a new place in a rewritten EXIF block. MakerNoteLayout picks the layout from the note's
 * first bytes. Read uses that layout to find the directory, the byte order and what value offsets
 * count from, and keeps the raw bytes as well. Build then returns either those raw bytes or a new
 * note: signature, header, directory and then each out-of-line value, with offsets rebased and
 * element bytes swapped when the byte order changes. Read must run before Build, and Build leaves
 * the handler as it is.
 */
#include "engine/meta/makernote.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/meta/tiffdir.h"
#include "engine/stream/byteorder.h"

namespace scalvo {

namespace {

// One known note layout: the first bytes that identify it and how the rest of the note is laid
// out.
struct KnownLayout {
  std::string_view signature;
  TImEXIFMakerNoteBase base;
  TImEXIFMakerNoteHeaderType headerType;
  TImEXIFMakerNoteByteOrder byteOrder;
};

using namespace std::string_view_literals;

// First match wins; a note matching none gets the default layout.
constexpr KnownLayout kLayouts[] = {
    {"SONY CAM \0\0\0"sv, immnAbsolute, immnNONE, imboFromEXIF},
    {"SONY DSC \0\0\0"sv, immnAbsolute, immnNONE, imboFromEXIF},
    {"Nikon\0\x02\x10\0\0"sv, immnTIFFHeader, immnTIFF, imboFromTIFFHeader},
    {"QVC\0\0\0"sv, immnAbsolute, immnNONE, imboBigEndian},
    {"EPSON\0\x01\0"sv, immnAbsolute, immnNONE, imboFromEXIF},
    {"Nikon\0\x01\0"sv, immnAbsolute, immnNONE, imboFromEXIF},
    {"Panasonic\0\0\0"sv, immnAbsolute, immnNONE, imboFromEXIF},
    {"FUJIFILM"sv, immnTIFFHeader, immnIFDOFFSET, imboLittleEndian},
    {"LEICA\0\0\0"sv, immnTIFFHeader, immnNONE, imboFromEXIF},
};

// Read leaves a note with more entries than this unparsed.
constexpr std::size_t kMaxEntries = 256;
// Build gives an empty note rather than one longer than this.
constexpr std::size_t kMaxWrittenSize = 65000;

// Reverses every element of a value so that it reads in the other byte order.
void SwapElements(std::vector<std::uint8_t>& value, int type) {
  // An element size of 0 (unknown type) or 1 leaves the value as it is, and a trailing part
  // shorter than an element is left unswapped.
  int element = TiffTypeSize(type);
  if (type == ttRational || type == ttSRational) element = 4;  // two 32-bit numbers
  if (element <= 1) return;
  for (std::size_t at = 0; at + element <= value.size(); at += element)
    std::reverse(value.begin() + at, value.begin() + at + element);
}

}  // namespace

TImEXIFMakerNoteDeviceInfo MakerNoteLayout(const std::uint8_t* note, std::size_t length) {
  TImEXIFMakerNoteDeviceInfo info;
  if (length == 0) return info;
  for (const KnownLayout& layout : kLayouts) {
    // A note shorter than a signature is compared only over its own bytes, so it can still match;
    // Read then looks for the directory past the note's end and stops.
    const std::size_t compared = std::min(length, layout.signature.size());
    if (std::memcmp(note, layout.signature.data(), compared) != 0) continue;
    info.signature.assign(layout.signature.begin(), layout.signature.end());
    info.base = layout.base;
    info.headerType = layout.headerType;
    info.byteOrder = layout.byteOrder;
    break;
  }
  return info;
}

void TImTagsHandler::Read(const std::uint8_t* note, std::size_t length, std::uint32_t noteOffset,
                          bool exifBigEndian) {
  Clear();
  raw_.assign(note, note + length);
  info_ = MakerNoteLayout(note, length);
  // For example, imboFromEXIF in a big-endian EXIF block reads big-endian; imboFromTIFFHeader is
  // settled below from the note's own header.
  bigEndian_ =
      info_.byteOrder == imboBigEndian || (info_.byteOrder == imboFromEXIF && exifBigEndian);

  // Without a header the directory follows the signature right away, so the default layout, whose
  // signature is empty, reads it from the note's first byte.
  std::size_t directory = info_.signature.size();
  std::size_t valueBase = 0;  // where offsets of the immnTIFFHeader kind count from
  if (info_.headerType == immnTIFF) {
    if (length < directory + 8) return;
    std::copy_n(note + directory, 8, info_.TIFFHeader.begin());
    // The header's offset is read in the header's own byte order, which can differ from bigEndian_
    // when the layout fixes the order. Example: with a 10-byte signature the header fills bytes
    // 10..17; an offset of 8 puts the directory at 18, and an entry offset of 100 points at note
    // byte 110.
    const bool headerBigEndian = note[directory] == 'M' && note[directory + 1] == 'M';
    if (info_.byteOrder == imboFromTIFFHeader) bigEndian_ = headerBigEndian;
    valueBase = directory;
    directory += Get32(note + directory + 4, headerBigEndian);
  } else if (info_.headerType == immnIFDOFFSET) {
    if (length < directory + 4) return;
    // The 4-byte field holds the directory's offset from the note's start, read in the note's byte
    // order.
    directory = Get32(note + directory, bigEndian_);
  }
  // The 2-byte entry count must fit. Every early return leaves parsed_ false, so Build hands back
  // the raw bytes.
  if (directory > length || length - directory < 2) return;
  const std::size_t count = Get16(note + directory, bigEndian_);
  // Every declared 12-byte entry must lie inside the note; for example, 50 bytes after the count
  // hold at most 4 entries, so a count of 5 stops here.
  if (count > kMaxEntries || (length - directory - 2) / 12 < count) return;

  entries_.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = note + directory + 2 + 12 * i;
    Entry& e = entries_[i];
    e.tag = Get16(p, bigEndian_);
    e.type = Get16(p + 2, bigEndian_);
    e.count = Get32(p + 4, bigEndian_);
    std::copy_n(p + 8, 4, e.field.begin());
    // The product is taken in 64 bits so that a huge count cannot wrap it.
    const std::uint64_t byteLength = std::uint64_t(e.count) * TiffTypeSize(e.type);
    if (TiffTypeSize(e.type) == 0) continue;  // unknown type: its field is kept as stored
    // A value of up to four bytes sits in the entry's own field.
    if (byteLength <= 4) {
      e.value.assign(p + 8, p + 8 + byteLength);
      continue;
    }
    const std::uint32_t offset = Get32(p + 8, bigEndian_);
    // Example: an absolute offset of 500 in a note at 300 of the TIFF structure gives note byte
    // 200. A value before the note comes out negative and is dropped below.
    std::int64_t at = info_.base == immnAbsolute ? std::int64_t(offset) - noteOffset
                                                 : std::int64_t(offset) + std::int64_t(valueBase);
    if (at < 0 || std::uint64_t(at) > length || byteLength > length - std::uint64_t(at)) {
      e.count = 0;  // a value outside the note is dropped
      e.field = {};
      continue;
    }
    e.value.assign(note + at, note + at + byteLength);
  }
  // This is set only once every entry has been read.
  parsed_ = true;
}

std::vector<std::uint8_t> TImTagsHandler::Build(std::uint32_t noteOffset) const {
  const bool big = WrittenBigEndian();
  // Offsets that count from the note itself stay right wherever it goes, so such a note
  // is copied whole, with the sub-directories and data its entries do not list.
  const bool relocatable = info_.base == immnTIFFHeader && big == bigEndian_;
  // With offsets counting from the note itself and an unchanged byte order, the stored bytes are
  // still right; those bytes, like an unparsed note's, are returned as read, or empty when they
  // are over kMaxWrittenSize.
  if (!parsed_ || relocatable)
    return raw_.size() > kMaxWrittenSize ? std::vector<std::uint8_t>() : raw_;
  std::vector<std::uint8_t> out(info_.signature);
  std::size_t valueBase = 0;
  if (info_.headerType == immnTIFF) {
    valueBase = out.size();
    out.insert(out.end(), info_.TIFFHeader.begin(), info_.TIFFHeader.end());
    // The rewritten header keeps its stored byte-order mark. The offset 8, written in that order,
    // puts the directory right after the header.
    const bool headerBigEndian = info_.TIFFHeader[0] == 'M';
    Set32(out.data() + valueBase + 4, 8, headerBigEndian);
  } else if (info_.headerType == immnIFDOFFSET) {
    // The directory follows this 4-byte field; after an 8-byte signature, for example, the field
    // holds 12.
    Put32(out, std::uint32_t(out.size() + 4), big);
  }
  const std::size_t directory = out.size();
  Put16(out, std::uint16_t(entries_.size()), big);
  // This block is zero-filled now and patched per entry. Values are appended after it, so the
  // directory never moves.
  out.resize(out.size() + 12 * entries_.size() + 4, 0);  // entries and a zero next offset

  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    std::uint8_t* p = out.data() + directory + 2 + 12 * i;
    Set16(p, e.tag, big);
    Set16(p + 2, e.type, big);
    Set32(p + 4, e.count, big);
    std::vector<std::uint8_t> value = e.value;
    // Values are kept in the byte order they were read in, so they are swapped only when the
    // written order differs.
    if (big != bigEndian_) SwapElements(value, e.type);
    // A type of unknown size gets its stored field back unchanged, since its layout cannot be
    // converted.
    if (TiffTypeSize(e.type) == 0) {
      std::copy(e.field.begin(), e.field.end(), p + 8);
    } else if (value.size() <= 4) {
      std::copy(value.begin(), value.end(), p + 8);
    } else {
      // Out-of-line values start at an even offset, as TIFF requires.
      if (out.size() % 2) out.push_back(0);
      const std::size_t at = out.size();
      // Example: a value at byte 40 of a note placed at 1000 gets 1040 with absolute offsets, or
      // 30 when offsets count from a TIFF header at note byte 10.
      const std::uint32_t offset = info_.base == immnAbsolute ? std::uint32_t(noteOffset + at)
                                                              : std::uint32_t(at - valueBase);
      out.insert(out.end(), value.begin(), value.end());
      p = out.data() + directory + 2 + 12 * i;  // the insert may have moved the bytes
      Set32(p + 8, offset, big);
    }
    // The size is checked after each entry, so an oversized note gives an empty buffer rather than
    // a cut one.
    if (out.size() > kMaxWrittenSize) return {};
  }
  return out;
}

}  // namespace scalvo
