// "Copy as Command": the command on the clipboard, run by a shell, writes what Start writes.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <filesystem>

#include "windowfixture.h"

namespace scalvo::test {
namespace {

namespace fs = std::filesystem;

class CopyCommandTest : public WindowTest {
 public:
  // Pictures in folders whose names a shell would otherwise split or expand.
  CopyCommandTest() {
    Copy("png/pngsuite/basn2c08.png", "it's $HOME/a b.png");
    Copy("bmp/bmpsuite/g/rgb24.bmp", "it's $HOME/sub/`b`.bmp");
    Copy("jpeg/pillow/hopper.jpg", "it's $HOME/sub/deeper/c;d.jpg");
    Copy("png/pngsuite/basn0g08.png", "loose/e\nf.png");
  }
  void Copy(const std::string& corpus, const std::string& relative) {
    const fs::path target = in.Path() / relative;
    fs::create_directories(target.parent_path());
    fs::copy_file(CorpusFile(corpus), target);
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
  }
  QString In(const std::string& relative) const {
    return QString::fromStdString((in.Path() / relative).string());
  }

  // Copies the command, runs it into the save folder, then presses Start with the save
  // folder emptied: both must write the same files.
  void ExpectCommandWritesWhatStartWrites() {
    QGuiApplication::clipboard()->clear();
    window->findChild<QAction*>("CopyasCommand")->trigger();
    const std::string command = QGuiApplication::clipboard()->text().toStdString();
    ASSERT_TRUE(command.starts_with("scalvo-batch ")) << command;
    EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join("\n").toStdString();

    const std::string program = "scalvo-batch";
    std::string log;
    ASSERT_EQ(RunCommand(ShellQuote(SCALVO_BATCH) + command.substr(program.size()) + " 2>&1", &log),
              0)
        << command << "\n"
        << log;
    const auto fromCommand = FileDigestsBelow(out.Path());
    ASSERT_FALSE(fromCommand.empty()) << log;
    fs::remove_all(out.Path());

    Click("startbutton");
    EXPECT_EQ(FileDigestsBelow(out.Path()), fromCommand) << command;
  }

  TempDir in;
  TempDir out;
};

TEST_F(CopyCommandTest, CommandForLoadedFilesRepeatsTheStartButton) {
  LoadFiles({In("it's $HOME/sub/`b`.bmp"), In("loose/e\nf.png"), In("it's $HOME/a b.png")});
  BatchJob& job = Job();
  job.settings.Set("savefolder", (out.Path() / "sp ace").string());
  job.settings.Set("imageformat", "PNG");
  job.settings.Set("filenamechangeruse", "true");
  job.settings.Set("prefix", "it's $(x) ");
  job.settings.Set("startnumber", "7");
  job.settings.Set("ResizingMethod", "By Percentage");
  job.settings.Set("percentage", "50");
  ExpectCommandWritesWhatStartWrites();
}

TEST_F(CopyCommandTest, CommandForASearchedTreeKeepsItsFolderStructure) {
  // Output folders follow where each file was found: the command names the searched
  // folder, not its files.
  LoadFiles({In("loose/e\nf.png")});
  dialogs->folder = In("it's $HOME");
  dialogs->answers = {true};
  Click("loadfolderbutton");
  ASSERT_EQ(Job().files.Count(), 4);
  Job().settings.Set("savefolder", out.Path().string());
  Job().settings.Set("retainfolderstructure", "true");
  Job().settings.Set("imageformat", "BMP");
  ExpectCommandWritesWhatStartWrites();
  EXPECT_TRUE(FileDigestsBelow(out.Path()).contains("sub/deeper/c;d.bmp"));
}

}  // namespace
}  // namespace scalvo::test
