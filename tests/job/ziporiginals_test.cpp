/*
 * Tests ZipOriginals, which packs the files listed in a BatchJob's file list into a zip archive.
 * The fixture builds three files under one folder tree and a fourth in an unrelated folder, lists
 * them by a folder search and then by a direct file choice, and reads the result back with the
 * unzip command-line tool rather than with the project's own code. The tests cover entry names,
 * deflate strength, adding to an existing archive, skipped missing files, and an archive that is
 * not a zip. Each test gets fresh temporary folders.
 */
#include "job/ziporiginals.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "job/batchjob.h"
#include "support/fakehost.h"
#include "support/testsupport.h"

namespace scalvo {
namespace {

namespace fs = std::filesystem;
using test::ShellQuote;

class ZipOriginalsTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so root, elsewhere, dir and host already exist when
  // job takes host and archive asks dir for a path.
  ZipOriginalsTest() : job(host), archive(dir.File("backup.zip")) {
    // Each file's content is its own name, so an entry can be matched to its source by its bytes.
    for (const char* name : {"a.jpg", "sub/b.png", "sub/deeper/c.tif"}) Put(name, name);
    fs::create_directories(elsewhere.Path() / "x");
    test::WriteFile(elsewhere.File("x/d.bmp"), "outside the root");
  }

  void Put(const std::string& name, const std::string& content) {
    fs::create_directories((root.Path() / name).parent_path());
    // Repetitive bytes, so deflate visibly shrinks them.
    std::string bytes;
    // Two hundred copies of one line, such as "a.jpg\n".
    for (int i = 0; i < 200; ++i) bytes += content + "\n";
    test::WriteFile(root.File(name), bytes);
  }

  // The folder search's rows, then one file chosen from elsewhere.
  void ListTree() {
    job.files.AddFolderTree(root.Path().string(), true);
    job.files.AddFiles({elsewhere.File("x/d.bmp")});
  }

  // The name a file outside the root is stored under: its path without the root.
  std::string EntryFromOutside() const { return elsewhere.File("x/d.bmp").substr(1); }

  // "unzip -l": the entry names, one a line.
  std::string Entries() const {
    std::string out;
    // -Z1 prints only the entry names, in archive order; the exit status is ignored, so a missing
    // archive gives an empty string.
    test::RunCommand("unzip -Z1 " + ShellQuote(archive), &out);
    return out;
  }
  std::string Entry(const std::string& name) const {
    std::string out;
    // -p writes the entry's bytes to standard output, which RunCommand captures.
    EXPECT_EQ(test::RunCommand("unzip -p " + ShellQuote(archive) + " " + ShellQuote(name), &out),
              0);
    return out;
  }

  // Each TempDir deletes its folder and contents when the fixture is destroyed.
  test::TempDir root, elsewhere, dir;
  test::FakeHost host;
  BatchJob job;
  std::string archive;
};

// tm_mon counts from zero, so 11 prints as 12, and tm_year counts from 1900, so only the year's
// last two digits appear.
TEST(ZipOriginals, ProposedNameIsMonthDayYearHourMinute) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 3;
  t.tm_hour = 14;
  t.tm_min = 5;
  EXPECT_EQ(ProposedZipName(t), "photo_backup_1203261405");
}

TEST_F(ZipOriginalsTest, FolderSearchIsStoredRelativeToTheFirstRowsRootAndDeflated) {
  ListTree();
  int added = 0;
  std::string error;
  ASSERT_TRUE(ZipOriginals(job.files, archive, &added, &error)) << error;
  // Three files from the folder tree and one from elsewhere.
  EXPECT_EQ(added, 4);
  const std::string outside = EntryFromOutside();
  // Entries appear in row order, with the outside file stored under its absolute path minus the
  // leading slash.
  EXPECT_EQ(Entries(), "a.jpg\nsub/b.png\nsub/deeper/c.tif\n" + outside + "\n");
  EXPECT_EQ(Entry("sub/deeper/c.tif"), test::ReadFile(root.File("sub/deeper/c.tif")));
  EXPECT_EQ(Entry(outside), "outside the root");
  std::string listing;
  ASSERT_EQ(test::RunCommand("unzip -v " + ShellQuote(archive), &listing), 0);
  EXPECT_NE(listing.find("Defl:X"), std::string::npos) << listing;  // the strongest level
  std::string test;
  // -t tests every entry's checksum; -q keeps the output short, so exit status 0 means every entry
  // is intact.
  EXPECT_EQ(test::RunCommand("unzip -tq " + ShellQuote(archive), &test), 0) << test;
  // Only the archive: libzip's temporary is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST_F(ZipOriginalsTest, ExistingArchiveIsAddedToAndSameNamesReplaced) {
  ListTree();
  ASSERT_TRUE(ZipOriginals(job.files, archive, nullptr, nullptr));
  Put("a.jpg", "changed");
  Put("sub/new.jpg", "new");
  fs::remove(root.File("sub/b.png"));  // missing now: skipped, its old entry stays
  // The new search adds to the rows already listed. It finds a.jpg, sub/deeper/c.tif and
  // sub/new.jpg, while sub/b.png in the first rows no longer exists.
  job.files.AddFolderTree(root.Path().string(), true);
  int added = 0;
  std::string error;
  ASSERT_TRUE(ZipOriginals(job.files, archive, &added, &error)) << error;
  EXPECT_EQ(added, 4 - 1 + 3);  // the first rows again, then the new search
  EXPECT_EQ(Entries(),
            "a.jpg\nsub/b.png\nsub/deeper/c.tif\n" + EntryFromOutside() + "\nsub/new.jpg\n");
  // The second run's "changed" content has replaced the first a.jpg entry.
  EXPECT_EQ(Entry("a.jpg"), test::ReadFile(root.File("a.jpg")));
}

TEST_F(ZipOriginalsTest, NothingIsWrittenWhenNoListedFileExists) {
  std::string error;
  int added = -1;
  // With no rows, the call still succeeds and resets added from -1 to 0.
  EXPECT_TRUE(ZipOriginals(job.files, archive, &added, &error));  // empty list
  EXPECT_EQ(added, 0);
  ListTree();
  // A row's full path is its folder column joined straight onto its name column.
  for (const FileRow& row : job.files.Rows()) fs::remove(row.Col_FilePath + row.Col_Filename);
  EXPECT_TRUE(ZipOriginals(job.files, archive, &added, &error));
  EXPECT_EQ(added, 0);
  EXPECT_FALSE(fs::exists(archive));
  // Not even an existing archive is touched.
  test::WriteFile(archive, "PK\x05\x06" + std::string(18, '\0'));
  // The unchanged modification time shows the archive was not reopened for writing.
  const auto stamp = fs::last_write_time(archive);
  EXPECT_TRUE(ZipOriginals(job.files, archive, &added, &error));
  EXPECT_EQ(fs::last_write_time(archive), stamp);
}

TEST_F(ZipOriginalsTest, ArchiveThatIsNotAZipFailsAndStaysAsItWas) {
  ListTree();
  test::WriteFile(archive, "a picture, not an archive");
  std::string error;
  EXPECT_FALSE(ZipOriginals(job.files, archive, nullptr, &error));
  // The error text names the archive that could not be opened.
  EXPECT_NE(error.find(archive), std::string::npos) << error;
  EXPECT_EQ(test::ReadFile(archive), "a picture, not an archive");
  // No temporary file is left beside the untouched archive.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace scalvo
