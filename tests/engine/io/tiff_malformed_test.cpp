// Hostile and damaged TIFF input: every case must end with Aborting set, without a crash,
// a read outside the data, or an allocation the file cannot justify (the sanitizer pass
// runs these too).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "codeccheck.h"
#include "engine/io/formattable.h"
#include "engine/io/imageio.h"

namespace scalvo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Tags = std::map<std::uint16_t, std::uint32_t>;  // tag -> one LONG value

void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A little-endian TIFF: the data at offset 8, then one directory of one-value LONG tags
// (BitsPerSample a SHORT) whose next offset is `next` (0: none, 1: the directory itself).
Bytes Tiff(const Tags& tags, const Bytes& data, std::uint32_t next = 0) {
  Bytes b = {'I', 'I', 42, 0};
  const auto dir = std::uint32_t(8 + data.size() + data.size() % 2);
  Put32(b, dir);
  b.insert(b.end(), data.begin(), data.end());
  if (data.size() % 2) b.push_back(0);
  Put16(b, std::uint32_t(tags.size()));
  for (const auto& [tag, value] : tags) {
    Put16(b, tag);
    Put16(b, tag == 258 ? 3 : 4);
    Put32(b, 1);
    Put32(b, value);
  }
  Put32(b, next == 1 ? dir : next);
  return b;
}

// An 8 x 8 grey picture whose one strip holds `data` with the given compression.
Tags Grey(std::uint32_t compression, std::uint32_t count) {
  return {{256, 8}, {257, 8}, {258, 8}, {259, compression}, {262, 1},
          {273, 8}, {277, 1}, {278, 8}, {279, count}};
}

Tags With(Tags tags, std::uint16_t tag, std::uint32_t value) {
  tags[tag] = value;
  return tags;
}

Tags Without(Tags tags, std::uint16_t tag) {
  tags.erase(tag);
  return tags;
}

// A good file of ours, to be cut.
Bytes Written(TIOTIFFCompression compression, TImPixelFormat format) {
  TImBitmap bitmap(61, 47, format);
  FillCoordinatePattern(bitmap);
  TImageIO io(&bitmap);
  io.Params.TIFF_Compression = compression;
  if (format == im1g) io.Params.BitsPerSample = io.Params.SamplesPerPixel = 1;
  TMemoryStream stream;
  io.SaveToStream(stream, ioTIFF);
  return stream.Bytes();
}

// A written file whose coded strip data (from offset 8) get 16 bytes of 0xFF a quarter of the
// way in; the directory stays intact.
Bytes Scrambled(TIOTIFFCompression compression, TImPixelFormat format) {
  Bytes file = Written(compression, format);
  const std::size_t half = 8 + (file.size() - 8) / 4;
  std::fill(file.begin() + std::ptrdiff_t(half), file.begin() + std::ptrdiff_t(half + 16), 0xFF);
  return file;
}

Bytes Cut(Bytes b, double share) {
  b.resize(std::size_t(double(b.size()) * share));
  return b;
}

// A PackBits run of 64 bytes of grey 7: codes (1 - n, value).
const Bytes kRun = {0xC1, 7};

struct Malformed {
  const char* name;
  std::function<Bytes()> bytes;
  int imageIndex = 0;
};

