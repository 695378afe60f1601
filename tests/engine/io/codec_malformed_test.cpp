// Hostile and damaged input for every reader of the format table: every case must end
// with Aborting set, without a crash, a stray read or write, or an allocation the file
// cannot justify (the sanitizer pass runs these too).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "codeccheck.h"
#include "engine/io/formattable.h"
#include "engine/io/imageio.h"
#include "engine/stream/byteorder.h"

namespace scalvo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Append16(Bytes& b, int v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
void Append32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
void AppendBE32(Bytes& b, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(std::uint8_t(v >> (8 * i)));
}

std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  return ~crc;
}

void AppendChunk(Bytes& png, const char* type, const Bytes& data) {
  AppendBE32(png, std::uint32_t(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  AppendBE32(png, Crc32(body.data(), body.size()));
}

// A PNG header for an 8-bit RGB picture of the given size, followed by junk image data.
Bytes PngClaiming(std::uint32_t width, std::uint32_t height, std::size_t junk) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  AppendBE32(ihdr, width);
  AppendBE32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  AppendChunk(png, "IHDR", ihdr);
  AppendChunk(png, "IDAT", Bytes(junk, 0x78));
  AppendChunk(png, "IEND", {});
  return png;
}

// A BMP with a 40-byte header, a palette of paletteSize grey entries and the given data.
Bytes Bmp(int width, int height, int bits, int compression, int paletteSize, const Bytes& data) {
  Bytes b = {'B', 'M'};
  const std::uint32_t offset = 54 + 4 * paletteSize;
  Append32(b, offset + std::uint32_t(data.size()));
  Append32(b, 0);
  Append32(b, offset);
  Append32(b, 40);
  Append32(b, std::uint32_t(width));
  Append32(b, std::uint32_t(height));
  Append16(b, 1);
  Append16(b, bits);
  Append32(b, std::uint32_t(compression));
  Append32(b, 0);
  Append32(b, 2835);
  Append32(b, 2835);
  Append32(b, std::uint32_t(paletteSize));
  Append32(b, 0);
  for (int i = 0; i < paletteSize; ++i)
    b.insert(b.end(), {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0});
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// A GIF with a two-colour global table and one frame of the given LZW bytes.
Bytes Gif(int width, int height, int minCodeSize, const Bytes& lzw) {
  Bytes g = {'G', 'I', 'F', '8', '9', 'a'};
  Append16(g, width);
  Append16(g, height);
  g.insert(g.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C});
  Append16(g, 0);
  Append16(g, 0);
  Append16(g, width);
  Append16(g, height);
  g.insert(g.end(), {0, std::uint8_t(minCodeSize), std::uint8_t(lzw.size())});
  g.insert(g.end(), lzw.begin(), lzw.end());
  g.insert(g.end(), {0, 0x3B});
  return g;
}

// Two gentle ramps of 16 steps each: 256 colours, which palette formats hold exactly and
// lossy ones keep close.
void FillRamps(TImBitmap& bitmap) {
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      row[3 * x] = std::uint8_t(16 * (x / 4));
      row[3 * x + 1] = std::uint8_t(16 * (y / 3));
      row[3 * x + 2] = 128;
    }
  }
}

// A good file of the format written by our writer, to be cut and bent.
Bytes Written(int fileType, void (*fill)(TImBitmap&) = FillCoordinatePattern) {
  TImBitmap bitmap(61, 47, im24RGB);
  fill(bitmap);
  TImageIO io(&bitmap);
  io.Params.BitsPerSample = 8;
  TMemoryStream stream;
  io.SaveToStream(stream, fileType);
  return stream.Bytes();
}

Bytes Cut(Bytes b, double share) {
  b.resize(std::size_t(double(b.size()) * share));
  return b;
}

Bytes WrongMagic(Bytes b) {
  if (b.size() > 1) b[1] ^= 0x20;
  return b;
}

// A JPEG whose frame header declares width x width pixels.
Bytes JpegClaiming(Bytes jpeg, int width) {
  for (std::size_t at = 2; at + 9 <= jpeg.size(); ++at)
    if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC0) {
      for (const std::size_t field : {at + 5, at + 7}) {
        jpeg[field] = std::uint8_t(width >> 8);
        jpeg[field + 1] = std::uint8_t(width);
      }
      break;
    }
  return jpeg;
}

