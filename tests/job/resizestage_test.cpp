/*
 * Runs ApplyResize on a stage job's work picture and checks the size each resizing method yields,
 * which pixels a crop keeps, where a frame places the picture and which methods throw on
 * non-numeric sizes. The pictures are filled so each pixel encodes its own coordinates, so offsets
 * can be read back after cropping or framing. A final test runs a whole batch through the fake
 * codec and reads the saved size from the output file's bytes. It also checks that a failing
 * resize logs its line and writes nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/image/imbitmap.h"
#include "job/batchjob.h"
#include "job/stages/stages.h"
#include "stagejob.h"
#include "support/fakecodec.h"
#include "support/fakehost.h"
#include "support/testsupport.h"

namespace scalvo {
namespace {

// Pixel (x, y) of the test pictures: x and y in the blue and green bytes, red 7.
std::uint32_t Coded(int x, int y) {
  // Coordinates keep only their low byte, so pixels read back unambiguously only within 256 x 256.
  // For example, Coded(10, 20) is 0x07140A.
  return std::uint32_t(x & 0xFF) | std::uint32_t(y & 0xFF) << 8 | 7u << 16;
}

// Reads the three bytes of a 24-bit pixel in the order Load writes them, so a pixel loaded at (x,
// y) reads back as Coded(x, y).
std::uint32_t PixelAt(const TImBitmap& image, int x, int y) {
  const std::uint8_t* p = image.ScanLine(y) + 3 * x;
  return p[0] | p[1] << 8 | p[2] << 16;
}

class ResizeStageTest : public ::testing::Test {
 protected:
  test::FakeHost host;
  test::StageJob job{host};

  // Fills the work picture directly, with no file or decoder involved; the ASSERT only leaves this
  // helper, so the test carries on after a failed allocation.
  void Load(int w, int h) {
    TImBitmap& picture = job.workpic.Bitmap();
    ASSERT_TRUE(picture.Allocate(w, h, im24RGB));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint32_t v = Coded(x, y);
        std::uint8_t* p = picture.ScanLine(y) + 3 * x;
        p[0] = v & 0xFF;
        p[1] = (v >> 8) & 0xFF;
        p[2] = (v >> 16) & 0xFF;
      }
  }

  // Set does not reset anything first, so options from earlier calls stay in force unless the
  // caller resets the settings.
  void Set(const std::vector<std::pair<std::string, std::string>>& options) {
    for (const auto& [name, value] : options) {
      std::string error;
      ASSERT_TRUE(job.settings.Set(name, value, &error)) << error;
    }
  }

  const TImBitmap& Picture() { return job.workpic.Bitmap(); }
};

struct SizeExample {
  std::vector<std::pair<std::string, std::string>> options;
  int w, h;    // the picture
  int ew, eh;  // the result
};

// Worked cases: "1/2x" on 7 x 5 gives a 4 x 2 box, and keeping proportions inside it limits by
// height, 2 * 7 / 5 = 2.8, giving 3 x 2. Downsizing never enlarges, so 400 x 300 stays as is in an
// 800 x 600 box. Upsizing 400 x 300 into 800 x 800 scales by 800 / 300, giving 1066.7, which
// becomes 1067. With swapportrait a 1000 x 2000 picture fits a 600 x 800 box, scale 0.4, giving
// 400 x 800. A crop 500 wide starting at x 10 is cut to 290.
TEST_F(ResizeStageTest, ComputesTheSizeOfEveryMethod) {
  using O = std::vector<std::pair<std::string, std::string>>;
  const O keep{{"keepratioaspect", "true"}};
  const auto with = [](O a, const O& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const SizeExample examples[] = {
      {{{"ResizingMethod", "As Is"}}, 40, 30, 40, 30},
      {{{"ResizingMethod", ""}}, 40, 30, 40, 30},
      // The box of "1/2x" on 7 x 5 is 4 x 2 (3.5 and 2.5 to even); the picture keeps its
      // proportions inside it.
      {{{"ResizingMethod", "1/2x"}}, 7, 5, 3, 2},
      {{{"ResizingMethod", "1/2x"}}, 3000, 2000, 1500, 1000},
      {{{"ResizingMethod", "1/4x"}}, 400, 300, 100, 75},
      {{{"ResizingMethod", "1/3x"}}, 300, 150, 100, 50},
      {{{"ResizingMethod", "2/3x"}}, 9, 6, 6, 4},
      {{{"ResizingMethod", "3/4x"}}, 40, 20, 30, 15},
      {{{"ResizingMethod", "1 1/2x"}}, 40, 30, 60, 45},
      {{{"ResizingMethod", "2x"}}, 7, 5, 14, 10},
      {{{"ResizingMethod", "By Percentage"}, {"percentage", "95"}}, 101, 101, 95, 95},
      {{{"ResizingMethod", "By Percentage"}, {"percentage", "200"}}, 30, 20, 60, 40},
      {with({{"ResizingMethod", "Downsize By Pixels"},
             {"resizewidth", "800"},
             {"resizeheight", "600"}},
            keep),
       1000, 1000, 600, 600},
      {with({{"ResizingMethod", "Downsize By Pixels"},
             {"resizewidth", "800"},
             {"resizeheight", "600"}},
            keep),
       400, 300, 400, 300},
      {with({{"ResizingMethod", "Downsize By Pixels"},
             {"resizewidth", "800"},
             {"resizeheight", "0"}},
            keep),
       1600, 900, 800, 450},
      {{{"ResizingMethod", "Downsize By Pixels"}, {"resizewidth", "50"}, {"resizeheight", "0"}},
       100,
       80,
       50,
       80},
      {{{"ResizingMethod", "Downsize By Pixels"}, {"resizewidth", "x"}, {"resizeheight", "60"}},
       100,
       80,
       100,
       60},
      {with({{"ResizingMethod", "Upsize By Pixels"},
             {"resizewidth", "800"},
             {"resizeheight", "800"}},
            keep),
       400, 300, 1067, 800},
      {with(
           {{"ResizingMethod", "Upsize By Pixels"}, {"resizewidth", "100"}, {"resizeheight", "50"}},
           keep),
       400, 300, 400, 300},
      {{{"ResizingMethod", "Upsize By Pixels"}, {"resizewidth", "120"}, {"resizeheight", "-1"}},
       60,
       30,
       120,
       60},
      // Portrait and square pictures fit the box turned on its side.
      {with({{"ResizingMethod", "Downsize By Pixels"},
             {"resizewidth", "800"},
             {"resizeheight", "600"},
             {"swapportrait", "true"}},
            keep),
       1000, 2000, 400, 800},
      {with({{"ResizingMethod", "Downsize By Pixels"},
             {"resizewidth", "800"},
             {"resizeheight", "600"}},
            keep),
       1000, 2000, 300, 600},
      {with({{"ResizingMethod", "Downsize By Pixels"},
             {"resizewidth", "800"},
             {"resizeheight", "600"},
             {"swapportrait", "true"}},
            keep),
       2000, 1000, 800, 400},
      {with({{"ResizingMethod", "Upsize By Pixels"},
             {"resizewidth", "800"},
             {"resizeheight", "600"},
             {"swapportrait", "true"}},
            keep),
       300, 400, 600, 800},
      {{{"ResizingMethod", "By Cropping"},
        {"CropX", "10"},
        {"CropY", "20"},
        {"resizewidth", "500"},
        {"resizeheight", "50"}},
       300,
       200,
       290,
       50},
      {{{"ResizingMethod", "By Cropping"}}, 300, 200, 300, 200},  // no rectangle
      {{{"ResizingMethod", "By Cropping"},
        {"CropX", "400"},
        {"resizewidth", "10"},
        {"resizeheight", "10"}},
       300,
       200,
       300,
       200},
      {{{"ResizingMethod", "By Frame"}, {"resizewidth", "0"}, {"resizeheight", "600"}},
       30,
       20,
       30,
       20},
  };
  // Defaults are restored for each example so options set by an earlier row, such as
  // keepratioaspect, do not leak into the next.
  for (const SizeExample& example : examples) {
    job.settings.ResetToDefaults();
    Set(example.options);
    Load(example.w, example.h);
    ApplyResize(job.ctx);
    // Built after the stage ran, so it names the method as the settings hold it, with the original
    // picture size.
    std::string what = job.settings.Text("ResizingMethod") + " on " + std::to_string(example.w) +
                       "x" + std::to_string(example.h);
    EXPECT_EQ(Picture().Width(), example.ew) << what;
    EXPECT_EQ(Picture().Height(), example.eh) << what;
  }
}

// A 100 x 50 crop from (10, 20) starts at source pixel (10, 20) and ends at (109, 69). The host's
// pending-message hook must be called exactly once.
TEST_F(ResizeStageTest, CropKeepsTheRectangleAndLetsTheWindowBreathe) {
  Set({{"ResizingMethod", "By Cropping"},
       {"CropX", "10"},
       {"CropY", "20"},
       {"resizewidth", "100"},
       {"resizeheight", "50"}});
  Load(300, 200);
  ApplyResize(job.ctx);
  ASSERT_EQ(Picture().Width(), 100);
  ASSERT_EQ(Picture().Height(), 50);
  EXPECT_EQ(PixelAt(Picture(), 0, 0), Coded(10, 20));
  EXPECT_EQ(PixelAt(Picture(), 99, 49), Coded(109, 69));
  EXPECT_EQ(host.pendingMessageCalls, 1);
}

// With no sampling, 400 x 300 stays whole and is centred in 800 x 600 at (200, 150). 1600 x 900
// shrinks to 800 x 450 at (0, 75). In the second case the row at y = 76 is picture row 1, which
// comes from source row 2, hence Coded(0, 2). The bottom-right corner lies in the frame in both
// cases.
TEST_F(ResizeStageTest, FrameCentresThePictureOnTheFrameColour) {
  struct FrameCase {
    int w, h;
    int ew, eh, ox, oy;
  };
  for (FrameCase c :
       {FrameCase{400, 300, 400, 300, 200, 150}, FrameCase{1600, 900, 800, 450, 0, 75}}) {
    Set({{"ResizingMethod", "By Frame"},
         {"resizewidth", "800"},
         {"resizeheight", "600"},
         {"framecolor", "#FF0000"},
         {"SamplingMethod", "None"}});
    Load(c.w, c.h);
    ApplyResize(job.ctx);
    ASSERT_EQ(Picture().Width(), 800);
    ASSERT_EQ(Picture().Height(), 600);
    const std::uint32_t red = 0xFF0000;  // read back as R << 16
    EXPECT_EQ(PixelAt(Picture(), 0, 0), c.oy > 0 ? red : Coded(0, 0));
    EXPECT_EQ(PixelAt(Picture(), c.ox - (c.ox > 0), c.oy + 1), c.ox > 0 ? red : Coded(0, 2));
    EXPECT_EQ(PixelAt(Picture(), c.ox, c.oy), Coded(0, 0)) << c.w;
    EXPECT_EQ(PixelAt(Picture(), 799, 599), red);
    EXPECT_TRUE(job.borderpic.IsEmpty());
  }
}

// Unlike "Downsize By Pixels", which above ignored the width "x", these methods throw on the width
// "wide".
TEST_F(ResizeStageTest, StrictReadsRejectTextThatIsNotANumber) {
  for (const char* method : {"Upsize By Pixels", "By Frame", "By Cropping"}) {
    job.settings.ResetToDefaults();
    Set({{"ResizingMethod", method}, {"resizewidth", "wide"}, {"resizeheight", "-3"}});
    Load(30, 20);
    EXPECT_THROW(ApplyResize(job.ctx), EConvertError) << method;
  }
}

// The stage inside a run: the saved picture has the new size, and a failed strict read
// abandons the file with the stage's log line.
TEST(ResizeInRunTest, ResizesTheSavedPictureOrLogsTheError) {
  // The fake codec's file holds the width in bytes 4 and 5 and the height in bytes 6 and 7, low
  // byte first, so a halved 40 x 30 picture reads 20 and 15.
  test::FakeCodec codec;
  test::TempDir in, out;
  test::FakeHost host;
  BatchJob job(host);
  job.settings.Set("savefolder", out.Path().string());
  const std::string source = in.File(std::string("a") + test::FakeCodec::kExtension);
  test::FakeCodec::WriteFile(source, 40, 30, 0x00FF00);
  job.files.AddFiles({source});
  job.settings.Set("ResizingMethod", "1/2x");
  job.StartRun();
  const std::string saved =
      test::ReadFile(out.File(std::string("a") + test::FakeCodec::kExtension));
  ASSERT_GE(saved.size(), 8u);
  EXPECT_EQ(saved[4] | saved[5] << 8, 20);
  EXPECT_EQ(saved[6] | saved[7] << 8, 15);

  // Removing the first output lets is_empty show that the failing second run wrote nothing.
  std::filesystem::remove(out.File(std::string("a") + test::FakeCodec::kExtension));
  job.settings.Set("ResizingMethod", "Upsize By Pixels");
  job.settings.Set("resizewidth", "wide");
  job.StartRun();
  EXPECT_EQ(host.log.front(), "Error Resizing Image");
  EXPECT_EQ(job.LastRun().failed, 1);
  EXPECT_TRUE(std::filesystem::is_empty(out.Path()));
}

}  // namespace
}  // namespace scalvo
