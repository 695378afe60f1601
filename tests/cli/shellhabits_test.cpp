// scalvo-batch as scripts and job runners drive it: names in any letter case, hints for
// typos, dry runs, lists of names from a pipe, shards, quiet runs with a log.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/testsupport.h"

namespace scalvo {
namespace {

namespace fs = std::filesystem;
using test::FileDigestsBelow;
using test::RunCommand;
using test::ShellQuote;

// Runs scalvo-batch with the arguments (already quoted); both streams into output.
int Batch(const std::string& args, std::string* output = nullptr) {
  // stderr is merged so that hints and error lines can be searched along with normal output.
  return RunCommand(std::string(SCALVO_BATCH) + " " + args + " 2>&1", output);
}

// The search resumes after each whole match, so overlapping matches count once: "aa" in "aaa"
// gives 1.
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

// A folder of real pictures; two share a name in different subfolders.
class ShellHabitsTest : public ::testing::Test {
 protected:
  // In name order the inputs are a.png, b.bmp, sub/a.png and sub/a.png.jpg; the row numbers in
  // later tests follow this order.
  ShellHabitsTest() {
    Copy("png/pngsuite/basn2c08.png", "a.png");
    Copy("bmp/bmpsuite/g/rgb24.bmp", "b.bmp");
    Copy("jpeg/pillow/hopper.jpg", "sub/a.png.jpg");
    Copy("png/pngsuite/basn0g08.png", "sub/a.png");
  }

  void Copy(const std::string& corpus, const std::string& relative) {
    const fs::path target = in.Path() / relative;
    fs::create_directories(target.parent_path());
    fs::copy_file(test::CorpusFile(corpus), target);
    // The copy is made writable like every other fixture file, whatever the corpus file's mode.
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
  }
  // Returns the path of out, or of a subfolder of it, already quoted for splicing into a command
  // line.
  std::string Out(const std::string& sub = "") const {
    return ShellQuote((out.Path() / sub).string());
  }
  std::string In() const { return ShellQuote(in.Path().string()); }

