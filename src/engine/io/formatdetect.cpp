/*
 * Identifies a picture format from the first bytes of a stream and, for files, reconciles that
 * result with the file's extension. Detect reads up to 160 bytes from the current position into a
 * zero-filled buffer and tries signatures in a fixed order, first match winning. The TIFF-style
 * checks seek back to the start position and parse the first directory through ReadFirstDirectory.
 * DetectStreamFormat wraps Detect so that any exception becomes ioUnknown and the stream position
 * is restored. DetectFileFormat opens the file, runs that, then lets the extension's table row
 * override or veto the content result.
 */
#include "engine/io/formatdetect.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "engine/io/formattable.h"
#include "engine/io/imageio.h"
#include "engine/stream/imstream.h"

namespace scalvo {

namespace {

// The first bytes up to a NUL (at most 5) as text: how stream headers are recognised.
std::string LeadingName(const std::uint8_t* head, std::size_t size) {
  std::string name;
  // Stops at the first NUL, the fifth byte or the end of what was read: bytes "JFIF" then NUL give
  // "JFIF", while "JFIFX" gives "JFIFX" and matches no name.
  for (std::size_t i = 0; i < size && i < 5 && head[i] != 0; ++i) name += char(head[i]);
  return name;
}

struct DirEntry {
  std::uint16_t tag, type;
  std::uint32_t count;
  std::uint32_t value;  // first SHORT or the LONG of the value field
};

// The entries of the first directory of a TIFF structure starting at the stream's current
// position, or nothing when the header or the directory cannot be read.
std::optional<std::vector<DirEntry>> ReadFirstDirectory(TImStream& s, std::int64_t base) {
  std::uint8_t header[8];
  if (!s.Seek(base) || !s.ReadExact(header, 8)) return std::nullopt;
  // The header's first byte picks the byte order for every later field: 'M' is big-endian,
  // anything else little-endian.
  const bool big = header[0] == 'M';
  auto u16 = [big](const std::uint8_t* p) {
    return big ? std::uint16_t(p[0] << 8 | p[1]) : std::uint16_t(p[1] << 8 | p[0]);
  };
  auto u32 = [big](const std::uint8_t* p) {
    return big ? std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]
               : std::uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
  };
  const std::uint32_t offset = u32(header + 4);
  std::uint8_t countBytes[2];
  if (!s.Seek(base + offset) || !s.ReadExact(countBytes, 2)) return std::nullopt;
  const std::uint16_t count = u16(countBytes);
  // Rejects an empty directory, or one whose 12-byte entries could not fit in what remains of the
  // stream, before allocating the entries.
  if (count == 0 || std::int64_t(count) * 12 > s.Remaining()) return std::nullopt;
  std::vector<DirEntry> entries(count);
  for (DirEntry& e : entries) {
    std::uint8_t raw[12];
    if (!s.ReadExact(raw, 12)) return std::nullopt;
    e.tag = u16(raw);
    e.type = u16(raw + 2);
    e.count = u32(raw + 4);
    // For type 3 the value keeps only the first two bytes of the value field; every other type
    // takes all four.
    e.value = e.type == 3 ? u16(raw + 8) : u32(raw + 8);
  }
  return entries;
}

const DirEntry* FindTag(const std::vector<DirEntry>& entries, std::uint16_t tag) {
  for (const DirEntry& e : entries)
    if (e.tag == tag) return &e;
  return nullptr;
}

bool IsCameraRawTiff(const std::vector<DirEntry>& dir) {
  // The raw verdict holds for tag 50706 with type 1 and count 4, for tag 262 holding one short
  // equal to 32803 or 34892, or for tags 330 and 37398 together with a width and height both under
  // 200.
  if (const DirEntry* e = FindTag(dir, 50706); e && e->type == 1 && e->count == 4) return true;
  if (const DirEntry* e = FindTag(dir, 262);
      e && e->type == 3 && e->count == 1 && (e->value == 32803 || e->value == 34892))
    return true;
  const DirEntry* width = FindTag(dir, 256);
  const DirEntry* height = FindTag(dir, 257);
  return FindTag(dir, 330) && FindTag(dir, 37398) && width && height && width->value < 200 &&
         height->value < 200;
}

bool HasTiffByteOrder(const std::uint8_t* head) {
  return (head[0] == 'I' && head[1] == 'I') || (head[0] == 'M' && head[1] == 'M');
}

// TIFF test: byte order mark, first directory inside the stream and holding the size tags.
// Fills isRaw with the camera-raw verdict on the same directory.
bool IsTiff(TImStream& s, std::int64_t base, const std::uint8_t* head, std::size_t got,
            std::int64_t size, bool& isRaw) {
  // Needs at least 9 bytes both in the stream and in the buffer, since head[8] is inspected below.
  if (size < 9 || got < 9 || !HasTiffByteOrder(head)) return false;
  const bool big = head[0] == 'M';
  const std::uint32_t offset =
      big ? std::uint32_t(head[4]) << 24 | head[5] << 16 | head[6] << 8 | head[7]
          : std::uint32_t(head[7]) << 24 | head[6] << 16 | head[5] << 8 | head[4];
  // The first directory offset must lie inside the stream, measured from the start position.
  if (offset >= size) return false;
  if (big && head[8] == 0xBA) return false;
  const auto dir = ReadFirstDirectory(s, base);
  if (!dir || !FindTag(*dir, 256) || !FindTag(*dir, 257)) return false;
  isRaw = IsCameraRawTiff(*dir);
  return true;
}

bool IsHdPhoto(TImStream& s, std::int64_t base, const std::uint8_t* head, std::size_t got) {
  if (got < 8 || head[0] != 'I' || head[1] != 'I') return false;
  const auto dir = ReadFirstDirectory(s, base);
  if (!dir) return false;
  for (std::uint16_t tag : {48256, 48257, 48129, 48320, 48321})
    if (!FindTag(*dir, tag)) return false;
  return true;
}

int Detect(TImStream& s) {
  const std::int64_t base = s.Position();
  // Size counts only the bytes from the start position on, so every size test is relative to where
  // detection began.
  const std::int64_t size = s.Size() - base;
  std::array<std::uint8_t, 160> head{};
  const std::size_t got = s.Read(head.data(), head.size());
  const std::string name = LeadingName(head.data(), got);
  auto bytesAre = [&](std::size_t at, const char* text) {
    const std::size_t n = std::strlen(text);
    // True only when the whole text lies within the bytes actually read.
    return got >= at + n && std::memcmp(head.data() + at, text, n) == 0;
  };

  if (size > 12 && name == "JFIF") return ioJPEG;
  if (size > 13 && bytesAre(0, "GIF")) return ioGIF;
  if (size > 12 && name == "PCX2") return ioPCX;
  if (size > 4 && name == "PCX") return ioPCX;
  if (size > 14 && bytesAre(0, "BM")) return ioBMP;
  if (size > 128 && head[0] == 0x0A && head[1] <= 5) return ioPCX;
  if (size > 12 && name == "TIFF") return ioTIFF;
  // HD Photo is tried before the TIFF test because it also needs the 'II' mark and a readable
  // first directory; it only accepts one holding all five listed tags.
  if (IsHdPhoto(s, base, head.data(), got)) return ioHDP;
  bool isRaw = false;
  // A TIFF whose first directory passes the camera-raw test is not reported as TIFF here and falls
  // through to the remaining signatures.
  if (IsTiff(s, base, head.data(), got, size, isRaw) && !isRaw) return ioTIFF;
  if (size > 8 && got >= 4 && head[0] == 0x89 && bytesAre(1, "PNG")) return ioPNG;
  static const std::uint8_t kJp2Signature[12] = {0,   0,   0,    12,   'j',  'P',
                                                 ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  if (got >= 12 && std::memcmp(head.data(), kJp2Signature, 12) == 0) return ioJP2;
  if (got >= 4 && head[0] == 0xFF && head[1] == 0x4F && head[2] == 0xFF && head[3] == 0x51)
    return ioJ2K;
  if (bytesAre(0, "RIFF") && bytesAre(8, "AVI ")) return ioAVI;
  // A JPEG may follow some junk: look for its start marker in the first 150 positions.
  for (std::size_t i = 0; i < 150 && i + 3 <= got; ++i)
    if (head[i] == 0xFF && head[i + 1] == 0xD8 && head[i + 2] == 0xFF) return ioJPEG;
  return ioUnknown;
}

}  // namespace

int DetectStreamFormat(TImStream& stream) {
  const std::int64_t position = stream.Position();
  int result = ioUnknown;
  try {
    result = Detect(stream);
  } catch (...) {
    result = ioUnknown;
  }
  // Restored after both a normal return and a caught exception, since Detect moves the stream by
  // reading and seeking.
  stream.Seek(position);
  return result;
}

int DetectFileFormat(const std::string& fileName, bool verify) {
  std::error_code ec;
  // An empty name, a path that is not a regular file, or an error from the status query gives
  // ioUnknown before any open.
  if (fileName.empty() || !std::filesystem::is_regular_file(fileName, ec)) return ioUnknown;
  int content = ioUnknown;
  try {
    TFileStream stream(fileName, TFileStream::Mode::Read, 8192);
    content = DetectStreamFormat(stream);
  } catch (...) {
    return ioUnknown;
  }
  const TImFileFormatInfo* row = FindFormatByExtension(FileExtension(fileName));
  // Precedence: a camera-raw extension with TIFF content gives ioRAW, and a row marked not
  // internal gives its own type whatever the content; only after that does verify compare.
  if (row && row->FileType == ioRAW && content == ioTIFF) return ioRAW;
  if (row && !row->InternalFormat) return row->FileType;
  // With verify, icon and cursor content defer to the extension's type, while an unknown extension
  // or any other mismatch gives ioUnknown; PNG bytes in a .jpg file give ioUnknown.
  if (verify && content != ioUnknown) {
    if (!row) return ioUnknown;
    if (content == ioICO || content == ioCUR) return row->FileType;
    if (row->FileType != content) return ioUnknown;
  }
  return content;
}

}  // namespace scalvo