// clang-format off
const Malformed kMalformed[] = {
    {"empty", [] { return Bytes(); }},
    {"wrong magic", [] { Bytes b = Tiff(Grey(1, 64), Bytes(64, 1)); b[2] = 43; return b; }},
    {"header only", [] { return Bytes{'I', 'I', 42, 0, 8, 0, 0, 0}; }},
    {"first directory outside the file", [] { Bytes b = Tiff(Grey(1, 64), Bytes(64, 1)); b[7] = 0x70; return b; }},
    {"directory loop, second picture asked", [] { return Tiff(Grey(1, 64), Bytes(64, 1), 1); }, 1},
    {"0 x 0", [] { return Tiff(With(With(Grey(1, 0), 256, 0), 257, 0), Bytes(64, 1)); }},
    {"no strips", [] { return Tiff(Without(Grey(1, 64), 273), Bytes(64, 1)); }},
    {"strip offset outside the file", [] { return Tiff(With(Grey(1, 64), 273, 0x7FFFFFF0), Bytes(64, 1)); }},
    {"strip byte count past the end", [] { return Tiff(Grey(1, 0xFFFFFF00), Bytes(64, 1)); }},
    {"strip shorter than the picture", [] { return Tiff(Grey(1, 60), Bytes(60, 1)); }},
    {"bits per sample 0", [] { return Tiff(With(Grey(1, 64), 258, 0), Bytes(64, 1)); }},
    {"bits per sample 255", [] { return Tiff(With(Grey(1, 64), 258, 255), Bytes(64, 1)); }},
    {"65535 samples per pixel", [] { return Tiff(With(Grey(1, 64), 277, 65535), Bytes(64, 1)); }},
    {"100000 x 100000 in 64 bytes", [] { return Tiff(With(With(Grey(1, 64), 256, 100000), 257, 100000), Bytes(64, 1)); }},
    {"100000 x 100000 packbits in 2 bytes", [] { return Tiff(With(With(Grey(32773, 2), 256, 100000), 257, 100000), kRun); }},
    {"tiles larger than the picture", [] {
       Tags t = Without(Without(Without(Grey(5, 64), 273), 278), 279);
       t[322] = 1 << 20; t[323] = 1 << 20; t[324] = 8; t[325] = 64;
       return Tiff(t, Bytes(64, 1)); }},
    {"tile offset outside the file", [] {
       Tags t = Without(Without(Without(Grey(1, 256), 273), 278), 279);
       t[322] = 16; t[323] = 16; t[324] = 0x10000000; t[325] = 256;
       return Tiff(t, Bytes(256, 1)); }},
    {"lzw code beyond the table", [] { return Tiff(Grey(5, 4), {0x80, 0x3F, 0xFF, 0xFF}); }},
    {"lzw stream that runs out", [] { return Tiff(Grey(5, 3), {0x80, 0x01, 0xC0}); }},
    {"deflate junk", [] { return Tiff(Grey(32946, 64), Bytes(64, 0x5A)); }},
    {"jpeg junk", [] { return Tiff(Grey(7, 64), Bytes(64, 0xFF)); }},
    {"g4 junk", [] { return Tiff(With(With(Grey(4, 64), 258, 1), 262, 0), Bytes(64, 0x00)); }},
    {"g3 stream that runs out", [] { return Tiff(With(With(Grey(3, 2), 258, 1), 262, 0), {0x00, 0x10}); }},
    {"unknown compression", [] { return Tiff(Grey(12345, 64), Bytes(64, 1)); }},
    {"palette without colour map", [] { return Tiff(With(Grey(1, 64), 262, 3), Bytes(64, 1)); }},
    {"old-style jpeg outside the file", [] { return Tiff(With(With(Grey(6, 64), 513, 0x7FFFFFF0), 514, 64), Bytes(64, 1)); }},
    {"old-style jpeg tables outside the file", [] { return Tiff(With(With(With(Grey(6, 64), 519, 0x7FFFFFF0), 520, 8), 521, 8), Bytes(64, 1)); }},
    {"sub-directory outside the file", [] { return Tiff(With(Grey(1, 64), 330, 0x7FFFFFF0), Bytes(64, 1)); }, -1},
    {"lzw file cut in half", [] { return Cut(Written(ioTIFF_LZW, im24RGB), 0.5); }},
    {"lzw strip scrambled", [] { return Scrambled(ioTIFF_LZW, im24RGB); }},
    {"deflate strip scrambled", [] { return Scrambled(ioTIFF_DEFLATE, im24RGB); }},
    {"g4 strip scrambled", [] { return Scrambled(ioTIFF_G4FAX, im1g); }},
    {"jpeg file cut in half", [] { return Cut(Written(ioTIFF_JPEG, im24RGB), 0.5); }},
};
// clang-format on

TEST(TiffMalformed, HostileFilesSetAbortingAndNothingElse) {
  for (const Malformed& m : kMalformed) {
    SCOPED_TRACE(m.name);
    const Bytes bytes = m.bytes();
    TImBitmap bitmap;
    TImageIO io(&bitmap);
    if (m.imageIndex >= 0)
      io.Params.SetImageIndex(m.imageIndex);
    else
      io.Params.TIFF_SubIndex = 0;
    TMemoryStream stream(bytes.data(), bytes.size());
    EXPECT_NO_THROW(io.LoadFromStream(stream, ioTIFF));
    EXPECT_TRUE(io.Aborting);
  }
}

// The hand-made files are sound where the cases do not bend them.
TEST(TiffMalformed, TheUnbentFilesRead) {
  for (const Bytes& bytes : {Tiff(Grey(1, 64), Bytes(64, 9)), Tiff(Grey(32773, 2), kRun),
                             Tiff(Grey(1, 64), Bytes(64, 9), 1)}) {
    TImBitmap bitmap;
    TImageIO io(&bitmap);
    TMemoryStream stream(bytes.data(), bytes.size());
    io.LoadFromStream(stream, ioTIFF);
    EXPECT_FALSE(io.Aborting);
    EXPECT_EQ(bitmap.Width(), 8);
    EXPECT_EQ(ToRgba(bitmap).At(7, 7, 0), bytes == Tiff(Grey(32773, 2), kRun) ? 7 : 9);
  }
}

}  // namespace
}  // namespace scalvo::test
