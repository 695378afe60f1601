// Resolutions far outside any real measure reach the writers from a command line or a
// damaged source: the pixels-per-metre fields must hold a sane value, not a wrapped one.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/image/imbitmap.h"
#include "engine/io/formattable.h"
#include "engine/io/imageio.h"
#include "engine/stream/byteorder.h"

namespace scalvo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Written(int fileType, int dpi) {
  TImBitmap bitmap(4, 3, im24RGB);
  TImageIO io(&bitmap);
  io.Params.SetDpi(dpi, dpi);
  TMemoryStream stream;
  io.SaveToStream(stream, fileType);
  EXPECT_FALSE(io.Aborting);
  return stream.Bytes();
}

// The x pixels-per-metre field of the file.
std::uint32_t StoredPixelsPerMetre(int fileType, const Bytes& b) {
  if (fileType == ioBMP) return GetLE32(&b[38]);
  const std::string text(b.begin(), b.end());
  const std::size_t at = text.find("pHYs");
  if (at == std::string::npos) return 0;
  return ReadBE32(&b[at + 4]);
}

TEST(ResolutionFields, HugeAndNegativeResolutionsAreClampedNotWrapped) {
  struct Case {
    int dpi;
    std::uint32_t bmp, png;
  };
  // clang-format off
  const Case cases[] = {
      {300, 11811, 11811},
      {1'000'000, 39'370'079, 39'370'079},
      {54'000'000, 2'125'984'252, 2'125'984'252},
      {60'000'000, INT32_MAX, INT32_MAX},
      {INT_MAX, INT32_MAX, INT32_MAX},
      {-5, 0, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    EXPECT_EQ(StoredPixelsPerMetre(ioBMP, Written(ioBMP, c.dpi)), c.bmp);
    EXPECT_EQ(StoredPixelsPerMetre(ioPNG, Written(ioPNG, c.dpi)), c.png);
  }
}

// What was clamped reads back as a resolution, not as damage.
TEST(ResolutionFields, ClampedFilesReadBack) {
  for (const int fileType : {ioBMP, ioPNG}) {
    const Bytes bytes = Written(fileType, INT_MAX);
    TImBitmap bitmap;
    TImageIO io(&bitmap);
    TMemoryStream stream(bytes.data(), bytes.size());
    io.LoadFromStream(stream, fileType);
    EXPECT_FALSE(io.Aborting) << fileType;
    EXPECT_EQ(bitmap.Width(), 4);
  }
}

}  // namespace
}  // namespace scalvo::test
