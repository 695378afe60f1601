/*
 * Saves a job's settings and folder list to an XML store, loads them into a second job and checks
 * that they round-trip in key order, with non-text values written in hexadecimal. Loading applies
 * each present key on its own and skips refused values. A damaged, foreign, oversized or
 * unreadable store fails and leaves the session exactly as it was. Saving goes through a rename,
 * so a failed save keeps the old file and leaves no other entry. The last test covers where the
 * user store lives and how profile names get their extension.
 */
#include "job/settingsstore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "job/batchjob.h"
#include "support/fakehost.h"
#include "support/testsupport.h"

namespace scalvo {
namespace {

namespace fs = std::filesystem;
using Items = std::vector<std::string>;

// Every option's text, to compare whole sessions.
std::vector<std::string> Texts(const JobSettings& settings) {
  // Follows the order of Options(), so equal vectors mean every option has the same text.
  std::vector<std::string> texts;
  for (const TOptionInfo& o : JobSettings::Options()) texts.push_back(settings.Text(o.Name));
  return texts;
}

// A value of the option that is not its default and that Set accepts.
std::string OtherValue(const TOptionInfo& o) {
  // Returns a value Set accepts that differs from the default. A choice takes the second-to-last
  // entry unless that is the default, then the first. A number takes Minimum + 1, or Minimum + 2
  // when that is the default.
  switch (o.Kind) {
    case TOptionKind::Choice:
      return o.Values[o.Values.size() - 2] != o.Default ? o.Values[o.Values.size() - 2]
                                                        : o.Values[0];
    case TOptionKind::Check:
      return o.Default == "true" ? "false" : "true";
    case TOptionKind::Colour:
      return "#12AB34";
    case TOptionKind::Spin:
    case TOptionKind::TrackBar:
      return std::to_string(o.Minimum + 1 == LenientInt(o.Default) ? o.Minimum + 2 : o.Minimum + 1);
    case TOptionKind::WholeNumber:
      return "$1F";
    default:
      return " <" + o.Name + "> & \"more\" ";  // blanks and markup survive
  }
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  SettingsStoreTest() : job(host), other(host) {}

  // Every persisted option away from its default, and three remembered folders.
  void SetEverything() {
    // Persisted keys look like "savefolder.ItemIndex"; the part before the first dot names the
    // option, and several keys can name the same one.
    for (const std::string& key : PersistedKeys()) {
      const TOptionInfo* o = JobSettings::Find(key.substr(0, key.find('.')));
      ASSERT_NE(o, nullptr) << key;
      ASSERT_TRUE(job.settings.Set(o->Name, OtherValue(*o))) << key;
    }
    // The list becomes "", "[Source Folder]/", one, two, Three, so choosing /out/two is saved as
    // ItemIndex 3.
    for (const char* folder : {"/out/one", "/out/two", "/out/Three"})
      job.savefolders.Remember(folder);
    job.settings.Set("savefolder", "/out/two");
  }

  test::TempDir dir;
  test::FakeHost host;
  // other starts at defaults and receives the loaded store, so it can be compared with job.
  BatchJob job, other;
};

TEST_F(SettingsStoreTest, EveryPersistedKeyRoundTripsInOrderInWellFormedXml) {
  SetEverything();
  const fs::path file = dir.Path() / "settings.diz";
  std::string error;
  ASSERT_TRUE(SaveSettingsFile(file, job, &error)) << error;
  ASSERT_TRUE(LoadSettingsFile(file, other, &error)) << error;
  EXPECT_EQ(Texts(other.settings), Texts(job.settings));
  EXPECT_NE(Texts(other.settings), Texts(JobSettings()));
  EXPECT_EQ(other.savefolders.Items(),
            (Items{"", "[Source Folder]/", "/out/one", "/out/two", "/out/Three"}));

  const std::string xml = test::ReadFile(file.string());
  EXPECT_TRUE(
      xml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                      "<!-- Norvale Scalvo 5 Settings -->\n"
                      "<NorvaleScalvo5>\n  <iscalvo5>\n"))
      << xml;
  // Each key must be found after the previous key's position, which proves every key is present
  // and in order.
  std::size_t at = 0;
  for (const std::string& key : PersistedKeys()) {
    const std::size_t next = xml.find("<" + key + ">", at);
    ASSERT_NE(next, std::string::npos) << key << " missing or out of order";
    at = next;
  }
  // Non-text values in hexadecimal; a colour's display value is the same colour.
  for (const char* element : {"<backgroundcolor.Color>$0034AB12</backgroundcolor.Color>",
                              "<savefolder.ItemIndex>$00000003</savefolder.ItemIndex>",
                              "<sharpen.State>$00000001</sharpen.State>",
                              "<useexiforientation.Checked>$00000000</useexiforientation.Checked>",
                              "<fontname.ItemIndex>$FFFFFFFF</fontname.ItemIndex>"})
    EXPECT_NE(xml.find(element), std::string::npos) << element;
  // Parsing the store with Python's XML parser checks that it is well-formed independently of the
  // store's own reader.
  std::string out;
  EXPECT_EQ(test::RunCommand("/usr/bin/python3 -c 'import sys, xml.dom.minidom as m; "
                             "d = m.parse(sys.argv[1]); print(d.documentElement.tagName)' " +
                                 test::ShellQuote(file.string()),
                             &out),
            0);
  EXPECT_EQ(out, "NorvaleScalvo5\n");
  // Nothing but the store itself is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

// "a\x01" and "b" are separate literals so the hex escape cannot absorb the b. The two control
// characters are dropped, while the tab, CR and LF are kept, and xmllint must accept the file.
TEST_F(SettingsStoreTest, LineBreaksAndTabsSurviveAndControlCharactersAreLeftOut) {
  job.settings.Set("textcaption",
                   "a\x01"
                   "b\x1f\tc\r\nd\re");
  const fs::path file = dir.Path() / "settings.diz";
  ASSERT_TRUE(SaveSettingsFile(file, job, nullptr));
  std::string out;
  EXPECT_EQ(test::RunCommand("xmllint --noout " + test::ShellQuote(file.string()) + " 2>&1", &out),
            0)
      << out;
  ASSERT_TRUE(LoadSettingsFile(file, other, nullptr));
  EXPECT_EQ(other.settings.Text("textcaption"), "ab\tc\r\nd\re");
}

// Loading succeeds although several values are refused: each key is applied alone, and a refused
// one leaves the option as it was. $00000063 is index 99, beyond the dpi list, so 72 stays.
// ResizingMethod's 13 is read as decimal. The display colour $00FF0000 reverses to #0000FF. The
// folder list read is "", "[Source Folder]/", /a, /b once the repeated fixed entry is dropped, so
// index 3 is /b. The unknown key is ignored.
TEST_F(SettingsStoreTest, PresentKeysSetTheirOptionsAndRefusedValuesAreSkipped) {
  job.settings.Set("prefix", "kept");
  job.settings.Set("dpi", "72");
  std::string error;
  ASSERT_TRUE(LoadSettingsXml(R"(<?xml version="1.0" ?>
<NorvaleScalvo5><iscalvo5>
  <jpgquality.Value>101</jpgquality.Value>
  <dpi.ItemIndex>$00000063</dpi.ItemIndex>
  <percentage.ItemIndex>$00000002</percentage.ItemIndex>
  <ResizingMethod.ItemIndex>13</ResizingMethod.ItemIndex>
  <sharpen.State>$00000001</sharpen.State>
  <blur.State>$00000002</blur.State>
  <exifheader.State>yes</exifheader.State>
  <fontcolor.Color>$00FF0000</fontcolor.Color>
  <backgroundcolor.Value>#010203</backgroundcolor.Value>
  <backgroundcolor.Color>$00FFFFFF</backgroundcolor.Color>
  <framecolor.Value>red</framecolor.Value>
  <savefolder.ItemIndex>$00000003</savefolder.ItemIndex>
  <savefolder.Items><Item>/a</Item><Item>[Source Folder]/</Item><Item>/b</Item></savefolder.Items>
  <unknown.Value>x</unknown.Value>
</iscalvo5></NorvaleScalvo5>)",
                              job, &error))
      << error;
  // clang-format off
  const std::pair<const char*, const char*> expected[] = {
      {"jpgquality", "75"},              // past its maximum: skipped
      {"dpi", "72"},                     // index past the list: kept
      {"percentage", "125"},
      {"ResizingMethod", ""},            // the empty last entry, by decimal index
      {"sharpen", "true"},
      {"blur", "false"},                 // neither 0 nor 1
      {"exifheader", "true"},
      {"fontcolor", "#0000FF"},          // no text: the display colour stands in
      {"backgroundcolor", "#010203"},    // the text wins over the display colour
      {"framecolor", "#000000"},
      {"savefolder", "/b"},              // no text: the index into the list read
      {"prefix", "kept"},                // missing
  };
  // clang-format on
  for (const auto& [name, value] : expected) EXPECT_EQ(job.settings.Text(name), value) << name;
  EXPECT_EQ(job.savefolders.Items(), (Items{"", "[Source Folder]/", "/a", "/b"}));
}

// Every case must fail without changing any option or the folder list. The PNG signature is given
// its length so its embedded NULs are kept, and 2 << 20 spaces make 2 MiB before the real content.
// The file cases, a truncated store, a missing file and a folder, must name their path in the
// error.
TEST_F(SettingsStoreTest, DamagedOrForeignFilesFailAndLeaveTheSessionAsItWas) {
  SetEverything();
  const fs::path good = dir.Path() / "good.diz";
  ASSERT_TRUE(SaveSettingsFile(good, job, nullptr));
  const std::string bytes = test::ReadFile(good.string());
  const std::vector<std::string> before = Texts(job.settings);
  const Items folders = job.savefolders.Items();
  // clang-format off
  const std::pair<std::string, std::string> cases[] = {
      {"", "not a settings file"},
      {"just some text", "not a settings file"},
      {bytes.substr(0, bytes.size() / 2), "not a settings file"},
      {std::string("\x89PNG\r\n\x1a\n\0\0\0", 11), "not a settings file"},
      {"<?xml version=\"1.0\" ?><settings><iscalvo5/></settings>", "<settings>"},
      {"<NorvaleScalvo5><other><prefix.Value>x</prefix.Value></other></NorvaleScalvo5>", "iscalvo5"},
      {std::string(2 << 20, ' ') + bytes, "larger than"},
  };
  // clang-format on
  for (const auto& [xml, says] : cases) {
    std::string error;
    EXPECT_FALSE(LoadSettingsXml(xml, job, &error)) << says;
    EXPECT_NE(error.find(says), std::string::npos) << error;
    EXPECT_EQ(Texts(job.settings), before) << says;
    EXPECT_EQ(job.savefolders.Items(), folders) << says;
  }
  const fs::path truncated = dir.Path() / "truncated.diz";
  test::WriteFile(truncated.string(), bytes.substr(0, bytes.size() - 20));
  for (const fs::path& file : {truncated, dir.Path() / "missing.diz", dir.Path()}) {
    std::string error;
    EXPECT_FALSE(LoadSettingsFile(file, job, &error)) << file;
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    EXPECT_EQ(Texts(job.settings), before) << file;
  }
}

// 20000 items are read, but only the newest up to the limit are kept, ending with the last one
// read.
TEST_F(SettingsStoreTest, HugeFolderListKeepsTheNewestWithinTheLimit) {
  std::string xml = "<NorvaleScalvo5><iscalvo5><savefolder.Items>";
  for (int i = 0; i < 20000; ++i) xml += "<Item>/f" + std::to_string(i) + "</Item>";
  xml += "</savefolder.Items></iscalvo5></NorvaleScalvo5>";
  ASSERT_TRUE(LoadSettingsXml(xml, job, nullptr));
  ASSERT_EQ(job.savefolders.Items().size(), 2u + SaveFolderList::kMaxRemembered);
  EXPECT_EQ(job.savefolders.Items().back(), "/f19999");
}

// The first failure has no parent folder; the second finds a non-empty folder where the renamed
// file would go. The two entries left are the good store and that folder, so no temporary remains.
TEST_F(SettingsStoreTest, FailedSaveKeepsTheOldFileAndLeavesNoTemporary) {
  const fs::path file = dir.Path() / "settings.diz";
  ASSERT_TRUE(SaveSettingsFile(file, job, nullptr));
  const std::string old = test::ReadFile(file.string());
  std::string error;
  EXPECT_FALSE(SaveSettingsFile(dir.Path() / "no" / "such.diz", job, &error));
  EXPECT_NE(error.find("such.diz"), std::string::npos) << error;
  // A folder in the way of the rename.
  fs::create_directories(dir.Path() / "taken.diz" / "x");
  EXPECT_FALSE(SaveSettingsFile(dir.Path() / "taken.diz", job, &error));
  EXPECT_EQ(test::ReadFile(file.string()), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

// An absolute XDG_CONFIG_HOME is used; a relative one or none falls back to HOME/.config. The
// variable is restored only if it was set before, since it is already unset otherwise.
TEST(SettingsStorePaths, UserStoreFollowsXdgConfigHomeAndProfilesGetTheirExtension) {
  const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
  const std::string keepXdg = savedXdg ? savedXdg : "";
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(UserStorePath(), fs::path("/cfg/Drumwell/norvalescalvo.xml"));
  setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(UserStorePath(), fs::path(home) / ".config/Drumwell/norvalescalvo.xml");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(UserStorePath(), fs::path(home) / ".config/Drumwell/norvalescalvo.xml");
  if (savedXdg) setenv("XDG_CONFIG_HOME", keepXdg.c_str(), 1);

  // clang-format off
  const std::pair<const char*, const char*> names[] = {
      {"settings", "settings.diz"},
      {"/p/mine", "/p/mine.diz"},
      {"/p/mine.diz", "/p/mine.diz"},
      {"/p/mine.xml", "/p/mine.xml"},
      {"/p.d/mine", "/p.d/mine.diz"},
  };
  // clang-format on
  for (const auto& [typed, written] : names)
    EXPECT_EQ(WithDefaultExtension(typed, "diz"), fs::path(written)) << typed;
}

}  // namespace
}  // namespace scalvo
