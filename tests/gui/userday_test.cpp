// A user's day with the window: a list, a change preview, a crop drawn on the picture, a
// run, a profile, a restart with every option kept, the same run from scalvo-batch with
// that profile, and the originals zipped.
#include <QDockWidget>
#include <filesystem>
#include <map>

#include "gui/filelistmodel.h"
#include "gui/imageview.h"
#include "job/savefolderlist.h"
#include "windowfixture.h"

namespace scalvo::test {
namespace {

namespace fs = std::filesystem;

const char* const kPictures[] = {"jpeg/pillow/sugarshack_bad_mpo_header.jpg",  // 640 x 480
                                 "jpeg/pillow/jpeg_ff00_header.jpg"};          // 300 x 225

std::map<std::string, std::string> AllOptions(const JobSettings& settings) {
  std::map<std::string, std::string> values;
  for (const TOptionInfo& option : JobSettings::Options())
    values[option.Name] = settings.Text(option.Name);
  return values;
}

TEST_F(WindowTest, UsersDayKeepsEveryOptionAndMatchesTheBatchRun) {
  TempDir work;
  const fs::path out = work.Path() / "out";
  const fs::path batchOut = work.Path() / "batch";
  LoadFiles({Corpus(kPictures[0]), Corpus(kPictures[1])});

  // A change preview of the first row shows the size the options give.
  JobSettings& settings = Job().settings;
  settings.SetChecked("enablechangepreview", true);
  settings.Set("ResizingMethod", "1/2x");
  emit Grid()->doubleClicked(Grid()->model()->index(0, FileListModel::Col_Filename));
  EXPECT_EQ(Find<QDockWidget>("afterpanel")->windowTitle(), "After - (320 x 240)");

  // The middle of the picture, drawn on the before pane, becomes a crop in its pixels.
  auto* before = Find<TImageView>("beforepreview");
  const QRect d = before->DisplayRect();
  QTest::mousePress(before, Qt::LeftButton, {},
                    d.topLeft() + QPoint(d.width() / 4, d.height() / 4));
  QTest::mouseMove(before, d.topLeft() + QPoint(3 * d.width() / 4, 3 * d.height() / 4));
  QTest::mouseRelease(before, Qt::LeftButton, {},
                      d.topLeft() + QPoint(3 * d.width() / 4, 3 * d.height() / 4));
  window->findChild<QAction*>("SetCropDimension1")->trigger();
  EXPECT_EQ(settings.Text("ResizingMethod"), "By Cropping");
  EXPECT_NEAR(settings.Number("CropX"), 160, 4);
  EXPECT_NEAR(settings.Number("CropY"), 120, 4);
  EXPECT_NEAR(settings.Number("resizewidth"), 320, 6);
  EXPECT_NEAR(settings.Number("resizeheight"), 240, 6);

  // More of the options a user touches, then the run.
  settings.Set("imageformat", "PNG");
  settings.Set("prefix", "day_");
  settings.Set("filenamechangeruse", "true");
  settings.SetChecked("sepia", true);
  settings.Set("savefolder", out.string());
  Click("startbutton");
  ASSERT_EQ(Job().LastRun().saved, 2);

  dialogs->files = {QString::fromStdString((work.Path() / "day").string())};
  Click("saveprofilebutton");
  EXPECT_EQ(dialogs->lastTitle, "Save Settings Profile");
  EXPECT_EQ(dialogs->lastProposedName, "settings.diz");
  EXPECT_EQ(dialogs->messages.back(), "Profile Saved to day.diz");
  const fs::path profile = work.Path() / "day.diz";
  ASSERT_TRUE(fs::exists(profile));

  // Closing and opening the window again brings back every option and the folders.
  const auto options = AllOptions(settings);
  const auto folders = Job().savefolders.Items();
  window.reset();
  {
    auto script = std::make_unique<ScriptedDialogs>();
    dialogs = script.get();
    window = std::make_unique<Tkvomain>(std::move(script));
  }
  EXPECT_EQ(AllOptions(Job().settings), options);
  EXPECT_EQ(Job().savefolders.Items(), folders);
  // The profile brings them back after a change, too.
  Job().settings.ResetToDefaults();
  dialogs->files = {QString::fromStdString(profile.string())};
  Click("loadprofilebutton");
  EXPECT_EQ(dialogs->lastTitle, "Load Settings Profile");
  EXPECT_EQ(dialogs->messages, QStringList{"Profile Loaded from day.diz"});
  EXPECT_EQ(AllOptions(Job().settings), options);

  // scalvo-batch with the profile writes the same bytes.
  std::string log;
  const std::string command =
      ShellQuote(SCALVO_BATCH) + " --profile " + ShellQuote(profile.string()) + " --set " +
      ShellQuote("savefolder=" + batchOut.string()) + " " + ShellQuote(CorpusFile(kPictures[0])) +
      " " + ShellQuote(CorpusFile(kPictures[1])) + " 2>&1";
  ASSERT_EQ(RunCommand(command, &log), 0) << log;
  const auto windowFiles = FileDigestsBelow(out);
  EXPECT_EQ(windowFiles.size(), 2u);
  // Named with the prefix, written as PNG.
  for (const auto& [name, digest] : windowFiles)
    EXPECT_TRUE(name.starts_with("day_") && name.ends_with(".png")) << name;
  EXPECT_EQ(FileDigestsBelow(batchOut), windowFiles);

  // The originals into a zip archive, listed by unzip.
  auto script = std::make_unique<ScriptedDialogs>();
  dialogs = script.get();
  window = std::make_unique<Tkvomain>(std::move(script));
  LoadFiles({Corpus(kPictures[0]), Corpus(kPictures[1])});
  dialogs->files = {QString::fromStdString((work.Path() / "backup").string())};
  Click("zipbutton");
  EXPECT_EQ(dialogs->lastTitle, "Zip Originals In");
  EXPECT_TRUE(dialogs->lastProposedName.startsWith("photo_backup_"));
  EXPECT_EQ(dialogs->lastProposedName.size(), 23) << dialogs->lastProposedName.toStdString();
  EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join("|").toStdString();
  std::string listing;
  ASSERT_EQ(RunCommand("unzip -l " + ShellQuote((work.Path() / "backup.zip").string()), &listing),
            0);
  EXPECT_NE(listing.find("sugarshack_bad_mpo_header.jpg"), std::string::npos) << listing;
  EXPECT_NE(listing.find("jpeg_ff00_header.jpg"), std::string::npos) << listing;
  EXPECT_NE(listing.find("2 files"), std::string::npos) << listing;
}

TEST_F(WindowTest, DamagedStoreGivesTheDefaultsAndSaysSo) {
  Job().settings.Set("prefix", "kept_");
  window.reset();  // saves the store
  const fs::path store = config.Path() / "Drumwell" / "norvalescalvo.xml";
  const std::string saved = ReadFile(store.string());
  ASSERT_NE(saved.find("kept_"), std::string::npos);
  WriteFile(store.string(), saved.substr(0, saved.size() / 2));  // cut short

  auto script = std::make_unique<ScriptedDialogs>();
  dialogs = script.get();
  window = std::make_unique<Tkvomain>(std::move(script));
  EXPECT_EQ(Job().settings.Text("prefix"), "");
  ASSERT_FALSE(LogLines().isEmpty());
  EXPECT_TRUE(LogLines().front().startsWith("Settings not restored, defaults used: "))
      << LogLines().front().toStdString();
  EXPECT_TRUE(dialogs->messages.isEmpty());
}

}  // namespace
}  // namespace scalvo::test
