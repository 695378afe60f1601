// scalvo-batch writes "JPEG 2000": the whole road from the option to a file other readers
// take.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/image/imbitmap.h"
#include "engine/io/imageio.h"
#include "support/testsupport.h"

namespace scalvo {
namespace {

using test::RunCommand;
using test::ShellQuote;

TEST(BatchJpeg2000, WritesJp2FilesAtTheQualityAskedFor) {
  test::TempDir in;
  TImBitmap picture(40, 30, im24RGB);
  // The picture has many distinct colours, so lossy settings really change pixels. The third
  // channel wraps: x = 39, y = 29 gives 1131 & 255 = 107.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      reinterpret_cast<TRGB*>(picture.ScanLine(y))[x] = {std::uint8_t(x * 6), std::uint8_t(y * 8),
                                                         std::uint8_t((x * y) & 255)};
  TImageIO writer(&picture);
  writer.SaveToFile(in.File("photo.png"));
  ASSERT_FALSE(writer.Aborting);

  // exact says whether the pixels must come back unchanged. pillowMode is the mode Pillow must
  // report for the output.
  struct Case {
    const char* settings;
    bool exact;
    const char* pillowMode;
  };
  // Only quality 100 in colour is expected to be lossless. Grayscale and 1 Bit come back as
  // one-channel L, while 4 Bits still reads as RGB.
  const Case cases[] = {
      {"--set jpgquality=100", true, "RGB"},
      {"", false, "RGB"},  // the default quality, 75
      {"--set jpgquality=0", false, "RGB"},
      {"--set grayscale=true --set jpgquality=100", false, "L"},
      {"--set 'colordepth=1 Bit'", false, "L"},
      {"--set 'colordepth=4 Bits'", false, "RGB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    test::TempDir out;
    std::string log;
    const int status =
        RunCommand(std::string(SCALVO_BATCH) + " --set " + ShellQuote("imageformat=JPEG 2000") +
                       " " + c.settings + " --set savefolder=" + ShellQuote(out.Path().string()) +
                       " " + ShellQuote(in.Path().string()) + " 2>&1",
                   &log);
    EXPECT_EQ(status, 0) << log;
    const std::string output = out.File("photo.jp2");
    // Every case must begin with the same fixed twelve bytes, whatever its quality or depth.
    EXPECT_EQ(test::ReadFile(output).substr(0, 12),
              std::string("\0\0\0\x0CjP  \x0D\x0A\x87\x0A", 12));
    std::string seen;
    EXPECT_EQ(RunCommand("/usr/bin/python3 -c 'import sys; from PIL import Image; "
                         "im = Image.open(sys.argv[1]); im.load(); print(*im.size, im.mode)' " +
                             ShellQuote(output),
                         &seen),
              0);
    EXPECT_EQ(seen, std::string("40 30 ") + c.pillowMode + "\n");
    // Lossy cases are checked only for size and mode.
    if (!c.exact) continue;
    TImBitmap back;
    TImageIO reader(&back);
    reader.LoadFromFile(output);
    ASSERT_FALSE(reader.Aborting);
    // Each of the 30 rows is compared as 40 * 3 bytes. This assumes the reader returns 24-bit RGB
    // rows like the source.
    for (int y = 0; y < 30; ++y)
      EXPECT_EQ(std::memcmp(back.ScanLine(y), picture.ScanLine(y), 40 * 3), 0) << "row " << y;
  }
}

}  // namespace
}  // namespace scalvo
