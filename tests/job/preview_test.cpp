/*
 * Drives PreviewRow on rows of a job's file list and checks what each step was shown, what text
 * comes back and what is left afterwards, then checks how a crop selection drawn on a scaled copy
 * maps back to the picture and how it is stored in settings. The fixture writes its pictures with
 * the fake codec into a temporary folder that is also the save folder. Any file the preview wrote
 * would therefore show up as an extra entry beside the source.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/image/imbitmap.h"
#include "job/batchjob.h"
#include "job/cropselection.h"
#include "job/preview.h"
#include "support/fakecodec.h"
#include "support/fakehost.h"
#include "support/testsupport.h"

namespace scalvo {
namespace {

namespace fs = std::filesystem;

// Sizes of the bitmaps handed to the step callbacks; the default 0 x 0 means that step was never
// shown.
struct Size {
  int width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

class PreviewTest : public ::testing::Test {
 protected:
  // The save folder is the source folder, so a written output would raise the entry count checked
  // after a preview.
  PreviewTest() : job(host) { job.settings.Set("savefolder", in.Path().string()); }

  // Every call writes the same file name and lists it again, so the first call is row 0 and a
  // later call adds the next row.
  void AddPicture(int width, int height) {
    const std::string file = in.File(std::string("a") + test::FakeCodec::kExtension);
    test::FakeCodec::WriteFile(file, width, height, 0x336699);
    job.files.AddFiles({file});
  }
  // Previews a row, recording what each step was shown.
  std::string Preview(bool process, int row = 0) {
    // Leaving showProcessed unset is how a preview without processing is asked for; the test below
    // checks that processed then stays 0 x 0.
    TPreviewSteps steps;
    steps.showLoaded = [this](const TImBitmap& b) { loaded = {b.Width(), b.Height()}; };
    if (process)
      steps.showProcessed = [this](const TImBitmap& b) { processed = {b.Width(), b.Height()}; };
    // The returned text is the run's log line for a failing stage, and empty when every stage
    // succeeds.
    return PreviewRow(job.runner, job.settings, job.files, row, host, steps);
  }

  test::FakeCodec codec;
  test::TempDir in;
  test::FakeHost host;
  // Declared after host, so host is already constructed when job(host) runs in the constructor's
  // initializer list.
  BatchJob job;
  Size loaded, processed;
};

// 40 x 30 turned a quarter becomes 30 x 40, and halving gives 15 x 20; one folder entry means only
// the source exists.
TEST_F(PreviewTest, RunsTheStagesOnTheRowAndWritesNothing) {
  AddPicture(40, 30);
  job.settings.Set("ResizingMethod", "1/2x");
  job.files.SetAllOrientation("Rotate 90º Clockwise");
  EXPECT_EQ(Preview(true), "");
  EXPECT_EQ(loaded, (Size{40, 30}));
  EXPECT_EQ(processed, (Size{15, 20}));  // turned, then halved
  EXPECT_EQ(std::distance(fs::directory_iterator(in.Path()), {}), 1);
  EXPECT_TRUE(job.runner.workpic.IsEmpty());
}

TEST_F(PreviewTest, WithoutProcessingOnlyTheLoadedPictureIsShown) {
  AddPicture(40, 30);
  job.settings.Set("ResizingMethod", "1/2x");
  EXPECT_EQ(Preview(false), "");
  EXPECT_EQ(loaded, (Size{40, 30}));
  EXPECT_EQ(processed, Size{});
}

// Row 0 names a file that does not exist and shows nothing; row 1 loads, but the width "wide"
// makes resizing fail before anything processed is shown.
TEST_F(PreviewTest, FailuresGiveTheRunsLinesAndReleaseThePicture) {
  job.files.AddFiles({in.File("gone.jpg")});
  // A listed file deleted since: nothing to load.
  EXPECT_EQ(Preview(true), "Error Loading Image");
  EXPECT_EQ(loaded, Size{});

  AddPicture(40, 30);
  job.settings.Set("ResizingMethod", "By Frame");
  job.settings.Set("resizewidth", "wide");
  EXPECT_EQ(Preview(true, 1), "Error Resizing Image");
  EXPECT_EQ(loaded, (Size{40, 30}));
  EXPECT_EQ(processed, Size{});
  EXPECT_TRUE(job.runner.workpic.IsEmpty());
  EXPECT_TRUE(job.runner.borderpic.IsEmpty());
}

// Expected rectangles are {x, y, width, height} on the picture; start corners round down and end
// corners round up. For the 822 x 411 copy of a 200 x 100 picture, x runs 10 to 110, which maps to
// 2.43 to 26.76, giving 2 and 27, width 25. Likewise y runs 20 to 70, mapping to 4 and 18, height
// 14. The 60000-wide case needs products beyond 32-bit int, and a 0 x 0 copy yields an empty
// rectangle.
TEST(CropSelectionTest, SelectionOnAScaledCopyIsMappedToThePicture) {
  struct Case {
    int x1, y1, x2, y2, copyW, copyH, picW, picH;
    TCropRect expected;
  };
  // clang-format off
  const Case cases[] = {
    {10, 20, 110, 70,   200, 100,   200, 100,   {10, 20, 100, 50}},      // same size
    {10, 20, 110, 70,   822, 411,   200, 100,   {2, 4, 25, 14}},         // enlarged copy: grows outward
    {100, 50, 300, 150, 400, 300,   8000, 6000, {2000, 1000, 4000, 2000}},
    {110, 70, 10, 20,   200, 100,   200, 100,   {10, 20, 100, 50}},      // drawn backwards
    {-5, -5, 500, 500,  200, 100,   200, 100,   {0, 0, 200, 100}},       // clamped
    {50000, 0, 60000, 1, 60000, 2,  60000, 40000, {50000, 0, 10000, 20000}},  // no overflow
    {10, 10, 20, 20,    0, 0,       200, 100,   {0, 0, 0, 0}},           // no copy
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(SelectionToPicture(c.x1, c.y1, c.x2, c.y2, c.copyW, c.copyH, c.picW, c.picH),
              c.expected)
        << c.x1 << "," << c.y1 << " on " << c.copyW << "x" << c.copyH;
}

// These are the fields the "By Cropping" resize method reads, so a stored selection is later cut
// out by the resize stage.
TEST(CropSelectionTest, SettingsCutOutTheRectangle) {
  JobSettings settings;
  SetCropSettings(settings, {12, 34, 56, 78});
  EXPECT_EQ(settings.Text("ResizingMethod"), "By Cropping");
  EXPECT_EQ(settings.Text("CropX"), "12");
  EXPECT_EQ(settings.Text("CropY"), "34");
  EXPECT_EQ(settings.Text("resizewidth"), "56");
  EXPECT_EQ(settings.Text("resizeheight"), "78");
}

}  // namespace
}  // namespace scalvo
