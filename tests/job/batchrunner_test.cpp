/*
 * Tests the run that BatchJob starts, against FakeCodec pictures and a FakeHost that records
 * messages, log lines, buttons and pane captions. Each test lists pictures from a temporary input
 * folder, calls StartRun, and checks the output folder, the host's records and the LastRun counts.
 * The host's log has the newest line at its front, and logHistory keeps every line ever logged.
 * Two hooks act in the middle of a run: host.onProcessMessages, which can stop a run or start a
 * second one, and runner.BeforeStage, which can throw to make one stage fail.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "job/batchjob.h"
#include "support/fakecodec.h"
#include "support/fakehost.h"
#include "support/testsupport.h"

namespace scalvo {
namespace {

namespace fs = std::filesystem;
using test::FakeCodec;
using test::FakeHost;
using test::TempDir;

// Members are built in declaration order, so host exists before job takes it, and out exists
// before the constructor body reads its path.
class BatchRunnerTest : public ::testing::Test {
 protected:
  // Every save goes to out by default, so OutputFiles shows each file a run writes there.
  BatchRunnerTest() : job(host) { job.settings.Set("savefolder", out.Path().string()); }

  // Writes pictures named name0.pcx, name1.pcx, ... and lists them.
  std::vector<std::string> AddPictures(int n, const std::string& name = "f") {
    std::vector<std::string> files;
    for (int i = 0; i < n; ++i) {
      // For example, n = 2 with the default name gives f0 and f1, each ending in FakeCodec's
      // extension.
      files.push_back(in.File(name + std::to_string(i) + FakeCodec::kExtension));
      FakeCodec::WriteFile(files.back(), 4, 3, 0x00FF00);
    }
    // All the pictures are added in one call, after every file has been written.
    job.files.AddFiles(files);
    return files;
  }

  std::vector<std::string> OutputFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out.Path()))
      names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }

  FakeCodec codec;
  TempDir in, out;
  FakeHost host;
  BatchJob job;
};

TEST_F(BatchRunnerTest, OneFileIsSavedAndCountedInTheSingular) {
  AddPictures(1);
  job.StartRun();
  // For one file the count uses the singular "image".
  EXPECT_EQ(host.messages, std::vector<std::string>{"Completed Processing 1 image"});
  EXPECT_EQ(OutputFiles(), std::vector<std::string>{"f0.pcx"});
  // Without "Show Processed Images" a saved file logs only its "Loading" line.
  EXPECT_EQ(host.log, (std::vector<std::string>{"Loading f0.pcx", "1 Images Added"}));
  EXPECT_TRUE(job.LastRun().AllSaved());
}

// A failing stage writes its own line (the effects below the file's "Loading" line, every
// other stage on top), counts the file as failed and saves nothing for it.
TEST_F(BatchRunnerTest, EveryStageFailureLogsItsLineInItsPlaceAndSavesNothing) {
  struct Case {
    const char* error;
    std::vector<std::string> log;
  };
  // clang-format off
  const Case cases[] = {
      {"Error Rotating Image",            {"Error Rotating Image", "Loading f0.pcx", "1 Images Added"}},
      {"Error Resizing Image",            {"Error Resizing Image", "Loading f0.pcx", "1 Images Added"}},
      {"Error Applying Text Caption",     {"Error Applying Text Caption", "Loading f0.pcx", "1 Images Added"}},
      {"Error Applying Image Effects",    {"Loading f0.pcx", "Error Applying Image Effects", "1 Images Added"}},
      {"Error Applying Image Properties", {"Error Applying Image Properties", "Loading f0.pcx", "1 Images Added"}},
      {"Error Setting Color Depth",       {"Error Setting Color Depth", "Loading f0.pcx", "1 Images Added"}},
  };
  // clang-format on
  ASSERT_EQ(BatchRunner::Stages().size(), std::size(cases));
  // One picture is listed once, and each case below runs the same list again.
  AddPictures(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // Each case starts from the log that adding the file leaves, so every case is checked against
    // a whole log.
    job.log.Clear();
    job.log.InsertTop("1 Images Added");
    // The hook throws only for the stage whose error text matches the case, so exactly one stage
    // fails per run.
    job.runner.BeforeStage = [&](const TStage& stage) {
      if (std::string(stage.error) == c.error) throw std::runtime_error("made to fail");
    };
    job.StartRun();
    // The log is newest first: the effects error sits below "Loading", and every other stage's
    // error sits above it.
    EXPECT_EQ(host.log, c.log);
    EXPECT_EQ(job.LastRun().failed, 1);
    EXPECT_EQ(OutputFiles(), std::vector<std::string>{});
  }
}

TEST_F(BatchRunnerTest, MissingFilesAreSkippedSilentlyAndTheMessageSaysSo) {
  const auto files = AddPictures(3);
  // The middle file is removed after it was listed, so the run meets a listed file that no longer
  // exists.
  fs::remove(files[1]);
  job.StartRun();
  EXPECT_EQ(OutputFiles(), (std::vector<std::string>{"f0.pcx", "f2.pcx"}));
  EXPECT_EQ(host.messages, std::vector<std::string>{
                               "Completed Processing 3 images\nSaved 2, failed 0, skipped 1"});
  // logHistory holds every line logged, so this shows that no line ever named the missing file.
  for (const std::string& line : host.logHistory) EXPECT_EQ(line.find("f1"), std::string::npos);
}

TEST_F(BatchRunnerTest, FilesThatDoNotLoadAreLoggedAndNothingIsWritten) {
  const std::vector<std::string> bad = {in.File("text.pcx"), in.File("empty.pcx"),
                                        in.File("short.pcx"), in.File("unknown.xyz")};
  test::WriteFile(bad[0], "not a picture at all");
  test::WriteFile(bad[1], "");
  test::WriteFile(bad[2], std::string("FAKE\x04\x00\x03\x00", 8) + "abc");  // truncated
  test::WriteFile(bad[3], "whatever");
  job.files.AddFiles(bad);
  // A good file listed after the four bad ones shows that the run goes on past load failures.
  AddPictures(1, "good");
  job.StartRun();
  EXPECT_EQ(OutputFiles(), std::vector<std::string>{"good0.pcx"});
  // Each of the four bad files logs the same line once.
  EXPECT_EQ(std::count(host.logHistory.begin(), host.logHistory.end(), "Error Loading Image"), 4);
  EXPECT_EQ(job.LastRun().failed, 4);
  EXPECT_EQ(job.LastRun().saved, 1);
}

TEST_F(BatchRunnerTest, StopTakesEffectAfterTheCurrentFile) {
  AddPictures(10);
  // This runs on every message pump. When the newest line is the third file's "Loading" line, it
  // asks to stop; that file still finishes, so 3 are saved and 7 skipped.
  host.onProcessMessages = [&] {
    if (!host.log.empty() && host.log.front() == "Loading f2.pcx") job.RequestStop();
  };
  job.StartRun();
  EXPECT_EQ(OutputFiles(), (std::vector<std::string>{"f0.pcx", "f1.pcx", "f2.pcx"}));
  // The stop notice comes first, then the summary.
  ASSERT_EQ(host.messages.size(), 2u);
  EXPECT_EQ(host.messages[0], "Process Stopped");
  EXPECT_EQ(host.messages[1], "Completed Processing 10 images\nSaved 3, failed 0, skipped 7");
}

TEST_F(BatchRunnerTest, ButtonsAreLockedDuringTheRunAndASecondStartIsIgnored) {
  AddPictures(2);
  std::map<TButton, bool> during;
  // This copies the button states in the middle of the run and presses Start again. The single
  // summary message and the two output files show that the second press does nothing.
  host.onProcessMessages = [&] {
    during = host.buttons;
    job.StartRun();  // a second press while running
  };
  job.StartRun();
  EXPECT_FALSE(during[TButton::Start]);
  EXPECT_FALSE(during[TButton::Clear]);
  EXPECT_TRUE(during[TButton::Stop]);
  EXPECT_TRUE(host.buttons[TButton::Start]);
  EXPECT_FALSE(host.buttons[TButton::Stop]);
  EXPECT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(OutputFiles().size(), 2u);
}

TEST_F(BatchRunnerTest, BlankSaveFolderAsksForOneAndDoesNotRun) {
  AddPictures(1);
  // A folder that is only spaces counts as blank.
  job.settings.Set("savefolder", "   ");
  // With the map emptied, any button change would show, so an empty map afterwards means the
  // refused run touched no button.
  host.buttons.clear();
  job.StartRun();
  EXPECT_EQ(host.messages,
            std::vector<std::string>{"Please Select a Folder to Save the Processed Images in"});
  EXPECT_TRUE(host.focusedSelectFolder);
  EXPECT_TRUE(host.buttons.empty());
  EXPECT_TRUE(OutputFiles().empty());
}

struct FailingSave {
  const char* name;
  bool halfway;
  bool throws;
  friend void PrintTo(const FailingSave& f, std::ostream* os) { *os << f.name; }
};

class FailedSaveTest : public BatchRunnerTest, public ::testing::WithParamInterface<FailingSave> {};

// The output folder already holds a file of the same name. Whether the writer stops halfway or
// throws, that file must keep its bytes, and no other file may appear.
TEST_P(FailedSaveTest, LeavesTheExistingFileIntactAndNoTemporaryFiles) {
  codec.behaviour.writerFailsHalfway = GetParam().halfway;
  codec.behaviour.writerThrows = GetParam().throws;
  AddPictures(1);
  test::WriteFile(out.File("f0.pcx"), "ORIGINAL");
  job.StartRun();
  EXPECT_EQ(test::ReadFile(out.File("f0.pcx")), "ORIGINAL");
  EXPECT_EQ(OutputFiles(), std::vector<std::string>{"f0.pcx"});
  EXPECT_EQ(host.log.front(), "Error Saving f0.pcx");
  EXPECT_EQ(job.LastRun().failed, 1);
}

INSTANTIATE_TEST_SUITE_P(Writers, FailedSaveTest,
                         ::testing::Values(FailingSave{"halfway", true, false},
                                           FailingSave{"throws", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BatchRunnerTest, OverwritingTheSourceInPlaceReplacesItOnlyOnSuccess) {
  const auto files = AddPictures(1);
  // This save folder places the output next to its source, so the save replaces the input file.
  job.settings.Set("savefolder", "[Source Folder]/");
  job.StartRun();
  EXPECT_TRUE(job.LastRun().AllSaved());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(in.Path()))
    names.push_back(entry.path().filename().string());
  // Only the source is left in the input folder after the save.
  EXPECT_EQ(names, std::vector<std::string>{"f0.pcx"});  // no temporary file left behind
  EXPECT_EQ(test::ReadFile(files[0]).size(), 8u + 4 * 3 * 3);
}

TEST_F(BatchRunnerTest, NameWithAFolderSeparatorFailsItsSave) {
  AddPictures(1);
  job.settings.SetChecked("filenamechangeruse", true);
  job.settings.SetChecked("addprefixandsuffixonly", true);
  // The slash puts "a/b_f0.pcx" into a subfolder; the save fails rather than creating that folder.
  job.settings.Set("prefix", "a/b_");
  job.StartRun();
  EXPECT_EQ(host.log.front(), "Error Saving a/b_f0.pcx");
  EXPECT_TRUE(OutputFiles().empty());
  EXPECT_FALSE(fs::exists(out.Path() / "a"));
}

TEST_F(BatchRunnerTest, ShowingProcessedImagesLogsSavingAndTheLogIsCappedOneLinePerFile) {
  job.settings.SetChecked("showprocessedimageafterprocessing", true);
  AddPictures(60);
  job.StartRun();
  EXPECT_EQ(host.log.front(), "Saving f59.pcx");
  EXPECT_EQ(host.log[1], "Loading f59.pcx");
  // With showing on, the After pane's caption gives the size of the last processed picture.
  EXPECT_EQ(host.captions[TPane::After], "After - (4 x 3)");
  // 1 line from adding, then 2 per file; from the 25th file on, one line is dropped per
  // file: 50 after file 25, and one more for each of the 35 files after it.
  EXPECT_EQ(host.log.size(), 85u);
}

TEST_F(BatchRunnerTest, ResolutionAsIsTakesTheSourcesHorizontalValueForBothAxes) {
  AddPictures(1);
  job.StartRun();
  EXPECT_EQ(job.runner.workpic.Params().DpiX, 300);
  EXPECT_EQ(job.runner.workpic.Params().DpiY, 300);
  // Setting a value overrides the source's resolution; the second run checks the vertical value
  // and its EXIF field.
  job.settings.Set("dpi", "72");
  job.StartRun();
  EXPECT_EQ(job.runner.workpic.Params().DpiY, 72);
  EXPECT_DOUBLE_EQ(job.runner.workpic.Params().EXIF_YResolution, 72.0);
}

}  // namespace
}  // namespace scalvo
