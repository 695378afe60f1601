// The resize methods through scalvo-batch on real JPEG files, the results read back by
// independent tools (ImageMagick for the size, Pillow for colours).
#include <gtest/gtest.h>

#include <sstream>

#include "support/testsupport.h"

namespace scalvo {
namespace {

using test::RunCommand;
using test::ShellQuote;

// One run: the corpus file, its --set options, and the width and height identify must report for
// the saved result.
struct ResizeCase {
  const char* source;  // in the corpus
  std::string settings;
  int width, height;
};

TEST(ScalvoBatchResize, EveryMethodGivesTheExpectedSize) {
  // Appended to the two by-pixel cases, this makes the results square: the 100 x 50 downsize box
  // gives 50 x 50 and the 300 x 200 upsize box gives 300 x 300.
  const std::string keep = " --set keepratioaspect=true";
  // The expected sizes follow from the 128 x 128 source: 1/2x gives 64, 75 percent gives 96, and
  // cropping and framing give exactly the requested box.
  const ResizeCase cases[] = {
      {"jpeg/pillow/hopper.jpg", "--set ResizingMethod=1/2x", 64, 64},
      {"jpeg/pillow/hopper.jpg", "--set ResizingMethod='By Percentage' --set percentage=75", 96,
       96},
      {"jpeg/pillow/hopper.jpg",
       "--set ResizingMethod='Downsize By Pixels' --set resizewidth=100 --set resizeheight=50" +
           keep,
       50, 50},
      {"jpeg/pillow/hopper.jpg",
       "--set ResizingMethod='Upsize By Pixels' --set resizewidth=300 --set resizeheight=200" +
           keep,
       300, 300},
      {"jpeg/pillow/hopper.jpg",
       "--set ResizingMethod='By Cropping' --set CropX=10 --set CropY=20 --set resizewidth=100 "
       "--set resizeheight=50",
       100, 50},
      {"jpeg/pillow/hopper_gray.jpg",
       "--set ResizingMethod='By Frame' --set resizewidth=200 --set resizeheight=100 "
       "--set framecolor=#FF0000 --set SamplingMethod=Mitchell",
       200, 100},
  };
  for (const ResizeCase& c : cases) {
    // Each case gets a fresh output folder, so the file that is read back is the one this case
    // just made.
    test::TempDir out;
    const std::string source = test::CorpusFile(c.source);
    std::string log;
    const int status = RunCommand(std::string(SCALVO_BATCH) +
                                      " --set savefolder=" + ShellQuote(out.Path().string()) + " " +
                                      c.settings + " " + ShellQuote(source) + " 2>&1",
                                  &log);
    ASSERT_EQ(status, 0) << c.settings << "\n" << log;
    // The result keeps the source's file name inside savefolder.
    const std::string saved = out.File(std::filesystem::path(source).filename().string());
    std::string size;
    // identify prints "width height", which is parsed below; if parsing fails the zeros fail both
    // checks.
    ASSERT_EQ(RunCommand("identify -format '%w %h' " + ShellQuote(saved), &size), 0);
    std::istringstream in(size);
    int width = 0, height = 0;
    in >> width >> height;
    EXPECT_EQ(width, c.width) << c.settings;
    EXPECT_EQ(height, c.height) << c.settings;
  }
}

TEST(ScalvoBatchResize, FrameSurroundsThePictureWithTheFrameColour) {
  test::TempDir out;
  const std::string source = test::CorpusFile("jpeg/pillow/hopper.jpg");
  // jpgquality=95 limits JPEG loss so that the colour thresholds below hold; the program's output
  // is discarded.
  ASSERT_EQ(RunCommand(std::string(SCALVO_BATCH) +
                       " --set savefolder=" + ShellQuote(out.Path().string()) +
                       " --set ResizingMethod='By Frame' --set resizewidth=300 "
                       "--set resizeheight=200 --set framecolor=#0000FF --set jpgquality=95 " +
                       ShellQuote(source) + " > /dev/null 2>&1"),
            0);
  // The 128 x 128 picture sits at (86, 36); the blue frame is everywhere else.
  std::string pixels;
  // Pillow prints "r g b" for four points. The first three are in the frame: two corners and the
  // left band, since the picture spans x 86 to 213 (300 - 128 = 172, halved). The last point lies
  // inside the picture.
  ASSERT_EQ(RunCommand("/usr/bin/python3 -c " +
                           ShellQuote("from PIL import Image; import sys\n"
                                      "im = Image.open(sys.argv[1]).convert('RGB')\n"
                                      "for p in [(5, 5), (295, 195), (40, 100), (150, 100)]:\n"
                                      "    print(*im.getpixel(p))") +
                           " " + ShellQuote(out.File("hopper.jpg")),
                       &pixels),
            0);
  std::istringstream in(pixels);
  // The three frame points must be close to pure blue, within tolerances that allow for JPEG loss.
  for (int i = 0; i < 3; ++i) {
    int r, g, b;
    in >> r >> g >> b;
    EXPECT_LT(r, 30) << "frame pixel " << i;
    EXPECT_LT(g, 30) << "frame pixel " << i;
    EXPECT_GT(b, 225) << "frame pixel " << i;
  }
  int r, g, b;
  in >> r >> g >> b;
  // The centre is only required not to look like frame, since its own colour comes from the
  // picture.
  EXPECT_FALSE(r < 30 && g < 30 && b > 225) << "the picture's centre is not frame";
}

}  // namespace
}  // namespace scalvo
