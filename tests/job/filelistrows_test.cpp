// Moving rows of the file list, as dragging in the grid does.
#include <gtest/gtest.h>

#include "job/batchjob.h"
#include "support/fakehost.h"

namespace scalvo {
namespace {

struct MoveCase {
  std::vector<int> rows;
  int target;
  std::string order;  // file names after the move
  int firstIndex;     // where the block starts
  friend void PrintTo(const MoveCase& c, std::ostream* out) {
    *out << testing::PrintToString(c.rows) << " to " << c.target;
  }
};

class FileListMoveRows : public testing::TestWithParam<MoveCase> {};

TEST_P(FileListMoveRows, MovesTheBlockInListOrder) {
  test::FakeHost host;
  BatchJob job(host);
  job.settings.SetChecked("useexiforientation", false);
  FileList& files = job.files;
  files.AddFiles({"/p/a", "/p/b", "/p/c", "/p/d", "/p/e"});
  const MoveCase& c = GetParam();
  EXPECT_EQ(files.MoveRows(c.rows, c.target), c.firstIndex);
  std::string order;
  for (const FileRow& row : files.Rows()) order += row.Col_Filename;
  EXPECT_EQ(order, c.order);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileListMoveRows,
    testing::Values(MoveCase{{0}, 3, "bcade", 2},           // down: lands before old row 3
                    MoveCase{{4}, 0, "eabcd", 0},           // up to the top
                    MoveCase{{0}, 5, "bcdea", 4},           // to the end
                    MoveCase{{3, 1}, 0, "bdace", 0},        // selection order does not matter
                    MoveCase{{1, 3}, 5, "acebd", 3},        // scattered rows close up
                    MoveCase{{1, 2}, 2, "abcde", 1},        // onto itself: nothing changes
                    MoveCase{{9, -1, 2, 2}, 0, "cabde", 0}  // bad and repeated indexes ignored
                    ));

}  // namespace
}  // namespace scalvo
