/*
 * Reads and writes EXIF blocks: an "Exif" header followed by a TIFF structure whose main directory
 * points to an EXIF sub-directory and an optional GPS directory, with directory 1 holding a
 * thumbnail. Tag tables map tag numbers to members of TExifFields, so reading and writing walk the
 * same lists. Reading fills a fresh field set from the main, sub and GPS directories, then decodes
 * the thumbnail through decoders the caller passes in. Writing puts the sub and GPS directories
 * before the main one, so their offsets are known, then appends a JPEG thumbnail. WriteExifBlock
 * retries without the thumbnail, then without the maker note, to fit one APP1 segment.
 */
#include "engine/meta/exifblock.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "engine/image/imbitmap.h"
#include "engine/meta/exiffields.h"
#include "engine/meta/orientation.h"
#include "engine/meta/tiffdir.h"
#include "engine/meta/tiffdirwriter.h"
#include "engine/stream/imstream.h"

namespace scalvo {

namespace {

using F = TExifFields;

constexpr std::uint16_t kExifPointer = 34665;
constexpr std::uint16_t kGPSPointer = 34853;
constexpr std::uint16_t kMakerNote = 37500;
constexpr std::uint16_t kUserComment = 37510;
constexpr std::uint16_t kExifVersion = 36864;
constexpr std::uint16_t kISOSpeedRatings = 34855;
// Thumbnails above this on either side are refused by the decoders.
constexpr int kMaxThumbnailSide = 400;
// UTF-16 text tags with more values than this are skipped on reading.
constexpr std::uint32_t kMaxWideCount = 1048575;
// An APP1 length field has 16 bits and counts its own two bytes, leaving 65535 - 2 for the block.
constexpr std::size_t kMaxApp1Payload = 65533;

// Ties a tag number to a std::string member, so one table serves both reading and writing.
struct TextTag {
  std::uint16_t tag;
  std::string F::*field;
};

// ASCII tags of the main directory.
constexpr TextTag kMainTexts[] = {
    {270, &F::EXIF_ImageDescription}, {271, &F::EXIF_Make},     {272, &F::EXIF_Model},
    {305, &F::EXIF_Software},         {306, &F::EXIF_DateTime}, {315, &F::EXIF_Artist},
    {33432, &F::EXIF_Copyright},
};

// ASCII tags of the EXIF sub-directory.
constexpr TextTag kSubTexts[] = {
    {36867, &F::EXIF_DateTimeOriginal},    {36868, &F::EXIF_DateTimeDigitized},
    {37520, &F::EXIF_SubsecTime},          {37521, &F::EXIF_SubsecTimeOriginal},
    {37522, &F::EXIF_SubsecTimeDigitized}, {40960, &F::EXIF_FlashPixVersion},
    {40964, &F::EXIF_RelatedSoundFile},    {42016, &F::EXIF_ImageUniqueID},
};

// Ties a tag number to a UTF-16 member.
struct WideTag {
  std::uint16_t tag;
  std::u16string F::*field;
};

// UTF-16 text tags stored as BYTE values, read and written little-endian.
constexpr WideTag kXPTexts[] = {
    {40091, &F::EXIF_XPTitle},    {40092, &F::EXIF_XPComment}, {40093, &F::EXIF_XPAuthor},
    {40094, &F::EXIF_XPKeywords}, {40095, &F::EXIF_XPSubject},
};

// UTF-16 text up to its first NUL character.
std::u16string DecodeUtf16(const std::uint8_t* p, std::size_t length, bool bigEndian) {
  std::u16string text;
  // An odd trailing byte is ignored; read little-endian, 0x41 0x00 gives U+0041.
  for (std::size_t at = 0; at + 1 < length; at += 2) {
    const char16_t c =
        bigEndian ? char16_t(p[at] << 8 | p[at + 1]) : char16_t(p[at + 1] << 8 | p[at]);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

// Low byte first, with no terminator; callers add the two NULs.
void AppendUtf16(std::vector<std::uint8_t>& out, const std::u16string& text) {
  for (char16_t c : text) {
    out.push_back(std::uint8_t(c & 0xFF));
    out.push_back(std::uint8_t(c >> 8));
  }
}

template <std::size_t N>
void ReadNumbers(const TTiffDirectory& dir, std::uint16_t tag, std::array<double, N>& values) {
  // Index i of the tag fills slot i, with -1 as the default.
  for (std::size_t i = 0; i < N; ++i) values[i] = dir.Number(tag, -1, std::uint32_t(i));
}

template <std::size_t N>
void AddNumbersWhenSet(TTiffDirectoryBuilder& dir, std::uint16_t tag,
                       const std::array<double, N>& values) {
  // Written only when some value differs from -1, and then all N values, unset ones as -1.
  if (std::any_of(values.begin(), values.end(), [](double v) { return v != -1; }))
    dir.AddRationals(tag, std::vector<double>(values.begin(), values.end()));
}

void ReadUserComment(const std::vector<std::uint8_t>& bytes, bool bigEndian, F& fields) {
  // Eight bytes or fewer hold no text: the code becomes UNICODE padded with a NUL to 8 bytes, and
  // the comment is empty.
  if (bytes.size() <= 8) {
    fields.EXIF_UserCommentCode = std::string("UNICODE\0", 8);
    fields.EXIF_UserComment.clear();
    return;
  }
  // The first 8 bytes are the character code. Only UNICODE text is decoded as UTF-16 in the
  // block's byte order; any other code is taken byte by byte up to the first NUL.
  fields.EXIF_UserCommentCode.assign(bytes.begin(), bytes.begin() + 8);
  if (fields.EXIF_UserCommentCode.starts_with("UNICODE")) {
    fields.EXIF_UserComment = DecodeUtf16(bytes.data() + 8, bytes.size() - 8, bigEndian);
  } else {
    fields.EXIF_UserComment.clear();
    for (auto it = bytes.begin() + 8; it != bytes.end() && *it != 0; ++it)
      fields.EXIF_UserComment.push_back(char16_t(*it));
  }
}

// 8 code bytes and the text: UTF-16 with a NUL for "UNICODE", and for every other code
// the 8-bit text it was read as, with a NUL for "ASCII".
std::vector<std::uint8_t> UserCommentBytes(const F& fields) {
  const std::string& code = fields.EXIF_UserCommentCode;
  std::vector<std::uint8_t> bytes(code.begin(), code.end());
  if (code.starts_with("UNICODE")) {
    AppendUtf16(bytes, fields.EXIF_UserComment);
    // Two NULs end the UTF-16 text.
    bytes.insert(bytes.end(), {0, 0});
  } else {
    // Characters above 0xFF keep only their low byte.
    for (char16_t c : fields.EXIF_UserComment) bytes.push_back(std::uint8_t(c));
    if (code.starts_with("ASCII")) bytes.push_back(0);
  }
  return bytes;
}

std::string JoinVersion(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (std::uint8_t b : bytes) {
    if (!text.empty()) text += '.';
    text += std::to_string(b);
  }
  return text;
}

// Each dot-separated part is read with atoi, so "2.2" gives 2, 2. An empty string gives one 0
// byte, and a trailing dot or a non-number part adds a 0.
std::vector<std::uint8_t> SplitVersion(const std::string& dotted) {
  std::vector<std::uint8_t> bytes;
  std::size_t start = 0;
  while (start <= dotted.size()) {
    const std::size_t dot = std::min(dotted.find('.', start), dotted.size());
    bytes.push_back(std::uint8_t(std::atoi(dotted.substr(start, dot - start).c_str())));
    start = dot + 1;
  }
  return bytes;
}

void ReadGPS(const TTiffDirectory& gps, F& fields) {
  // Tag 0 is the version; the other tags follow the shared GPS table. BYTE tags become decimal
  // text, ASCII tags stay text, and each number slot an entry names takes the value at its index.
  if (gps.Has(0)) fields.EXIF_GPSVersionID = JoinVersion(gps.Bytes(0));
  for (const TExifGPSTag& t : ExifGPSTags()) {
    if (!gps.Has(t.tag)) continue;
    if (t.type == ttByte)
      fields.*t.text = std::to_string(gps.Integer(t.tag, 0));
    else if (t.text)
      fields.*t.text = gps.Text(t.tag);
    for (std::uint32_t i = 0; i < t.numbers.size(); ++i)
      if (t.numbers[i]) fields.*t.numbers[i] = gps.Number(t.tag, 0, i);
  }
}

void WriteGPS(TTiffDirectoryBuilder& gps, const F& fields) {
  if (!fields.EXIF_GPSVersionID.empty())
    gps.AddBytes(0, ttByte, SplitVersion(fields.EXIF_GPSVersionID));
  for (const TExifGPSTag& t : ExifGPSTags()) {
    // A tag is written only when GPSTagHoldsValue finds a value in its fields. BYTE tags turn the
    // decimal text back into one byte, and numeric tags collect their named slots as rationals.
    if (!GPSTagHoldsValue(fields, t)) continue;
    if (t.type == ttByte) {
      gps.AddBytes(t.tag, ttByte, {std::uint8_t(std::atoi((fields.*t.text).c_str()))});
    } else if (t.text) {
      gps.AddAscii(t.tag, fields.*t.text);
    } else {
      std::vector<double> values;
      for (double F::*number : t.numbers)
        if (number) values.push_back(fields.*number);
      gps.AddRationals(t.tag, values);
    }
  }
}

// tiff, length: the TIFF structure of the block, for a thumbnail stored as strips.
void DecodeThumbnail(const TTiffReader& reader, TExifFields& fields, TExifThumbnailDecoder decode,
                     TExifStripThumbnailDecoder decodeStrips, const std::uint8_t* tiff,
                     std::size_t tiffLength) {
  // Directory 1 with strip offsets (273) but no JPEG offset (513) is a strip thumbnail, handed to
  // decodeStrips with the TIFF structure. Otherwise 513 and 514 locate a JPEG stream.
  const TTiffDirectory thumb = reader.ChainDirectory(1);
  if (!thumb.Has(513) && thumb.Has(273)) {
    if (!decodeStrips) return;
    std::unique_ptr<TImBitmap> bitmap = decodeStrips(tiff, tiffLength, kMaxThumbnailSide);
    if (!bitmap || bitmap->IsEmpty()) return;
    // The thumbnail is turned upright by the main image's orientation before it is kept.
    TurnUprightByOrientation(*bitmap, fields.EXIF_Orientation);
    fields.EXIF_Bitmap.reset(std::move(bitmap));
    return;
  }
  const std::int64_t offset = thumb.Integer(513, -1);
  const std::int64_t length = thumb.Integer(514, 0);
  if (offset < 0 || length <= 0 || !decode) return;
  std::vector<std::uint8_t> jpeg(
      static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t(length), reader.Size())));
  if (!reader.ReadAt(std::uint64_t(offset), jpeg.data(), jpeg.size())) return;
  std::unique_ptr<TImBitmap> bitmap = decode(jpeg, kMaxThumbnailSide);
  if (!bitmap || bitmap->IsEmpty()) return;
  TurnUprightByOrientation(*bitmap, fields.EXIF_Orientation);
  fields.EXIF_Bitmap.reset(std::move(bitmap));
}

// Offset of the start-of-scan marker of a JPEG stream; 0 when there is none.
std::size_t StartOfScan(const std::vector<std::uint8_t>& jpeg) {
  // Walks markers from offset 2 and skips each segment by its length. Each 0xFF fill byte advances
  // one byte. A byte other than 0xFF where a marker belongs, or fewer than four bytes left, gives
  // 0.
  std::size_t at = 2;
  while (at + 4 <= jpeg.size()) {
    if (jpeg[at] != 0xFF) return 0;
    const std::uint8_t marker = jpeg[at + 1];
    if (marker == 0xFF) {
      ++at;  // fill byte
      continue;
    }
    if (marker == 0xDA) return at;
    at += 2 + (std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
  }
  return 0;
}

// Appends the thumbnail and directory 1; returns the directory's offset, 0 when the
// thumbnail could not be encoded.
std::uint32_t WriteThumbnail(TTiffWriter& writer, const TImBitmap& thumbnail,
                             TExifThumbnailEncoder encode) {
  // An empty encoding, or one with no scan marker, writes nothing, and the main directory gets no
  // successor.
  const std::vector<std::uint8_t> jpeg = encode(thumbnail);
  const std::size_t scan = StartOfScan(jpeg);
  if (jpeg.empty() || scan == 0) return 0;
  // The strip tags point at the scan inside the appended stream, while 513 and 514 cover the whole
  // stream.
  const std::uint32_t offset = writer.AppendAligned(jpeg.data(), jpeg.size());
  const auto length = std::uint32_t(jpeg.size());
  TTiffDirectoryBuilder dir;
  dir.AddLong(254, 0);
  dir.AddLong(256, std::uint32_t(thumbnail.Width()));
  dir.AddLong(257, std::uint32_t(thumbnail.Height()));
  // Three 8-bit samples with compression 6 and photometric 6 (YCbCr), subsampled 2 by 2, in one
  // strip of all rows; both resolutions are written as 0.
  dir.AddShorts(258, {8, 8, 8});
  dir.AddShort(259, 6);
  dir.AddShort(262, 6);
  dir.AddLong(273, offset + std::uint32_t(scan));
  dir.AddShort(277, 3);
  dir.AddLong(278, std::uint32_t(thumbnail.Height()));
  dir.AddLong(279, length - std::uint32_t(scan));
  dir.AddRational(282, 0);
  dir.AddRational(283, 0);
  dir.AddShort(296, 2);
  dir.AddShort(512, 1);
  dir.AddLong(513, offset);
  dir.AddLong(514, length);
  dir.AddShorts(530, {2, 2});
  return writer.WriteDirectory(dir);
}

void WriteMainTags(TTiffDirectoryBuilder& main, const F& p, int orientation) {
  // Empty texts are left out. Orientation and an inch unit are always written, the resolutions
  // only when set.
  for (const TextTag& t : kMainTexts)
    if (!(p.*t.field).empty()) main.AddAscii(t.tag, p.*t.field);
  if (p.EXIF_XResolution != 0) main.AddRational(282, p.EXIF_XResolution);
  if (p.EXIF_YResolution != 0) main.AddRational(283, p.EXIF_YResolution);
  main.AddShort(274, std::uint16_t(orientation));
  main.AddShort(296, 2);
  // A negative rating means unset.
  if (p.EXIF_XPRating >= 0) main.AddShort(18246, std::uint16_t(p.EXIF_XPRating));
  for (const WideTag& t : kXPTexts) {
    // Each text becomes little-endian UTF-16 ended by two NULs.
    if ((p.*t.field).empty()) continue;
    std::vector<std::uint8_t> bytes;
    AppendUtf16(bytes, p.*t.field);
    bytes.insert(bytes.end(), {0, 0});
    main.AddBytes(t.tag, ttByte, std::move(bytes));
  }
  AddNumbersWhenSet(main, 318, p.EXIF_WhitePoint);
  // Positioning is written only when positive; reading defaults it to -1.
  if (p.EXIF_YCbCrPositioning > 0) main.AddShort(531, std::uint16_t(p.EXIF_YCbCrPositioning));
  AddNumbersWhenSet(main, 319, p.EXIF_PrimaryChromaticities);
  AddNumbersWhenSet(main, 529, p.EXIF_YCbCrCoefficients);
  AddNumbersWhenSet(main, 532, p.EXIF_ReferenceBlackWhite);
}

void WriteSubTags(TTiffWriter& writer, TTiffDirectoryBuilder& sub, const F& p, bool withMakerNote) {
  for (const TExifSubTag& t : ExifSubTags()) {
    // Each entry points at a double or an int member. Tracked tags are written when marked
    // present, the others when they differ from the entry's unset value.
    const double value = t.number ? p.*t.number : p.*t.integer;
    if (t.tracked ? !p.HasTag(t.tag) : value == t.unset) continue;
    if (t.type == ttRational)
      sub.AddRational(t.tag, value);
    else if (t.type == ttUndefined)
      sub.AddBytes(t.tag, ttUndefined, {std::uint8_t(p.*t.integer)});
    else
      sub.AddShort(t.tag, std::uint16_t(p.*t.integer));
  }
  const auto& iso = p.EXIF_ISOSpeedRatings;
  // Two ISO values are written when the second is set, one when only the first is, and none when
  // both are 0.
  if (iso[1] != 0)
    sub.AddShorts(kISOSpeedRatings, {std::uint16_t(iso[0]), std::uint16_t(iso[1])});
  else if (iso[0] != 0)
    sub.AddShort(kISOSpeedRatings, std::uint16_t(iso[0]));
  // The version tag is always added, even when empty.
  sub.AddAscii(kExifVersion, p.EXIF_ExifVersion);
  for (const TextTag& t : kSubTexts)
    if (!(p.*t.field).empty()) sub.AddAscii(t.tag, p.*t.field);
  // A comment is written only with a full 8-byte code.
  if (!p.EXIF_UserComment.empty() && p.EXIF_UserCommentCode.size() == 8)
    sub.AddBytes(kUserComment, ttUndefined, UserCommentBytes(p));
  // Maker notes under 13 bytes are left out.
  if (withMakerNote && p.EXIF_MakerNote.RawData().size() >= 13) {
    // The note's offsets depend on where it lands, so it is placed before the directory's
    // other values are.
    writer.AlignEven();
    const std::uint32_t at = writer.Position();
    const std::vector<std::uint8_t> note = p.EXIF_MakerNote.Build(at);
    // An empty build still writes the tag, with no bytes; otherwise the tag refers to the appended
    // note by size and offset.
    if (note.empty())
      sub.AddBytes(kMakerNote, ttUndefined, {});
    else
      sub.AddReference(kMakerNote, ttUndefined, std::uint32_t(note.size()),
                       writer.Append(note.data(), note.size()));
  }
}

void WriteTags(TTiffWriter& writer, TTiffDirectoryBuilder& main, const F& params, int orientation,
               bool withMakerNote) {
  // The sub and GPS directories are written to the stream first, so the main directory can hold
  // their offsets; the main tags are added afterwards.
  TTiffDirectoryBuilder sub;
  WriteSubTags(writer, sub, params, withMakerNote);
  main.AddLong(kExifPointer, writer.WriteDirectory(sub));
  if (params.HasGPSData()) {
    TTiffDirectoryBuilder gps;
    WriteGPS(gps, params);
    main.AddLong(kGPSPointer, writer.WriteDirectory(gps));
  }
  WriteMainTags(main, params, orientation);
}

std::vector<std::uint8_t> BuildBlock(const F& params, int orientation, TExifThumbnailEncoder encode,
                                     bool withThumbnail, bool withMakerNote) {
  TMemoryStream stream;
  // The six header bytes come before the TIFF structure the writer starts next.
  stream.Write("Exif\0\0", 6);
  TTiffWriter writer(stream);
  TTiffDirectoryBuilder main;
  WriteTags(writer, main, params, orientation, withMakerNote);
  // The main directory is the first one. The thumbnail directory, written after it, is linked as
  // its successor only when it was encoded.
  const std::uint32_t mainOffset = writer.WriteDirectory(main);
  writer.SetFirstDirectory(mainOffset);
  if (withThumbnail && encode && !params.EXIF_Bitmap.IsEmpty()) {
    const std::uint32_t thumbnail = WriteThumbnail(writer, *params.EXIF_Bitmap, encode);
    if (thumbnail) writer.SetNextDirectory(mainOffset, thumbnail);
  }
  // Any stream failure gives an empty block.
  if (writer.Failed()) return {};
  return stream.TakeBytes();
}

}  // namespace

void ReadExifTags(const TTiffReader& reader, const TTiffDirectory& main, TExifFields& p) {
  for (const TextTag& t : kMainTexts) p.*t.field = main.Text(t.tag);
  // Orientation defaults to 1 and the resolution unit to 0 when absent.
  p.EXIF_Orientation = int(main.Integer(274, 1));
  p.EXIF_ResolutionUnit = int(main.Integer(296, 0));
  // Kept in dots per inch, converted here once.
  const double toInch = p.EXIF_ResolutionUnit == 3 ? 2.54 : 1;
  // Unit 3 multiplies by 2.54, so 118.11 per centimetre becomes about 300 dpi.
  p.EXIF_XResolution = SaneResolution(main.Number(282, 0) * toInch, 0);
  p.EXIF_YResolution = SaneResolution(main.Number(283, 0) * toInch, 0);
  ReadNumbers(main, 318, p.EXIF_WhitePoint);
  ReadNumbers(main, 319, p.EXIF_PrimaryChromaticities);
  ReadNumbers(main, 529, p.EXIF_YCbCrCoefficients);
  ReadNumbers(main, 532, p.EXIF_ReferenceBlackWhite);
  // -1 marks an absent positioning or rating, which is what the writer tests for.
  p.EXIF_YCbCrPositioning = int(main.Integer(531, -1));
  p.EXIF_XPRating = int(main.Integer(18246, -1));
  for (const WideTag& t : kXPTexts) {
    // The UTF-16 texts are read little-endian, whatever the block's byte order.
    if (main.Count(t.tag) > kMaxWideCount) continue;
    const std::vector<std::uint8_t> bytes = main.Bytes(t.tag);
    p.*t.field = DecodeUtf16(bytes.data(), bytes.size(), false);
  }

  const std::int64_t subOffset = main.Integer(kExifPointer, 0);
  // Without a sub-directory there are no sub tags, and the user comment falls back to an empty
  // UNICODE one.
  if (subOffset > 0) {
    const TTiffDirectory sub = reader.ReadDirectory(std::uint32_t(subOffset));
    for (const TExifSubTag& t : ExifSubTags()) {
      if (!sub.Has(t.tag)) continue;
      // Integer tags are read with the entry's unset value as their default, so an absent value
      // stays unset.
      double value =
          t.number ? sub.Number(t.tag, t.unset) : double(sub.Integer(t.tag, int(t.unset)));
      // A SHORT tag stored as a LONG can hold what no integer field does.
      if (!t.number && (value < INT_MIN || value > INT_MAX)) value = t.unset;
      if (t.tracked)
        p.SetTracked(t.tag, value);
      else if (t.number)
        p.*t.number = value;
      else
        p.*t.integer = int(value);
    }
    // Both ISO values are read, 0 where absent.
    p.EXIF_ISOSpeedRatings = {int(sub.Integer(kISOSpeedRatings, 0, 0)),
                              int(sub.Integer(kISOSpeedRatings, 0, 1))};
    p.EXIF_ExifVersion = sub.Text(kExifVersion);
    for (const TextTag& t : kSubTexts) p.*t.field = sub.Text(t.tag);
    ReadUserComment(sub.Bytes(kUserComment), reader.BigEndian(), p);
    // The maker note is read with its bytes, its offset in the block and the block's byte order.
    if (const TTiffEntry* note = sub.Find(kMakerNote)) {
      std::uint64_t offset, length;
      const std::vector<std::uint8_t> bytes = reader.ValueBytes(*note);
      if (!bytes.empty() && reader.ValueSpan(*note, offset, length))
        p.EXIF_MakerNote.Read(bytes.data(), bytes.size(), std::uint32_t(offset),
                              reader.BigEndian());
    }
  } else {
    ReadUserComment({}, false, p);
  }

  const std::int64_t gpsOffset = main.Integer(kGPSPointer, 0);
  if (gpsOffset > 0) ReadGPS(reader.ReadDirectory(std::uint32_t(gpsOffset)), p);
}

void WriteExifTags(TTiffWriter& writer, TTiffDirectoryBuilder& main, const TExifFields& fields,
                   int orientation) {
  WriteTags(writer, main, fields, orientation, true);
}

bool ReadExifBlock(const std::uint8_t* data, std::size_t length, TExifFields& fields,
                   TExifThumbnailDecoder decode, TExifStripThumbnailDecoder decodeStrips) {
  // Needs at least the six header bytes, starting with "Exif" and a NUL; the reader's TIFF
  // structure begins at byte 6.
  if (!data || length < 6 || std::memcmp(data, "Exif\0", 5) != 0) return false;
  TMemoryStream stream(data, length);
  const TTiffReader reader(stream, 6);
  if (!reader.IsValid()) return false;

  // Fields are reset only after the TIFF header is accepted, so a refused block leaves them as
  // they were.
  fields = TExifFields();
  ReadExifTags(reader, reader.ChainDirectory(0), fields);
  fields.EXIF_HasEXIFData = true;
  // The strip decoder gets the TIFF structure without the six header bytes.
  DecodeThumbnail(reader, fields, decode, decodeStrips, data + 6, length - 6);
  return true;
}

std::vector<std::uint8_t> WriteExifBlock(const TExifFields& fields, int orientation,
                                         TExifThumbnailEncoder encode) {
  // An APP1 segment cannot hold more; the thumbnail goes first, then the maker note.
  std::vector<std::uint8_t> block = BuildBlock(fields, orientation, encode, true, true);
  // Each retry rebuilds the block from scratch. After the last one the block may still be above
  // the limit, and it is returned as it is.
  if (block.size() > kMaxApp1Payload) block = BuildBlock(fields, orientation, encode, false, true);
  if (block.size() > kMaxApp1Payload) block = BuildBlock(fields, orientation, encode, false, false);
  return block;
}

}  // namespace scalvo
