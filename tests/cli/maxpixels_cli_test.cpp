// --max-pixels: the largest picture scalvo-batch reads.
#include <gtest/gtest.h>

#include "support/testsupport.h"

namespace scalvo {
namespace {

using test::ShellQuote;

// Runs scalvo-batch with stderr merged into output and returns the exit status.
int Batch(const std::string& args, std::string* output = nullptr) {
  return test::RunCommand(std::string(SCALVO_BATCH) + " " + args + " 2>&1", output);
}

TEST(MaxPixels, PicturesAboveTheLimitFailAndOthersAreSaved) {
  test::TempDir out;
  // 128 x 128 pixels.
  const std::string input = ShellQuote(test::CorpusFile("jpeg/pillow/hopper.jpg"));
  const std::string save = "--set savefolder=" + ShellQuote(out.Path().string()) + " ";
  std::string log;
  // hopper.jpg has 128 * 128 = 16384 pixels. A limit one below that fails the load with status 1,
  // while an equal limit saves the file, so the limit is inclusive. Both the spaced form and the =
  // form are accepted.
  EXPECT_EQ(Batch(save + "--max-pixels 16383 " + input, &log), 1);
  EXPECT_NE(log.find("Error Loading Image"), std::string::npos) << log;
  EXPECT_EQ(Batch(save + "--max-pixels=16384 " + input, &log), 0) << log;
  // Empty and out-of-range values count as bad usage, status 2.
  for (const char* bad : {"0", "-5", "12k", "", "99999999999999999999"}) {
    EXPECT_EQ(Batch(save + "--max-pixels=" + ShellQuote(bad) + " " + input, &log), 2) << bad;
    EXPECT_NE(log.find("--max-pixels needs a whole number above 0"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace scalvo