  test::TempDir in;
  test::TempDir out;
};

TEST_F(ShellHabitsTest, SettingNamesAndListedValuesMatchInAnyLetterCase) {
  struct Case {
    std::string settings;
    std::string writes;  // a file the dry run says it writes
  };
  // Each name or value in unusual letter case must still select its option. IMAGEFORMAT=png turns
  // b.bmp into b.png, and 'jpeg 2000' gives .jp2. Renaming with prefix x_ and two digits names the
  // second input of the non-recursive run x_02.bmp.
  const Case cases[] = {
      {"--set IMAGEFORMAT=png", "/b.png"},
      {"--set ImageFormat='jpeg 2000'", "/b.jp2"},
      {"--set filenameChangerUse=TRUE --set PREFIX=x_ --set numberofdigits=2", "/x_02.bmp"},
  };
  for (const Case& c : cases) {
    std::string log;
    // --dry-run means the check relies on the printed plan alone, with no file written.
    EXPECT_EQ(Batch("--dry-run " + c.settings + " --set SaveFolder=" + Out() + " " + In(), &log), 0)
        << c.settings << "\n"
        << log;
    // The expected text is the full savefolder path followed by the planned name.
    EXPECT_NE(log.find(out.Path().string() + c.writes), std::string::npos) << c.settings << "\n"
                                                                           << log;
  }
}

TEST_F(ShellHabitsTest, UnknownNamesAndValuesNameTheNearestValidOnes) {
  struct Case {
    std::string args;
    std::string hint;  // empty: nothing is near enough to suggest
  };
  // Hints cover a misspelt option name, a format alias, a filter name missing its number, a prefix
  // shared by two options (both are named) and a flag with a doubled letter. qqqqqqqq is near
  // nothing, so it gets no hint.
  const Case cases[] = {
      {"--set resizingmthod=2x", "did you mean \"ResizingMethod\"?"},
      {"--set imageformat=jpg", "did you mean \"JPEG\"?"},
      {"--set SamplingMethod=lanczos", "did you mean \"Lanczos3\"?"},
      {"--set resize=1", "did you mean \"resizewidth\" or \"resizeheight\"?"},
      {"--dry-runn", "did you mean \"--dry-run\"?"},
      {"--set qqqqqqqq=1", ""},
  };
  for (const Case& c : cases) {
    std::string log;
    EXPECT_EQ(Batch(c.args + " --set savefolder=" + Out() + " " + In(), &log), 2) << c.args;
    if (c.hint.empty())
      EXPECT_EQ(log.find("did you mean"), std::string::npos) << log;
    else
      EXPECT_NE(log.find(c.hint), std::string::npos) << c.args << "\n" << log;
    // The message stays a single line even with a hint added.
    EXPECT_EQ(Occurrences(log, "\n"), 1u) << log;
  }
}

TEST_F(ShellHabitsTest, DryRunWritesNothingAndFlagsInputsThatWriteTheSameFile) {
  std::string log;
  // The collision alone makes the dry run exit with 1, even though nothing is written.
  EXPECT_EQ(Batch("--dry-run --recursive --set savefolder=" + Out("new") + " " + In(), &log), 1);
  // The dry run must not even create the savefolder "new".
  EXPECT_FALSE(fs::exists(out.Path() / "new"));
  // All four inputs are still present after the dry run.
  EXPECT_EQ(FileDigestsBelow(in.Path()).size(), 4u);
  // Rows in name order: a.png, b.bmp, sub/a.png, sub/a.png.jpg; the two a.png clash.
  const std::string target = (out.Path() / "new" / "a.png").string();
  // Only the later row carries the flag, and it names the earlier row it collides with; two spaces
  // separate the target from the flag.
  EXPECT_NE(log.find("row 3: " + (in.Path() / "sub/a.png").string() + " -> " + target +
                     "  COLLISION: row 1"),
            std::string::npos)
      << log;
  // Exactly one flag: row 1 is not marked a second time.
  EXPECT_EQ(Occurrences(log, "COLLISION"), 1u) << log;
}

TEST_F(ShellHabitsTest, DryRunNamesTheFilesTheRunThenWrites) {
  // Recursive, numbered from 7 with three digits and saved as PNG, so the output names differ from
  // the inputs and the plan has to predict them.
  const std::string args = "--recursive --set savefolder=" + Out() +
                           " --set filenamechangeruse=true --set startnumber=7 "
                           "--set imageformat=PNG --set NumberOfDigits=3 " +
                           In();
  std::string plan;
  ASSERT_EQ(Batch("--dry-run " + args, &plan), 0) << plan;
  // The dry run leaves the output folder empty.
  EXPECT_TRUE(FileDigestsBelow(out.Path()).empty());
  std::string log;
  ASSERT_EQ(Batch(args, &log), 0) << log;
  const auto written = FileDigestsBelow(out.Path());
  ASSERT_EQ(written.size(), 4u);
  // Each written path must end a plan line (" -> path" then a newline), so a planned name that is
  // merely a prefix of the real one would not match.
  for (const auto& [name, bytes] : written)
    EXPECT_NE(plan.find(" -> " + (out.Path() / name).string() + "\n"), std::string::npos)
        << name << "\n"
        << plan;
}

TEST_F(ShellHabitsTest, FilesFromTakesNamesWithSpacesAndNewlines) {
  // A space, a newline, a quote and a dollar sign in the names check that list entries reach the
  // program literally, with no shell expansion.
  Copy("png/pngsuite/basn2c08.png", "with space.png");
  Copy("bmp/bmpsuite/g/rgb24.bmp", "new\nline.bmp");
  Copy("png/pngsuite/basn2c08.png", "it's $HOME.png");
  const std::string spaced = in.File("with space.png"), newline = in.File("new\nline.bmp"),
                    quoted = in.File("it's $HOME.png");
  struct Case {
    std::string list;
    std::string options;
    std::set<std::string> written;
  };
  // A newline-separated list cannot carry the name containing a newline, so only the -0 case, with
  // NUL separators, includes it.
  const Case cases[] = {
      {spaced + "\n" + quoted + "\n", "", {"with space.png", "it's $HOME.png"}},
      {spaced + '\0' + newline + '\0' + quoted + '\0',
       "-0",
       {"with space.png", "new\nline.bmp", "it's $HOME.png"}},
  };
  for (const Case& c : cases) {
    for (const bool fromStdin : {false, true}) {
      SCOPED_TRACE(c.options + (fromStdin ? " from standard input" : " from a file"));
      test::TempDir target;
      const std::string list = target.File("list");
      test::WriteFile(list, c.list);
      // Each list is read once from a named file and once as "-" from standard input.
      const std::string source =
          fromStdin ? "--files-from - < " + ShellQuote(list) : "--files-from " + ShellQuote(list);
      std::string log;
      ASSERT_EQ(
          Batch(c.options + " --set savefolder=" + ShellQuote(target.File("out")) + " " + source,
                &log),
          0)
          << log;
      std::set<std::string> written;
      // The digest keys are names relative to the folder, so the set holds bare file names.
      for (const auto& [name, bytes] : FileDigestsBelow(target.File("out"))) written.insert(name);
      EXPECT_EQ(written, c.written) << log;
    }
  }
}

TEST_F(ShellHabitsTest, ShardsRunOneAfterAnotherWriteExactlyTheFilesOfOneRun) {
  // Nine rows of mixed formats, a grey JPEG and a PNG with a background colour among
  // them (readers carry both to later files), and one broken file that fails in its
  // shard only.
  Copy("png/pngsuite/basn0g08.png", "c.png");
  Copy("jpeg/pillow/hopper_gray.jpg", "d.jpg");
  Copy("bmp/bmpsuite/g/rgb24.bmp", "sub/e.bmp");
  Copy("jpeg/pillow/hopper.jpg", "sub/f.jpg");
  // broken.png has a picture extension but no picture inside; with it the whole run has nine rows
  // and writes eight files.
  test::WriteFile(in.File("broken.png"), "not a picture");
  // There are two output settings: PNG at half size, and JPEG at full quality with a dpi value.
  const std::string settingsCases[] = {
      "--set imageformat=PNG --set 'ResizingMethod=By Percentage' --set percentage=50",
      "--set imageformat=JPEG --set jpgquality=100 --set dpi=72",
  };
  for (const std::string& settings : settingsCases) {
    SCOPED_TRACE(settings);
    test::TempDir whole, shards;
    const std::string args =
        " --recursive --set filenamechangeruse=true --set prefix=img_ " + settings + " " + In();
    std::string log;
    // The whole run comes first: it exits with 1 for the broken file, and its eight outputs are
    // the reference.
    ASSERT_EQ(Batch("--set savefolder=" + ShellQuote(whole.Path().string()) + args, &log), 1)
        << log;
    const auto wholeFiles = FileDigestsBelow(whole.Path());
    ASSERT_EQ(wholeFiles.size(), 8u) << log;

    int failedShards = 0;
    // All three shards write into one shared folder, one after another, so the union of their
    // files can be compared with the whole run.
    for (const std::string shard : {"1/3", "2/3", "3/3"}) {
      std::string shardLog;
      const int status = Batch(
          "--shard " + shard + " --set savefolder=" + ShellQuote(shards.Path().string()) + args,
          &shardLog);
      // Each shard reports only its own rows: 1, 4, 7 / 2, 5, 8 / 3, 6, 9.
      EXPECT_NE(shardLog.find("Shard " + shard + ": 3 of 9 images"), std::string::npos) << shardLog;
      EXPECT_NE(shardLog.find("Completed Processing 3 images"), std::string::npos) << shardLog;
      // The shard holding the broken file is recognised by its load error, and only that shard may
      // exit with 1.
      const bool failed = shardLog.find("Error Loading Image") != std::string::npos;
      EXPECT_EQ(status, failed ? 1 : 0) << shard << "\n" << shardLog;
      failedShards += failed;
    }
    EXPECT_EQ(failedShards, 1);
    // Identical digests show that sharding changes neither the img_ numbered names nor any output
    // bytes.
    EXPECT_EQ(FileDigestsBelow(shards.Path()), wholeFiles);
  }
}

TEST_F(ShellHabitsTest, QuietPrintsNothingAndTheLogCollectsEveryRun) {
  const std::string log = out.File("run.log");
  const std::string args =
      "--quiet --log " + ShellQuote(log) + " --set savefolder=" + Out("pictures") + " " + In();
  // Both runs write to the same log, so the counts of 2 below show that the second run appends
  // rather than replaces. Each run processes a.png and b.bmp only, since it is not recursive.
  for (int run = 1; run <= 2; ++run) {
    std::string printed;
    EXPECT_EQ(Batch(args, &printed), 0);
    EXPECT_EQ(printed, "");
  }
  const std::string text = test::ReadFile(log);
  EXPECT_EQ(Occurrences(text, "Completed Processing 2 images"), 2u) << text;
  EXPECT_EQ(Occurrences(text, "Loading b.bmp"), 2u) << text;

  std::string printed;
  // A log in a folder that does not exist is a usage error (exit 2), and the message names the
  // path.
  EXPECT_EQ(Batch("--log /no/such/folder/run.log --set savefolder=" + Out() + " " + In(), &printed),
            2);
  EXPECT_NE(printed.find("/no/such/folder/run.log"), std::string::npos);
}

TEST(ScalvoBatchVersion, PrintsTheProjectVersion) {
  std::string printed;
  EXPECT_EQ(Batch("--version", &printed), 0);
  // SCALVO_VERSION is joined to the literal at compile time, and the output must be exactly this
  // one line.
  EXPECT_EQ(printed, "scalvo-batch " SCALVO_VERSION "\n");
}

}  // namespace
}  // namespace scalvo
