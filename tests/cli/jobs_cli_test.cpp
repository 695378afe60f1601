// --jobs: files side by side print and write what one file at a time does.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/testsupport.h"

namespace scalvo {
namespace {

namespace fs = std::filesystem;
using test::ShellQuote;

TEST(JobsOption, AnyNumberOfJobsPrintsWritesAndExitsAlike) {
  test::TempDir in;
  const char* const pictures[] = {"png/pngsuite/bgai4a08.png", "gif/pillow/hopper.gif",
                                  "jpeg/ljt/testorig.jpg",     "png/pngsuite/basn2c08.png",
                                  "bmp/bmpsuite/g/pal8.bmp",   "png/pngsuite/bgyn6a16.png"};
  std::string inputs;
  for (const char* picture : pictures) {
    const std::string copy = in.File(fs::path(picture).filename().string());
    fs::copy_file(test::CorpusFile(picture), copy);
    inputs += " " + ShellQuote(copy);
  }
  // This file starts with JPEG marker bytes but holds no picture. Its load fails and the run exits
  // 1, while the other files are still written.
  test::WriteFile(in.File("damaged.jpg"), "\xFF\xD8\xFF\xE0 not a picture");
  // Written by pal8.bmp's row as well: the later row's picture must end in it.
  fs::copy_file(test::CorpusFile("png/pngsuite/basn0g08.png"), in.File("pal8.png"));
  inputs += " " + ShellQuote(in.File("damaged.jpg")) + " " + ShellQuote(in.File("pal8.png"));

  struct Outcome {
    int status;
    std::string printed;
    std::map<std::string, std::string> written;
  };
  // Each run writes into its own fresh folder. It records the exit status, everything printed
  // (stderr merged in) and the digest of each written file.
  auto run = [&](int jobs) {
    test::TempDir out;
    Outcome o;
    o.status = test::RunCommand(std::string(SCALVO_BATCH) + " --jobs " + std::to_string(jobs) +
                                    " --set imageformat=PNG --set colordepth=\"8 Bits\"" +
                                    " --set showprocessedimageafterprocessing=true" +
                                    " --set savefolder=" + ShellQuote(out.Path().string()) +
                                    inputs + " 2>&1",
                                &o.printed);
    o.written = test::FileDigestsBelow(out.Path());
    return o;
  };
  const Outcome one = run(1);
  EXPECT_EQ(one.status, 1);  // the damaged file
  // Eight inputs, less the damaged one, leave seven rows. Both pal8.bmp and pal8.png write
  // pal8.png, so only six files remain.
  EXPECT_EQ(one.written.size(), 6u);
  // Runs with 2 or 4 jobs must equal the single-job run byte for byte. That includes the pal8.png
  // written by the later row.
  for (int jobs : {2, 4}) {
    const Outcome many = run(jobs);
    EXPECT_EQ(many.status, one.status) << jobs;
    EXPECT_EQ(many.printed, one.printed) << jobs;
    EXPECT_EQ(many.written, one.written) << jobs;
  }
}

TEST(JobsOption, NeedsAPositiveWholeNumber) {
  // Zero, a negative, a word, trailing letters and 257 each give usage status 2 and the same
  // message.
  for (const char* value : {"0", "-2", "two", "3x", "257"}) {
    std::string out;
    EXPECT_EQ(
        test::RunCommand(
            std::string(SCALVO_BATCH) + " --jobs " + value + " --set savefolder=out . 2>&1", &out),
        2)
        << value;
    EXPECT_NE(out.find("--jobs needs a whole number"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace scalvo
