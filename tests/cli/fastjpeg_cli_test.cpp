// scalvo-batch --fast: JPEG sources shrunk in the decoder first must come out at the exact
// target size and close to the exact path (Pillow compares them); where the fast path must
// not apply, the output is the exact path's to the byte.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/pillow.h"
#include "support/testsupport.h"

namespace scalvo {
namespace {

using test::RunCommand;
using test::ShellQuote;

struct Outputs {
  std::string exact, fast;
};

// Runs source through scalvo-batch with and without --fast; the two outputs.
Outputs RunBoth(const test::TempDir& dir, const std::string& source, const std::string& settings) {
  Outputs outputs;
  for (const bool fast : {false, true}) {
    const std::string folder = dir.File(fast ? "fast" : "exact");
    std::filesystem::remove_all(folder);
    std::string log;
    const int status = RunCommand(std::string(SCALVO_BATCH) + (fast ? " --fast" : "") +
                                      " --set savefolder=" + ShellQuote(folder) + " " + settings +
                                      " " + ShellQuote(source) + " 2>&1",
                                  &log);
    EXPECT_EQ(status, 0) << settings << "\n" << log;
    (fast ? outputs.fast : outputs.exact) =
        folder + "/" + std::filesystem::path(source).filename().string();
  }
  return outputs;
}

// The output of a run with imageformat=PNG.
std::string Png(const std::string& output) {
  return std::filesystem::path(output).replace_extension(".png").string();
}

std::string SizeOf(const std::string& file) {
  std::string size;
  RunCommand("identify -format '%w x %h' " + ShellQuote(file), &size);
  return size;
}

const char* const kLandscape = "exif/exifsamples/jpg/orientation/landscape_1.jpg";  // 600 x 450
const char* const kTurned = "exif/exifsamples/jpg/orientation/landscape_6.jpg";     // EXIF 6

TEST(ScalvoBatchFast, ShrunkJpegsHaveTheExactSizeAndLookLikeTheExactPath) {
  struct Case {
    const char* source;
    std::string settings;
  };
  const std::string keep = " --set keepratioaspect=true";
  // clang-format off
  const Case cases[] = {
      {kLandscape, "--set ResizingMethod='Downsize By Pixels' --set resizewidth=160 --set resizeheight=160" + keep},
      {kLandscape, "--set ResizingMethod='Downsize By Pixels' --set resizewidth=100 --set resizeheight=-1"},
      {kLandscape, "--set ResizingMethod='Upsize By Pixels' --set resizewidth=90 --set resizeheight=50"},
      {kLandscape, "--set ResizingMethod='By Percentage' --set percentage=15"},
      {kLandscape, "--set ResizingMethod=1/4x --set SamplingMethod=Mitchell"},
      // Turned upright by the row's EXIF orientation before the resize: the target is the
      // turned picture's.
      {kTurned, "--set ResizingMethod='Downsize By Pixels' --set resizewidth=160 --set resizeheight=160" + keep},
      {kTurned, "--set ResizingMethod='By Percentage' --set percentage=20"},
  };
  // clang-format on
  test::TempDir dir;
  for (const Case& c : cases) {
    // PNG: the difference is the resampling's alone, without two JPEG encodings' noise.
    const Outputs out =
        RunBoth(dir, test::CorpusFile(c.source), c.settings + " --set imageformat=PNG");
    const std::string size = SizeOf(Png(out.exact));
    ASSERT_FALSE(size.empty()) << c.settings;
    EXPECT_EQ(SizeOf(Png(out.fast)), size) << c.settings;
    // Different bytes show the fast path was taken; a small difference that it is sound.
    EXPECT_NE(test::ReadFile(Png(out.fast)), test::ReadFile(Png(out.exact))) << c.settings;
    const double difference = test::PillowMeanDifference(Png(out.fast), Png(out.exact));
    EXPECT_GE(difference, 0) << c.settings;
    // Pillow's own Lanczos differs from our exact path by about 5 on these thumbnails.
    EXPECT_LT(difference, 4) << c.settings;
  }
}

TEST(ScalvoBatchFast, MethodsPlacingPixelsByTheFullSizeAndSmallShrinksStayExact) {
  test::TempDir dir;
  const std::string png = dir.File("landscape.png");
  ASSERT_EQ(
      RunCommand("convert " + ShellQuote(test::CorpusFile(kLandscape)) + " " + ShellQuote(png)), 0);
  struct Case {
    std::string source, settings;
  };
  // clang-format off
  const Case cases[] = {
      {test::CorpusFile(kLandscape), "--set ResizingMethod='By Cropping' --set CropX=300 --set CropY=200 --set resizewidth=40 --set resizeheight=30"},
      {test::CorpusFile(kLandscape), "--set ResizingMethod='By Frame' --set resizewidth=100 --set resizeheight=100"},
      {test::CorpusFile(kLandscape), "--set ResizingMethod='As Is'"},
      {test::CorpusFile(kLandscape), "--set ResizingMethod=1/2x"},  // no room for twice the target
      {png, "--set ResizingMethod=1/4x"},
  };
  // clang-format on
  for (const Case& c : cases) {
    const Outputs out = RunBoth(dir, c.source, c.settings + " --set imageformat=PNG");
    ASSERT_TRUE(std::filesystem::exists(Png(out.fast))) << c.settings;
    EXPECT_EQ(test::ReadFile(Png(out.fast)), test::ReadFile(Png(out.exact))) << c.settings;
  }
}

}  // namespace
}  // namespace scalvo
