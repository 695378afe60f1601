/*
 * Checks the save-folder list. It always begins with an empty entry and "[Source Folder]/", and it
 * remembers each folder once, keeping its case. It holds six remembered folders at most.
 */
#include "job/savefolderlist.h"

#include <gtest/gtest.h>

namespace scalvo {
namespace {

using Items = std::vector<std::string>;

TEST(SaveFolderList, StartsWithTheTwoFixedEntries) {
  EXPECT_EQ(SaveFolderList().Items(), (Items{"", "[Source Folder]/"}));
}

TEST(SaveFolderList, RemembersEachFolderOnceKeepingItsCase) {
  SaveFolderList list;
  list.Remember("/out");
  list.Remember("/Out");
  list.Remember("/out");
  EXPECT_EQ(list.Items(), (Items{"", "[Source Folder]/", "/out", "/Out"}));
}

// Seven folders exceed the six kept, so /f1, the oldest, drops; an entry already listed, including
// a fixed one, drops nothing.
TEST(SaveFolderList, SeventhFolderDropsTheOldestAndClearKeepsTheFixedEntries) {
  SaveFolderList list;
  for (int i = 1; i <= 7; ++i) list.Remember("/f" + std::to_string(i));
  EXPECT_EQ(list.Items(),
            (Items{"", "[Source Folder]/", "/f2", "/f3", "/f4", "/f5", "/f6", "/f7"}));
  list.Remember("[Source Folder]/");  // already listed: nothing drops
  EXPECT_EQ(list.Items().size(), 8u);
  list.Clear();
  EXPECT_EQ(list.Items(), (Items{"", "[Source Folder]/"}));
}

}  // namespace
}  // namespace scalvo