// A little-endian TIFF whose first directory declares width x width pixels.
Bytes TiffClaiming(Bytes tiff, std::uint32_t width) {
  auto get = [&](std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | tiff.at(at + std::size_t(i));
    return v;
  };
  const std::size_t dir = get(4, 4);
  for (std::uint32_t i = 0, count = get(dir, 2); i < count; ++i) {
    const std::size_t entry = dir + 2 + 12 * std::size_t(i);
    const std::uint32_t tag = get(entry, 2);
    if (tag != 256 && tag != 257) continue;
    tiff.at(entry + 2) = 4;  // LONG
    for (int b = 0; b < 4; ++b)
      tiff.at(entry + 8 + std::size_t(b)) = std::uint8_t(width >> (8 * b));
  }
  return tiff;
}

// A JPEG 2000 file or code stream whose size marker (and image header box, in a file)
// declare width x width pixels.
Bytes J2000Claiming(Bytes bytes, std::uint32_t width) {
  auto put = [&](std::size_t at) {
    for (int b = 0; b < 4; ++b) bytes.at(at + std::size_t(b)) = std::uint8_t(width >> (24 - 8 * b));
  };
  for (std::size_t at = 0; at + 12 <= bytes.size(); ++at) {
    if (std::memcmp(&bytes[at], "ihdr", 4) == 0) put(at + 4), put(at + 8);
    if (bytes[at] == 0xFF && bytes[at + 1] == 0x51) {
      put(at + 6), put(at + 10);  // Xsiz, Ysiz after the length and capabilities
      break;
    }
  }
  return bytes;
}

// The formats of the table that this system reads and writes.
std::vector<int> CodecTypes() {
  std::vector<int> types;
  for (const TImFileFormatInfo& row : FormatTable())
    if (row.Codec.read && row.Codec.write) types.push_back(row.FileType);
  return types;
}

// A small file of the format that declares a picture far beyond what it holds. A format
// added to the table needs its case here.
Bytes HugeDeclared(int fileType) {
  switch (fileType) {
    case ioPNG:
      return PngClaiming(100000, 100000, 1000);
    case ioBMP:
      return Bmp(100000, 100000, 24, 0, 0, Bytes(970, 0));
    case ioGIF:
      return Gif(65535, 65535, 2, {0x4C, 0x01});
    case ioJPEG:
      return JpegClaiming(Written(ioJPEG), 60000);
    case ioTIFF:
      return TiffClaiming(Written(ioTIFF), 100000);
    case ioJP2:
    case ioJ2K:
      return J2000Claiming(Written(fileType), 100000);
  }
  ADD_FAILURE() << "no oversized case for file type " << fileType;
  return {};
}

bool ReadAborts(const Bytes& bytes, int fileType, bool native) {
  TImBitmap bitmap;
  TImageIO io(&bitmap);
  io.Params.IsNativePixelFormat = native;
  TMemoryStream stream(bytes.data(), bytes.size());
  io.LoadFromStream(stream, fileType);
  return io.Aborting;
}

struct Malformed {
  const char* name;
  int fileType;
  std::function<Bytes()> bytes;
};

