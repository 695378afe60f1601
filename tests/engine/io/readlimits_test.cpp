// The picture limit and the bytes a file must hold for the picture it declares: each
// reader refuses, before allocating, a picture above the engine-wide limit or one its
// bytes cannot hold.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codeccheck.h"
#include "engine/image/imbitmap.h"
#include "engine/io/formattable.h"
#include "engine/io/imageio.h"
#include "engine/io/readlimits.h"

namespace scalvo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Puts the default limit back however the test ends.
struct LimitGuard {
  ~LimitGuard() { SetMaxPicturePixels(0); }
};

Bytes Written(int fileType, int width, int height) {
  TImBitmap bitmap(width, height, im24RGB);
  FillCoordinatePattern(bitmap);
  TImageIO io(&bitmap);
  io.Params.BitsPerSample = 8;
  TMemoryStream stream;
  io.SaveToStream(stream, fileType);
  return stream.Bytes();
}

bool Reads(const Bytes& bytes, int fileType) {
  TImBitmap bitmap;
  TImageIO io(&bitmap);
  TMemoryStream stream(bytes.data(), bytes.size());
  io.LoadFromStream(stream, fileType);
  return !io.Aborting;
}

std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  return ~crc;
}

void PutBE(Bytes& b, std::size_t at, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.at(at + std::size_t(i)) = std::uint8_t(v >> (8 * (n - 1 - i)));
}
void PutLE(Bytes& b, std::size_t at, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.at(at + std::size_t(i)) = std::uint8_t(v >> (8 * i));
}

std::size_t Find(const Bytes& b, std::initializer_list<std::uint8_t> pattern) {
  const Bytes p(pattern);
  for (std::size_t at = 0; at + p.size() <= b.size(); ++at)
    if (std::memcmp(&b[at], p.data(), p.size()) == 0) return at;
  ADD_FAILURE() << "pattern not found";
  return 0;
}

// Our writers' files with the declared size bent to width x height; the pixel data stay
// those of a 61 x 47 picture.
Bytes Declaring(int fileType, std::uint32_t width, std::uint32_t height) {
  Bytes b = Written(fileType, 61, 47);
  switch (fileType) {
    case ioJPEG: {
      const std::size_t sof = Find(b, {0xFF, 0xC0});
      PutBE(b, sof + 5, height, 2);
      PutBE(b, sof + 7, width, 2);
      break;
    }
    case ioPNG:
      PutBE(b, 16, width, 4);
      PutBE(b, 20, height, 4);
      PutBE(b, 29, Crc32(&b.at(12), 17), 4);  // the header chunk's type and data
      break;
    case ioBMP:
      PutLE(b, 18, width, 4);
      PutLE(b, 22, height, 4);
      break;
  }
  return b;
}

TEST(ReadLimits, TheLimitDecidesInEveryReader) {
  LimitGuard guard;
  for (const int fileType : {ioJPEG, ioPNG, ioBMP, ioGIF, ioTIFF, ioJP2, ioJ2K}) {
    SCOPED_TRACE(FindFormatByType(fileType)->FullName);
    const Bytes bytes = Written(fileType, 61, 47);
    SetMaxPicturePixels(61 * 47);
    EXPECT_TRUE(Reads(bytes, fileType));
    SetMaxPicturePixels(61 * 47 - 1);
    EXPECT_FALSE(Reads(bytes, fileType));
  }
  SetMaxPicturePixels(0);
  EXPECT_EQ(MaxPicturePixels(), kMaxPicturePixels);
  EXPECT_FALSE(PictureSizeAllowed(std::int64_t(1) << 40, std::int64_t(1) << 40));
  EXPECT_FALSE(PictureSizeAllowed(0, 5));
}

TEST(ReadLimits, APictureTheFileCannotHoldIsRefused) {
  struct Case {
    int fileType;
    std::uint32_t width, height;
    bool refused;
  };
  // clang-format off
  const Case cases[] = {
      // A Huffman-coded file holds at least a byte per 512 pixels.
      {ioJPEG, 4000, 4000, true},
      {ioJPEG, 61, 47, false},
      // Deflate expands at most 1032 times.
      {ioPNG, 3000, 3000, true},
      {ioPNG, 61, 47, false},
      // Uncompressed rows are all in the file.
      {ioBMP, 61, 48, true},
      {ioBMP, 61, 46, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(FindFormatByType(c.fileType)->FullName + " " + std::to_string(c.width) + " x " +
                 std::to_string(c.height));
    const Bytes bytes = Declaring(c.fileType, c.width, c.height);
    TImBitmap bitmap;
    TImageIO io(&bitmap);
    TMemoryStream stream(bytes.data(), bytes.size());
    io.LoadFromStream(stream, c.fileType);
    EXPECT_EQ(io.Aborting, c.refused);
    // Refused from the header, before any pixel buffer was made.
    if (c.refused) {
      EXPECT_TRUE(bitmap.IsEmpty());
    }
  }
}

}  // namespace
}  // namespace scalvo::test
