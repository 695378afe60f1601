// Settings profiles through scalvo-batch: written with --write-profile, read with --profile.
#include <gtest/gtest.h>

#include "support/testsupport.h"

namespace scalvo {
namespace {

using test::RunCommand;
using test::ShellQuote;

// Runs scalvo-batch with stderr merged into output and returns the exit status.
int Batch(const std::string& args, std::string* output = nullptr) {
  return RunCommand(std::string(SCALVO_BATCH) + " " + args + " 2>&1", output);
}

TEST(ScalvoBatchProfile, ProfileRunWritesTheSameFilesAsTheSameSetOptions) {
  test::TempDir dir;
  const std::string source = ShellQuote(test::CorpusFile("jpeg/pillow/hopper.jpg"));
  // These settings cover resizing, format, depth, sharpening, naming, caption, colour and dpi.
  // Several values contain spaces, so the profile round trip must carry quoted values intact.
  const std::string options =
      " --set ResizingMethod='By Percentage' --set percentage=75 --set imageformat=PNG"
      " --set colordepth='8 Bits' --set sharpenmore=true --set filenamechangeruse=true"
      " --set prefix='web ' --set addprefixandsuffixonly=true --set textcaption=Hi"
      " --set textalignment='Bottom Right' --set fontcolor=#FF00FF --set dpi=72";
  std::string log;
  // The reference run gives the same options straight on the command line.
  ASSERT_EQ(
      Batch("--set savefolder=" + ShellQuote(dir.File("direct")) + options + " " + source, &log), 0)
      << log;

  // A name without extension gets ".diz"; no files: no run, no output folder.
  ASSERT_EQ(Batch("--write-profile " + ShellQuote(dir.File("web")) + options +
                      " --set savefolder=" + ShellQuote(dir.File("unused")),
                  &log),
            0)
      << log;
  // Writing a profile prints nothing, even with stderr merged in.
  EXPECT_EQ(log, "");
  EXPECT_TRUE(std::filesystem::exists(dir.File("web.diz")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("unused")));

  // A --set after the profile changes single options of it (here the folder).
  ASSERT_EQ(Batch("--profile " + ShellQuote(dir.File("web.diz")) +
                      " --set savefolder=" + ShellQuote(dir.File("profiled")) + " " + source,
                  &log),
            0)
      << log;
  // Exactly one file is expected. The profile run must produce the same names with the same
  // digests.
  const auto direct = test::FileDigestsBelow(dir.File("direct"));
  EXPECT_EQ(direct.size(), 1u);
  EXPECT_EQ(test::FileDigestsBelow(dir.File("profiled")), direct);
}

// Profile a holds jpgquality 40 and prefix p. The second run sets prefix q before loading a and
// then writes b. b must keep 40 but carry q, so --set wins even when it comes before --profile.
TEST(ScalvoBatchProfile, SetOverridesTheProfileWhereverItStands) {
  test::TempDir dir;
  const std::string a = ShellQuote(dir.File("a.diz")), b = ShellQuote(dir.File("b.diz"));
  ASSERT_EQ(Batch("--write-profile " + a + " --set jpgquality=40 --set prefix=p"), 0);
  ASSERT_EQ(Batch("--set prefix=q --profile " + a + " --write-profile " + b), 0);
  const std::string xml = test::ReadFile(dir.File("b.diz"));
  EXPECT_NE(xml.find("<jpgquality.Value>40</jpgquality.Value>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<prefix.Value>q</prefix.Value>"), std::string::npos) << xml;
}

TEST(ScalvoBatchProfile, UnreadableProfileIsBadUsageWithAClearMessage) {
  test::TempDir dir;
  // junk.diz holds GIF header bytes. other.diz is well-formed XML with a root the reader refuses,
  // and the message quotes that root.
  test::WriteFile(dir.File("junk.diz"), "GIF89a");
  test::WriteFile(dir.File("other.diz"), "<?xml version=\"1.0\"?><settings/>");
  const std::string folder = ShellQuote(dir.Path().string());
  // clang-format off
  const std::pair<std::string, std::string> cases[] = {
      {"--profile " + ShellQuote(dir.File("missing.diz")) + " " + folder, "missing.diz: no such file"},
      {"--profile " + ShellQuote(dir.File("junk.diz")) + " " + folder, "junk.diz: not a settings file"},
      {"--profile " + ShellQuote(dir.File("other.diz")) + " " + folder, "<settings>"},
      {"--profile " + folder + " " + folder, "not a regular file"},
      {"--write-profile " + ShellQuote(dir.File("no/such/p.diz")), "cannot write"},
      {"--profile", "--profile needs FILE"},
  };
  // clang-format on
  for (const auto& [args, says] : cases) {
    std::string out;
    EXPECT_EQ(Batch(args, &out), 2) << args;
    EXPECT_NE(out.find(says), std::string::npos) << args << "\n" << out;
    // Each failure is reported on exactly one line, with exit status 2.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  }
}

// The plain help, the roff man page with its escaped dashes, and the bash completion script must
// each mention both profile options.
TEST(ScalvoBatchProfile, HelpManPageAndCompletionListTheProfileOptions) {
  // clang-format off
  const std::vector<std::vector<std::string>> cases = {
      {"--help", "--profile FILE", "--write-profile FILE"},
      {"--print-man", "\\fB\\-\\-profile\\fR \\fIFILE", "\\fB\\-\\-write\\-profile\\fR \\fIFILE"},
      {"--print-bash-completion", "--profile --set ", "|--profile|--write-profile)"},
  };
  // clang-format on
  for (const auto& c : cases) {
    std::string out;
    ASSERT_EQ(Batch(c[0], &out), 0);
    // The entries after the first are substrings searched for in that command's output.
    for (std::size_t i = 1; i < c.size(); ++i)
      EXPECT_NE(out.find(c[i]), std::string::npos) << c[0] << ": " << c[i];
  }
}

}  // namespace
}  // namespace scalvo
