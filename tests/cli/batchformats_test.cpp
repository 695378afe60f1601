// scalvo-batch writes PNG, BMP and GIF at every colour depth from every input format it
// reads.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/image/imbitmap.h"
#include "engine/io/imageio.h"
#include "support/testsupport.h"

namespace scalvo {
namespace {

using test::RunCommand;
using test::ShellQuote;

// A picture of a dozen colours, so that every lossless path keeps it exactly.
void FillFewColors(TImBitmap& bitmap) {
  // The bitmap must be 24-bit RGB, because each scan line is read as an array of TRGB. Columns
  // fall in bands of 10 and rows in bands of 15. Pixel (25, 20) gets (120, 120, 33), and the 40 x
  // 30 picture holds 4 x 2 = 8 distinct colours.
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x)
      reinterpret_cast<TRGB*>(bitmap.ScanLine(y))[x] = {std::uint8_t(x / 10 * 60),
                                                        std::uint8_t(y / 15 * 120), 33};
}

TEST(BatchFormats, EveryOutputFormatFromEveryInputFormat) {
  test::TempDir in;
  TImBitmap picture(40, 30, im24RGB);
  FillFewColors(picture);
  TImageIO writer(&picture);
  const std::vector<std::string> inputs = {"from_png.png", "from_bmp.bmp", "from_jpg.jpg"};
  // The same picture is written once under each input name. Aborting is checked after every save,
  // so the batch never runs over a folder with a broken source.
  for (const std::string& name : inputs) {
    writer.SaveToFile(in.File(name));
    ASSERT_FALSE(writer.Aborting) << name;
  }
  // Three formats times four depths give twelve batch runs. Each run writes into a fresh folder,
  // so no earlier output can satisfy the checks.
  for (const char* format : {"PNG", "BMP", "GIF"}) {
    for (const char* depth : {"24 Bits", "8 Bits", "4 Bits", "1 Bit"}) {
      SCOPED_TRACE(std::string(format) + " " + depth);
      test::TempDir out;
      std::string log;
      const int status = RunCommand(std::string(SCALVO_BATCH) + " --set imageformat=" + format +
                                        " --set " + ShellQuote(std::string("colordepth=") + depth) +
                                        " --set savefolder=" + ShellQuote(out.Path().string()) +
                                        " " + ShellQuote(in.Path().string()) + " 2>&1",
                                    &log);
      EXPECT_EQ(status, 0) << log;
      std::string extension = format;
      // The output name is the input's stem plus the lower-cased format. For example, from_jpg.jpg
      // run as GIF must appear as from_jpg.gif.
      for (char& c : extension) c = char(std::tolower(c));
      for (const std::string& input : inputs) {
        const std::string output = out.File(input.substr(0, input.find('.')) + "." + extension);
        SCOPED_TRACE(output);
        std::string size;
        // Pillow reads each output on its own terms. im.load() decodes the pixel data, not just
        // the header, so a truncated file fails here.
        EXPECT_EQ(RunCommand("/usr/bin/python3 -c 'import sys; from PIL import Image; "
                             "im = Image.open(sys.argv[1]); im.load(); print(*im.size)' " +
                                 ShellQuote(output),
                             &size),
                  0);
        EXPECT_EQ(size, "40 30\n");
        TImBitmap back;
        TImageIO reader(&back);
        reader.LoadFromFile(output);
        ASSERT_FALSE(reader.Aborting);
        // The dozen colours pass unchanged wherever nothing lossy stands in the way.
        if (std::string(depth) == "1 Bit" || std::string(depth) == "4 Bits" ||
            input.ends_with(".jpg"))
          continue;
        // Only 24-bit and 8-bit runs from PNG and BMP sources get this far. The reloaded bitmap
        // must be 24-bit RGB so that its 40 * 3 bytes per row compare directly with the original.
        ASSERT_EQ(back.PixelFormat(), im24RGB);
        for (int y = 0; y < 30; ++y)
          EXPECT_EQ(std::memcmp(back.ScanLine(y), picture.ScanLine(y), 40 * 3), 0) << "row " << y;
      }
    }
  }
}

}  // namespace
}  // namespace scalvo
