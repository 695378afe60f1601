// What the copied command line cannot repeat is said, not silently lost.
#include <gtest/gtest.h>

#include <filesystem>

#include "job/batchcommand.h"
#include "job/batchjob.h"
#include "support/fakehost.h"
#include "support/testsupport.h"

namespace scalvo {
namespace {

namespace fs = std::filesystem;

// Builds a tree with one file at each of three depths and sets a fixed save folder that the
// commands name.
class BatchCommandTest : public ::testing::Test {
 protected:
  // tree and host are declared before job, so both exist when job is built from host.
  BatchCommandTest() : job(host) {
    for (const char* name : {"a.png", "sub/b.png", "sub/deeper/c.png"}) {
      fs::create_directories((tree.Path() / name).parent_path());
      test::WriteFile(tree.File(name), "x");
    }
    job.settings.Set("savefolder", "/out");
  }

  test::TempDir tree;
  test::FakeHost host;
  BatchJob job;
};

TEST_F(BatchCommandTest, SearchedTreeIsNamedOnlyWhileItStillHoldsTheListedFiles) {
  // The rows come from searching the whole tree, not from naming the files one by one.
  job.files.AddFolderTree(tree.Path().string(), true);
  struct Case {
    bool retain;
    bool fileAddedSince;
    bool namesTheFolder;
    std::vector<int> inexact;
  };
  const Case cases[] = {
      {false, false, false, {}},  // output folders do not depend on the search
      {true, false, true, {}},
      {true, true, false, {1, 2}},  // the rows found below the root cannot be repeated
  };
  // All cases share one job and one tree, so the file written in the last case is the only change
  // to the tree.
  for (const Case& c : cases) {
    // For example, the third case is labelled "11".
    SCOPED_TRACE(std::to_string(c.retain) + std::to_string(c.fileAddedSince));
    job.settings.SetChecked("retainfolderstructure", c.retain);
    // The tree then holds a file that is not listed, so naming the folder would repeat more than
    // the list.
    if (c.fileAddedSince) test::WriteFile(tree.File("sub/new.png"), "x");
    const BatchCommand command = BuildBatchCommand(job.settings, job.files);
    // When the folder is named, the command ends with a space and the quoted root.
    const std::string folder = " " + ShellQuoted(tree.Path().string());
    EXPECT_EQ(command.text.ends_with(folder), c.namesTheFolder) << command.text;
    EXPECT_EQ(command.text.find(" --recursive") != std::string::npos, c.namesTheFolder);
    EXPECT_EQ(command.inexactRows, c.inexact) << command.text;
  }
}

TEST_F(BatchCommandTest, OrientationSetByHandIsReportedAndValuesAreQuoted) {
  job.files.AddFiles({tree.File("a.png"), tree.File("sub/b.png")});
  // An orientation set by hand for row 1 has no form in the command, so that row is reported.
  job.files.SetSelectedOrientation({1}, kOrientationRotate180);
  job.settings.Set("prefix", "it's");
  const BatchCommand command = BuildBatchCommand(job.settings, job.files);
  EXPECT_EQ(command.inexactRows, std::vector<int>{1});
  // Inside single quotes, an apostrophe is written as a closing quote, an escaped quote and a
  // reopening quote. The options come before the files, and the files are named one by one.
  EXPECT_EQ(command.text, "scalvo-batch --set 'prefix=it'\\''s' --set 'savefolder=/out' " +
                              ShellQuoted(tree.File("a.png")) + " " +
                              ShellQuoted(tree.File("sub/b.png")));
}

}  // namespace
}  // namespace scalvo
