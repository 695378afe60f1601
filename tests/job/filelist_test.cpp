/*
 * Tests the job's file list against a temporary folder that holds pictures with mixed-case
 * extensions, a text file, a hidden file and a hidden folder. It covers folder searches, dropped
 * items, chosen files, and deleting and clearing rows. Each test checks the rows it gets back and
 * what the fake host recorded: log lines, questions, button states and the count. The fixture
 * builds the folder tree, then the tests read the rows back in list order through Names.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "job/batchjob.h"
#include "support/fakehost.h"
#include "support/testsupport.h"

namespace scalvo {
namespace {

namespace fs = std::filesystem;

class FileListTest : public ::testing::Test {
 protected:
  // The job keeps the host it is given, and host is declared before job, so it is constructed
  // first; swapping the two fields would hand the job an unconstructed host.
  FileListTest() : job(host) {
    // Pictures in every letter case, a text file, hidden files and a hidden folder.
    for (const char* name : {"a.jpg", "b.JPEG", "c.Png", "d.txt", "e.tif", ".hidden.jpg",
                             "sub/f.bmp", "sub/deeper/g.jpe", ".git/h.jpg"}) {
      // Nested names such as "sub/deeper/g.jpe" need their folders made first; for top-level names
      // the parent is the temporary folder itself.
      fs::create_directories((dir.Path() / name).parent_path());
      test::WriteFile(dir.File(name), "x");
    }
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const FileRow& row : job.files.Rows()) names.push_back(row.Col_Filename);
    return names;
  }

  test::TempDir dir;
  test::FakeHost host;
  BatchJob job;
};

TEST_F(FileListTest, FolderSearchFollowsMasksAndTheSubfolderChoice) {
  // Without subfolders only the four top-level pictures match: d.txt fails the masks and
  // ".hidden.jpg" is skipped.
  job.files.AddFolderTree(dir.Path().string() + "/", false);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.jpg", "b.JPEG", "c.Png", "e.tif"}));
  EXPECT_EQ(host.log, (std::vector<std::string>{"4 Images Added", "Searching for Images..."}));
  const std::string root = dir.Path().string() + "/";
  for (const FileRow& row : job.files.Rows()) {
    // A file found directly in the searched folder has the same path and actual path, each ending
    // in a slash.
    EXPECT_EQ(row.Col_FilePath, root);
    EXPECT_EQ(row.Col_ActualPath, root);
    EXPECT_EQ(row.Col_Orientation, "As Is");
  }
  EXPECT_EQ(host.count, 4);
  EXPECT_TRUE(host.buttons[TButton::Start]);

  // No trailing slash this time, and subfolders are included. This adds a, b, c, e, f.bmp and
  // g.jpe again (6 rows); nothing under ".git" is added, and the earlier four rows are not treated
  // as duplicates.
  job.files.AddFolderTree(dir.Path().string(), true);
  EXPECT_EQ(job.files.Count(), 4 + 6);
  const auto& rows = job.files.Rows();
  const auto deep = std::find_if(rows.begin(), rows.end(),
                                 [](const FileRow& r) { return r.Col_Filename == "g.jpe"; });
  ASSERT_NE(deep, rows.end());
  EXPECT_EQ(deep->Col_FilePath, root + "sub/deeper/");
  // The actual path stays the searched root, with the slash appended, while the file path is the
  // file's own folder.
  EXPECT_EQ(deep->Col_ActualPath, root);
}

TEST_F(FileListTest, DroppedFoldersUseTheLastChoiceAndDroppedFilesAreNotMasked) {
  job.files.AddFolderTree(dir.File("sub"), false);  // the choice now: no subfolders
  // The dropped folder is searched without subfolders, as the last call chose. d.txt is added
  // although it fails the masks, and missing.jpg adds nothing. The dropped file is listed before
  // the folder's pictures, giving 1 + 4 = 5 added.
  job.files.DropItems({dir.Path().string(), dir.File("d.txt"), dir.File("missing.jpg")});
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"f.bmp", "d.txt", "a.jpg", "b.JPEG", "c.Png", "e.tif"}));
  EXPECT_EQ(host.log.front(), "5 Images Added");
  EXPECT_EQ(job.files.Row(1).Col_ActualPath, dir.Path().string() + "/");
}

TEST_F(FileListTest, ChosenFilesMayRepeatAndDeletingOrClearingAsksFirst) {
  job.files.AddFiles({dir.File("a.jpg"), dir.File("a.jpg"), dir.File("sub/f.bmp")});
  EXPECT_EQ(job.files.Count(), 3);
  EXPECT_EQ(job.files.Row(2).Col_ActualPath, dir.Path().string() + "/sub/");
  EXPECT_EQ(host.log.front(), "3 Images Added");

  // Answers are used in order: the first delete is declined, the second accepted.
  host.answers = {false, true};
  job.files.DeleteSelected({0, 2});
  EXPECT_EQ(job.files.Count(), 3);
  // Selection order does not matter; rows 0 and 2 go, leaving the second a.jpg.
  job.files.DeleteSelected({2, 0});
  EXPECT_EQ(Names(), std::vector<std::string>{"a.jpg"});
  EXPECT_EQ(host.questions.back(), "Do You Want to Delete these 2 images from this list");

  host.answers = {true};
  // Clearing also empties the log and disables Start.
  job.files.ClearList();
  EXPECT_EQ(job.files.Count(), 0);
  EXPECT_TRUE(host.log.empty());
  EXPECT_FALSE(host.buttons[TButton::Start]);
  EXPECT_EQ(host.questions.back(), "Do You Want to Clear this list?");
}

TEST_F(FileListTest, DeletingEveryRowLeavesStartEnabledAndARunCountsZero) {
  job.settings.Set("savefolder", dir.File("out"));
  job.files.AddFiles({dir.File("a.jpg")});
  host.answers = {true};
  job.files.DeleteSelected({0});
  // Unlike ClearList, deleting every row leaves Start enabled.
  EXPECT_TRUE(host.buttons[TButton::Start]);
  job.StartRun();
  EXPECT_EQ(host.messages.back(), "Completed Processing 0 images");
}

}  // namespace
}  // namespace scalvo
