// Image effects through scalvo-batch on a real JPEG, the results read back by Pillow.
#include <gtest/gtest.h>

#include "support/testsupport.h"

namespace scalvo {
namespace {

using test::RunCommand;
using test::ShellQuote;

std::string Describe(const std::string& file, const std::string& python) {
  std::string out;
  EXPECT_EQ(RunCommand("/usr/bin/python3 -c " + ShellQuote(python) + " " + ShellQuote(file), &out),
            0);
  return out;
}

TEST(ScalvoBatchEffects, DropShadowAndGrayscaleReachTheSavedFiles) {
  test::TempDir out;
  const std::string source = test::CorpusFile("jpeg/pillow/hopper.jpg");  // 128 x 128 colour
  std::string log;
  // PNG keeps the shadow's alpha: the picture sits opaque at (16, 16) in a 161 x 161 canvas,
  // the shadow lies below right of it and the far corner is fully transparent.
  ASSERT_EQ(RunCommand(
                std::string(SCALVO_BATCH) + " --set savefolder=" + ShellQuote(out.Path().string()) +
                    " --set imageformat=PNG --set dropshadow=true " + ShellQuote(source) + " 2>&1",
                &log),
            0)
      << log;
  EXPECT_EQ(
      Describe(out.File("hopper.png"),
               "from PIL import Image; import sys\n"
               "im = Image.open(sys.argv[1]); print(im.mode, *im.size)\n"
               "a = im.getchannel('A')\n"
               "print(a.getpixel((0, 0)), a.getpixel((80, 80)), a.getpixel((16, 16)))\n"
               "s = a.getpixel((148, 148)); print(0 < s < 255, im.getpixel((148, 148))[:3])\n"),
      "RGBA 161 161\n0 255 255\nTrue (0, 0, 0)\n");

  // Grayscale: a JPEG of one channel.
  test::TempDir grey;
  ASSERT_EQ(RunCommand(std::string(SCALVO_BATCH) +
                           " --set savefolder=" + ShellQuote(grey.Path().string()) +
                           " --set grayscale=true " + ShellQuote(source) + " 2>&1",
                       &log),
            0)
      << log;
  EXPECT_EQ(Describe(grey.File("hopper.jpg"),
                     "from PIL import Image; import sys\n"
                     "im = Image.open(sys.argv[1]); print(im.mode, *im.size)\n"),
            "L 128 128\n");
}

}  // namespace
}  // namespace scalvo
