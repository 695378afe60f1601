// Every file that once crashed a reader, hung it or made it allocate far more than the file
// justifies: each must now fail cleanly or read to the expected size. A file added to
// tests/crashers needs its row here.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "engine/image/imbitmap.h"
#include "engine/io/imageio.h"
#include "engine/meta/exiffields.h"

namespace scalvo::test {
namespace {

namespace fs = std::filesystem;

struct Expected {
  int width, height;  // 0 x 0: the file is refused
};

const std::map<std::string, Expected> kCrashers = {
    // The canvas of the first frame would have reached 4 gigapixels.
    {"gif_frame_far_outside_screen.gif", {1, 1}},
    // Its EXIF thumbnail would have been 160 x 2621440.
    {"png_1x16384.png", {1, 16384}},
    // Resolutions of 1e300 and 2^31 - 1 per centimetre, SHORT tags holding 0xFFFFFFFF.
    {"jpeg_hostile_exif_values.jpg", {128, 128}},
};

TEST(Crashers, EveryFileFailsCleanlyOrReads) {
  const fs::path folder = fs::path(SCALVO_SOURCE_DIR) / "tests" / "crashers";
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const auto row = kCrashers.find(name);
    ASSERT_NE(row, kCrashers.end()) << "no row for the file";
    ++seen;
    const auto start = std::chrono::steady_clock::now();
    TImBitmap picture;
    TImageIO io(&picture);
    io.LoadFromFile(entry.path().string());
    const Expected& expected = row->second;
    if (expected.width == 0) {
      EXPECT_TRUE(io.Aborting);
      continue;
    }
    ASSERT_FALSE(io.Aborting);
    EXPECT_EQ(picture.Width(), expected.width);
    EXPECT_EQ(picture.Height(), expected.height);
    EXPECT_GE(io.Params.DpiX, 0);
    EXPECT_LE(io.Params.DpiX, kMaxResolution);
    // Saving with EXIF rebuilds the thumbnail from the picture.
    io.Params.UpdateEXIFThumbnail();
    ASSERT_FALSE(io.Params.EXIF_Bitmap.IsEmpty());
    EXPECT_LE(io.Params.EXIF_Bitmap->Width(), 160);
    EXPECT_LE(io.Params.EXIF_Bitmap->Height(), 640);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  }
  EXPECT_EQ(seen, int(kCrashers.size()));
}

}  // namespace
}  // namespace scalvo::test
