// Writing over an existing file: the save test hook, and what the replacement keeps of the
// file it replaces.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/testsupport.h"

namespace scalvo {
namespace {

namespace fs = std::filesystem;
using test::RunCommand;
using test::ShellQuote;

// Fixture with a temporary tree holding three corpus pictures in different formats, all written
// over in place by Run.
class ReplaceTargetTest : public ::testing::Test {
 protected:
  ReplaceTargetTest() {
    for (const auto& [corpus, name] : {std::pair{"png/pngsuite/basn2c08.png", "a.png"},
                                       std::pair{"jpeg/pillow/hopper.jpg", "b.jpg"},
                                       std::pair{"bmp/bmpsuite/g/rgb24.bmp", "c.bmp"}}) {
      fs::copy_file(test::CorpusFile(corpus), tree.Path() / name);
      // Adding owner_write lets the run replace the copies, whatever mode the corpus files carry.
      fs::permissions(tree.Path() / name, fs::perms::owner_write, fs::perm_options::add);
    }
  }

  // Writes every file over itself, with env before the command; returns the exit status.
  int Run(const std::string& env, std::string* log) {
    // The tree path is quoted for the shell, and stderr is merged so that log holds hook and error
    // messages alike.
    return RunCommand(env + " " + std::string(SCALVO_BATCH) +
                          " --set savefolder='[Source Folder]/' " +
                          ShellQuote(tree.Path().string()) + " 2>&1",
                      log);
  }

  // Digests are keyed by name, so comparing two snapshots catches changed bytes and also any extra
  // file left beside the pictures.
  std::map<std::string, std::string> Files() const { return test::FileDigestsBelow(tree.Path()); }

  test::TempDir tree;
};

TEST_F(ReplaceTargetTest, SaveFailureHookFailsTheChosenSavesAndLosesNothing) {
  const auto before = Files();
  std::string log;
  // With 100 in the first field every save fails, as the loop checks for all three names; exit
  // status 1 marks failed files, not bad usage.
  EXPECT_EQ(Run("SCALVO_TEST_FAIL_SAVE=100:7", &log), 1) << log;
  for (const char* name : {"a.png", "b.jpg", "c.bmp"}) {
    EXPECT_NE(log.find(std::string("Test hook: the save of ") + name + " fails at byte"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(std::string("Error Saving ") + name), std::string::npos) << log;
  }
  EXPECT_EQ(Files(), before);  // nothing replaced, no temporary file beside them
}

TEST_F(ReplaceTargetTest, SaveFailureHookDoesNothingUnlessSetToPercentAndSeed) {
  // An empty value, a zero, a non-numeric word and a value above 100 must each leave the hook off:
  // the run succeeds and never mentions it.
  for (const char* env : {"", "SCALVO_TEST_FAIL_SAVE=0:7", "SCALVO_TEST_FAIL_SAVE=all",
                          "SCALVO_TEST_FAIL_SAVE=101:7"}) {
    SCOPED_TRACE(env);
    std::string log;
    EXPECT_EQ(Run(env, &log), 0) << log;
    EXPECT_EQ(log.find("Test hook"), std::string::npos) << log;
  }
}

TEST_F(ReplaceTargetTest, ReplacementKeepsThePermissionsOfTheFileItReplaces) {
  const fs::path target = tree.Path() / "a.png";
  // The mode is narrowed to exactly 0600 before the run, and the final stat expects these same
  // bits on the replacement.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  const auto before = Files();
  std::string log;
  ASSERT_EQ(Run("", &log), 0) << log;
  EXPECT_NE(Files().at("a.png"), before.at("a.png"));  // it was replaced
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // Masking with 0777 drops the file-type bits of st_mode and compares the permission bits only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace scalvo
