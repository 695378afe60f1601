// A caption through scalvo-batch, read back by Pillow.
#include <gtest/gtest.h>

#include <sstream>

#include "support/testsupport.h"

namespace scalvo {
namespace {

using test::RunCommand;
using test::ShellQuote;

TEST(ScalvoBatchCaption, RedTextLandsInTheBottomRightCorner) {
  test::TempDir out;
  const std::string source = test::CorpusFile("jpeg/pillow/hopper.jpg");
  std::string log;
  // The caption is pure red (#FF0000) at size 16 in the bottom right. It is saved as PNG so that
  // no lossy encoding shifts the caption's exact colour.
  ASSERT_EQ(RunCommand(std::string(SCALVO_BATCH) +
                           " --set savefolder=" + ShellQuote(out.Path().string()) +
                           " --set imageformat=PNG --set textcaption=Hello --set fontcolor=#FF0000"
                           " --set 'textalignment=Bottom Right' --set fontsize=16 " +
                           ShellQuote(source) + " 2>&1",
                       &log),
            0)
      << log;
  // Pure red only where the caption is: the lower right of the 128 x 128 picture.
  std::string found;
  // The script prints the mode and size on one line. It then prints the count and bounding box of
  // pixels that are exactly (255, 0, 0), with [:3] ignoring any alpha. If there is no red pixel at
  // all, min() of an empty list raises and the status is non-zero.
  ASSERT_EQ(RunCommand("/usr/bin/python3 -c " +
                           ShellQuote("from PIL import Image; import sys\n"
                                      "im = Image.open(sys.argv[1])\n"
                                      "print(im.mode, *im.size)\n"
                                      "red = [(x, y) for y in range(im.size[1])"
                                      " for x in range(im.size[0])"
                                      " if im.getpixel((x, y))[:3] == (255, 0, 0)]\n"
                                      "xs = [p[0] for p in red]; ys = [p[1] for p in red]\n"
                                      "print(len(red), min(xs), max(xs), min(ys), max(ys))") +
                           " " + ShellQuote(out.File("hopper.png")),
                       &found),
            0)
      << found;
  // The fields are read in print order: mode, width, height, count, then min x, max x, min y and
  // max y.
  std::istringstream in(found);
  std::string mode;
  int width = 0, height = 0, count = 0, left = 0, right = 0, top = 0, bottom = 0;
  in >> mode >> width >> height >> count >> left >> right >> top >> bottom;
  EXPECT_EQ(mode, "RGB");
  EXPECT_EQ(width, 128);
  EXPECT_EQ(height, 128);
  EXPECT_GT(count, 40);
  EXPECT_GT(left, 64);
  EXPECT_LE(right, 128 - 3);  // two columns kept free on the right
  EXPECT_GT(top, 100);
  // Rows run from 0 to 127, so bottom <= 126 leaves at least the last row free. Together with top
  // > 100, the caption lies within rows 101 to 126.
  EXPECT_LE(bottom, 128 - 2);
}

}  // namespace
}  // namespace scalvo
