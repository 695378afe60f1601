/*
 * Checks scalvo-batch's command line from the outside: the help text, usage errors, and a folder
 * of files that cannot be decoded. Each test runs the built binary through Batch, which merges
 * both output streams into one string. The test then searches that text and checks the exit
 * status: 2 for bad usage, 1 when files fail, 0 otherwise.
 */
#include <gtest/gtest.h>

#include "support/testsupport.h"

namespace scalvo {
namespace {

using test::RunCommand;
using test::ShellQuote;

// Runs scalvo-batch with the arguments (already quoted); returns the exit status and
// what it printed on both streams.
int Batch(const std::string& args, std::string* output = nullptr) {
  // 2>&1 puts error messages into the same captured text that the tests search.
  return RunCommand(std::string(SCALVO_BATCH) + " " + args + " 2>&1", output);
}

TEST(ScalvoBatch, HelpDocumentsTheOptions) {
  std::string out;
  EXPECT_EQ(Batch("--help", &out), 0);
  for (const char* text : {"--set NAME=VALUE", "--recursive", "ResizingMethod",
                           "Downsize By Pixels", "savefolder", "Exit status"})
    EXPECT_NE(out.find(text), std::string::npos) << text;
}

TEST(ScalvoBatch, BadUsageExitsWithTwoAndAClearMessage) {
  test::TempDir dir;
  const std::string folder = ShellQuote(dir.Path().string());
  struct Case {
    std::string args;
    std::string says;
  };
  // Each case pairs bad arguments with a fragment the message must contain. For example, an
  // invalid ResizingMethod must list "Downsize By Pixels" among the valid values. The bare folder
  // fails because no savefolder is given.
  const Case cases[] = {
      {"--set nosuchoption=1 " + folder, "nosuchoption"},
      {"--set ResizingMethod=Sideways " + folder, "\"Downsize By Pixels\""},
      {"--set jpgquality=101 --set savefolder=out " + folder, "from 0 to 100"},
      {"--set exifheader=yes " + folder, "true or false"},
      {"--set savefolder=out", "no files"},
      {folder, "savefolder"},
      {"--set savefolder=out /no/such/file.jpg", "/no/such/file.jpg"},
      {"--frobnicate " + folder, "--frobnicate"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Batch(c.args, &out), 2) << c.args;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
    // Exactly one newline: a usage error prints a single line and nothing more.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  }
}

TEST(ScalvoBatch, FolderOfUnreadableFilesFailsEveryFileAndExitsWithOne) {
  test::TempDir in, out;
  // The files have picture extensions in mixed letter case but junk content; notes.txt has no
  // picture extension and must not be counted.
  for (const char* name : {"a.jpg", "b.PNG", "c.tif"}) test::WriteFile(in.File(name), "junk");
  test::WriteFile(in.File("notes.txt"), "not listed");
  std::string log;
  EXPECT_EQ(Batch("--set savefolder=" + ShellQuote(out.Path().string()) + " " +
                      ShellQuote(in.Path().string()),
                  &log),
            1);
  std::size_t errors = 0;
  // Moving one past each match means the same occurrence is never found twice.
  for (std::size_t at = 0; (at = log.find("Error Loading Image", at)) != std::string::npos; ++at)
    ++errors;
  EXPECT_EQ(errors, 3u) << log;
  // All three junk files count as added and processed, even though each fails to load.
  EXPECT_NE(log.find("3 Images Added"), std::string::npos);
  EXPECT_NE(log.find("Completed Processing 3 images"), std::string::npos);
  // A failed load writes no output file.
  EXPECT_TRUE(std::filesystem::is_empty(out.Path()));
}

}  // namespace
}  // namespace scalvo