const Malformed kMalformed[] = {
    {"png cut before IEND", ioPNG, [] { return Cut(Written(ioPNG), 0.999); }},
    {"png junk image data", ioPNG, [] { return PngClaiming(16, 16, 200); }},
    {"bmp cut in the header", ioBMP, [] { return Cut(Written(ioBMP), 0.005); }},
    {"bmp rle 100000 x 100000 in 1 KiB", ioBMP,
     [] { return Bmp(100000, 100000, 8, 1, 2, Bytes(960, 0)); }},
    {"bmp rle ends early", ioBMP,
     [] {
       return Bmp(4, 3, 8, 1, 2, {4, 1, 0, 0});
     }},
    {"bmp index beyond the palette", ioBMP,
     [] {
       return Bmp(4, 1, 8, 0, 2, {0, 1, 5, 0});
     }},
    {"bmp rle index beyond the palette", ioBMP,
     [] {
       return Bmp(4, 1, 8, 1, 2, {4, 9, 0, 1});
     }},
    {"bmp negative width", ioBMP, [] { return Bmp(-4, 1, 24, 0, 0, Bytes(12, 0)); }},
    {"bmp zero height", ioBMP, [] { return Bmp(4, 0, 24, 0, 0, Bytes(12, 0)); }},
    {"bmp 2 bits per pixel", ioBMP, [] { return Bmp(4, 1, 2, 0, 4, Bytes(4, 0)); }},
    {"gif cut in the table", ioGIF, [] { return Cut(Written(ioGIF), 0.03); }},
    // Clear (4), then 7: beyond the next free code (6).
    {"gif code beyond the table", ioGIF,
     [] {
       return Gif(2, 2, 2, {0x3C, 0x00});
     }},
    // Clear (4), then 6 as the first code: not a colour.
    {"gif first code not a colour", ioGIF,
     [] {
       return Gif(2, 2, 2, {0x34, 0x00});
     }},
    // Clear (4), then colour 3: beyond the two-entry table.
    {"gif index beyond the palette", ioGIF,
     [] {
       return Gif(1, 1, 2, {0x1C, 0x01});
     }},
    {"gif code size 12", ioGIF,
     [] {
       return Gif(1, 1, 12, {0x00, 0x10});
     }},
    {"gif without data", ioGIF, [] { return Gif(4, 4, 2, {}); }},
    {"gif zero width", ioGIF,
     [] {
       return Gif(0, 4, 2, {0x44, 0x01});
     }},
};

TEST(MalformedInput, EveryFormatOfTheTableRefusesCutBentAndOversizedFiles) {
  const std::vector<int> types = CodecTypes();
  ASSERT_GE(types.size(), 4u);
  for (const int fileType : types) {
    const Bytes good = Written(fileType);
    const std::pair<const char*, Bytes> cases[] = {
        {"cut at a fifth", Cut(good, 0.2)},
        {"cut in the middle", Cut(good, 0.5)},
        {"cut at two thirds", Cut(good, 0.66)},
        {"wrong magic", WrongMagic(good)},
        {"empty", Bytes()},
        {"huge declared size", HugeDeclared(fileType)},
    };
    for (const auto& [name, bytes] : cases)
      for (const bool native : {false, true})
        EXPECT_TRUE(ReadAborts(bytes, fileType, native))
            << FindFormatByType(fileType)->FullName << ": " << name << (native ? ", native" : "");
  }
}

TEST(MalformedInput, EveryReaderRefusesCleanly) {
  for (const Malformed& m : kMalformed) {
    SCOPED_TRACE(m.name);
    const Bytes bytes = m.bytes();
    for (const bool native : {false, true}) EXPECT_TRUE(ReadAborts(bytes, m.fileType, native));
  }
}

// What each writer of the table writes, its reader reads back: the same size and, within
// what a lossy or palette format loses, the same pixels.
TEST(MalformedInput, GoodFilesOfTheTableReadBack) {
  for (const int fileType : CodecTypes()) {
    SCOPED_TRACE(FindFormatByType(fileType)->FullName);
    TImBitmap original(61, 47, im24RGB);
    FillRamps(original);
    const Bytes bytes = Written(fileType, FillRamps);
    TImBitmap bitmap;
    TImageIO io(&bitmap);
    TMemoryStream stream(bytes.data(), bytes.size());
    io.LoadFromStream(stream, fileType);
    ASSERT_FALSE(io.Aborting);
    EXPECT_EQ(io.Params.FileType, fileType);
    EXPECT_EQ(Difference(ToRgba(bitmap), ToRgba(original), 24, false), "");
  }
  // The builders make readable files when nothing is bent.
  const Bytes bmp = Bmp(4, 1, 8, 1, 2, {4, 1, 0, 0, 0, 1});
  const Bytes gif = Gif(1, 1, 2, {0x0C, 0x01});  // clear, colour 1, end... end code 5
  for (const auto& [type, bytes] : {std::pair{ioBMP, bmp}, std::pair{ioGIF, gif}}) {
    TImBitmap bitmap;
    TImageIO io(&bitmap);
    TMemoryStream stream(bytes.data(), bytes.size());
    io.LoadFromStream(stream, type);
    EXPECT_FALSE(io.Aborting) << type;
  }
}

}  // namespace
}  // namespace scalvo::test
