// Runs started, watched and stopped from the window.
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <iostream>

#include <QDockWidget>

#include "engine/image/imbitmap.h"
#include "engine/io/imageio.h"
#include "gui/busyindicator.h"
#include "support/fakecodec.h"
#include "windowfixture.h"

namespace scalvo::test {
namespace {

namespace fs = std::filesystem;

// Real pictures of three formats.
const char* const kPictures[] = {"jpeg/pillow/hopper.jpg", "png/pngsuite/basn2c08.png",
                                 "bmp/bmpsuite/g/pal8.bmp"};

class RunTest : public WindowTest {
 public:
  RunTest() { Job().settings.Set("savefolder", out.Path().string()); }

  // Loads n small pictures of the tests' own format, which always loads and saves.
  void LoadFakePictures(int n) {
    QStringList files;
    for (int i = 0; i < n; ++i) {
      files << QString("%1/p%2%3").arg(in.Path().c_str()).arg(i).arg(FakeCodec::kExtension);
      FakeCodec::WriteFile(files.back().toStdString(), 4, 3, 0x3366CC);
    }
    LoadFiles(files);
  }
  // Loads n rows, cycling through the corpus pictures.
  void LoadPictures(int n) {
    QStringList files;
    for (int i = 0; i < n; ++i) files << Corpus(kPictures[i % std::size(kPictures)]);
    LoadFiles(files);
  }
  // Calls what once, at the first log line the run writes.
  void AtFirstRunLine(std::function<void()> what) {
    auto* log = Find<QListWidget>("statustext");
    const int before = log->count();
    auto once = std::make_shared<bool>(false);
    QObject::connect(log->model(), &QAbstractItemModel::rowsInserted, window.get(),
                     [this, log, before, once, what] {
                       if (*once || log->count() == before || !Job().Running()) return;
                       *once = true;
                       what();
                     });
  }
  // Files visited by the last run: each logs either its "Loading" line or its load error.
  int VisitedFiles() const {
    int visited = 0;
    for (const QString& line : LogLines())
      visited += line.startsWith("Loading ") || line == "Error Loading Image";
    return visited;
  }
  int SavedFiles() const {
    return static_cast<int>(std::distance(fs::directory_iterator(out.Path()), {}));
  }

  TempDir in;
  TempDir out;
  FakeCodec codec;
};

TEST_F(RunTest, BlankSaveFolderAsksForOneAndStartsNothing) {
  LoadPictures(1);
  Job().settings.Set("savefolder", "   ");
  Click("startbutton");
  EXPECT_EQ(dialogs->messages,
            QStringList{"Please Select a Folder to Save the Processed Images in"});
  EXPECT_EQ(window->focusWidget(), Find<QPushButton>("Button1"));
  EXPECT_EQ(LogLines(), QStringList{"1 Images Added"});
  EXPECT_TRUE(Enabled("startbutton"));
}

TEST_F(RunTest, RunProcessesEveryRowAndLocksTheListMeanwhile) {
  LoadPictures(3);
  struct During {
    bool start, clear, stop, busy, deleteEntry;
    QStringList order;
    int rowsAfterLoad = 0;
    bool startAfterLoad = true;
  } during;
  AtFirstRunLine([&] {
    during.start = Enabled("startbutton");
    during.clear = Enabled("clearbutton");
    during.stop = Enabled("stopbutton");
    during.busy = Find<BusyIndicator>("pleasewait")->Active();
    Grid()->selectAll();
    emit Grid()->customContextMenuRequested(QPoint(5, 5));
    auto* menu = window->findChild<QMenu*>("ccenterpop");
    during.deleteEntry = menu->findChild<QAction*>("Delete2")->isEnabled();
    menu->hide();
    // Rows dragged now stay where the run expects them; files added now wait.
    std::unique_ptr<QMimeData> rows(Grid()->model()->mimeData({Grid()->model()->index(0, 0)}));
    QDropEvent drop(QPoint(5, 60), Qt::MoveAction, rows.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Grid()->viewport(), &drop);
    during.order = ListedNames();
    LoadFiles({Corpus(kPictures[0])});
    during.rowsAfterLoad = Job().files.Count();
    during.startAfterLoad = Enabled("startbutton");  // no second run
  });
  const QStringList before = ListedNames();
  Click("startbutton");

  EXPECT_FALSE(during.start);
  EXPECT_FALSE(during.clear);
  EXPECT_TRUE(during.stop);
  EXPECT_TRUE(during.busy);
  EXPECT_FALSE(during.deleteEntry);
  EXPECT_EQ(during.order, before);
  EXPECT_EQ(during.rowsAfterLoad, 4);
  EXPECT_FALSE(during.startAfterLoad);

  // The run visits the three rows it started with; the count is the list's now.
  EXPECT_EQ(VisitedFiles(), 3);
  ASSERT_FALSE(dialogs->messages.isEmpty());
  EXPECT_TRUE(dialogs->messages.back().startsWith("Completed Processing 4 images"))
      << dialogs->messages.back().toStdString();
  // JPEG, PNG and BMP all load and save.
  for (const QString& line : LogLines())
    EXPECT_FALSE(line.startsWith("Error ")) << line.toStdString();
  EXPECT_EQ(SavedFiles(), 3);
  for (const auto& entry : fs::directory_iterator(out.Path()))
    EXPECT_TRUE(LogLines().contains("Loading " + QString::fromStdString(entry.path().filename())));

  EXPECT_EQ(Find<QProgressBar>("progressbar")->text(), "100%");
  EXPECT_TRUE(Enabled("startbutton"));
  EXPECT_TRUE(Enabled("clearbutton"));
  EXPECT_FALSE(Enabled("stopbutton"));
  EXPECT_FALSE(Find<BusyIndicator>("pleasewait")->Active());
}

TEST_F(RunTest, SavesEveryPictureAndShowsWhatItDid) {
  LoadFakePictures(3);
  Job().settings.SetChecked("showprocessedimageafterprocessing", true);
  Click("startbutton");
  EXPECT_EQ(dialogs->messages, QStringList{"Completed Processing 3 images"});
  EXPECT_EQ(SavedFiles(), 3);
  EXPECT_EQ(LogLines().mid(0, 2), (QStringList{"Saving p2.pcx", "Loading p2.pcx"}));
  EXPECT_EQ(Find<QDockWidget>("beforepanel")->windowTitle(), "Before - (4 x 3)");
  EXPECT_EQ(Find<QDockWidget>("afterpanel")->windowTitle(), "After - (4 x 3)");
  EXPECT_EQ(Find<QProgressBar>("progressbar")->text(), "100%");
}

TEST_F(RunTest, StopEndsTheRunAfterTheFileInProgress) {
  LoadFakePictures(6);
  int rowAtStop = -1;
  AtFirstRunLine([&] {
    // Pressed from the event loop the run keeps turning, as a user's click would be.
    QTimer::singleShot(0, window.get(), [&] {
      rowAtStop = Find<QProgressBar>("progressbar")->value();
      Click("stopbutton");
    });
  });
  Click("startbutton");
  // The first file's "Loading" line lets the click through; the files in hand then (one
  // per processor at most, loaded before the click) are still saved, no other starts.
  EXPECT_GE(rowAtStop, 0);
  EXPECT_GE(VisitedFiles(), 1);
  EXPECT_LT(VisitedFiles(), 6);
  EXPECT_EQ(SavedFiles(), VisitedFiles());
  ASSERT_EQ(dialogs->messages.size(), 2);
  EXPECT_EQ(dialogs->messages[0], "Process Stopped");
  EXPECT_TRUE(dialogs->messages[1].startsWith("Completed Processing 6 images"));
  EXPECT_TRUE(Enabled("startbutton"));
  EXPECT_FALSE(Enabled("stopbutton"));
}

// 50 rows of a camera-size photo resized to a screen box: the event loop keeps turning
// while the files are processed (timers fire, the log shows each line), and Stop pressed
// at file 10 ends the run once the files in hand are done. Prints the longest the event
// loop waited (a 5 ms timer's largest gap).
TEST_F(RunTest, LongRunOfLargePhotosStaysResponsive) {
  TImBitmap photo(4000, 3000, im24RGB);
  for (int y = 0; y < photo.Height(); ++y) {
    std::uint8_t* row = photo.ScanLine(y);
    for (int x = 0; x < photo.Width() * 3; ++x) row[x] = std::uint8_t((x * 7 + y * 13) ^ (x * y));
  }
  TImageIO writer(&photo);
  const std::string file = in.File("large.jpg");
  writer.SaveToFile(file);
  ASSERT_FALSE(writer.Aborting);
  LoadFiles(QStringList(50, QString::fromStdString(file)));
  Job().settings.Set("ResizingMethod", "Downsize By Pixels");
  Job().settings.Set("resizewidth", "1600");
  Job().settings.Set("resizeheight", "1200");
  Job().settings.SetChecked("filenamechangeruse", true);

  QElapsedTimer clock;
  int ticks = 0;
  qint64 longestGap = 0, lastTick = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++ticks;
    longestGap = std::max(longestGap, clock.elapsed() - lastTick);
    lastTick = clock.elapsed();
  });
  int linesSeenWhileRunning = 0;
  auto* log = Find<QListWidget>("statustext");
  QObject::connect(log->model(), &QAbstractItemModel::rowsInserted, window.get(), [&] {
    if (!Job().Running()) return;
    ++linesSeenWhileRunning;
    if (log->item(0)->text() == "Loading large.jpg" && linesSeenWhileRunning == 10)
      QTimer::singleShot(0, window.get(), [&] { Click("stopbutton"); });
  });
  clock.start();
  timer.start(5);
  Click("startbutton");
  timer.stop();

  // The tenth file finished, and with it the few already loaded; nothing after them started.
  EXPECT_GE(SavedFiles(), 10);
  EXPECT_LT(SavedFiles(), 20);
  EXPECT_EQ(VisitedFiles(), SavedFiles());
  EXPECT_GE(ticks, 10);  // timers fired between files
  EXPECT_EQ(dialogs->messages.front(), "Process Stopped");
  std::cout << SavedFiles() << " files of 12 MP in " << clock.elapsed()
            << " ms; longest wait of the event loop " << longestGap << " ms\n";
}

// Start processes the files off the event loop: a timer keeps firing during the run, and
// the log, the panes and the files end as a run of one file at a time on the window's
// thread leaves them.
TEST_F(RunTest, FilesOffTheEventLoopEndAsOneAtATime) {
  QStringList files;
  for (const char* picture : kPictures) files << Corpus(picture);
  for (int i = 0; i < 3; ++i) {
    files << QString("%1/p%2%3").arg(in.Path().c_str()).arg(i).arg(FakeCodec::kExtension);
    FakeCodec::WriteFile(files.back().toStdString(), 4 + i, 3, 0x3366CC);
  }
  test::WriteFile(in.File("damaged.png"), "not a picture");
  files.insert(2, QString::fromStdString(in.File("damaged.png")));
  LoadFiles(files);
  Job().settings.SetChecked("showprocessedimageafterprocessing", true);
  Job().settings.Set("imageformat", "PNG");

  struct Seen {
    QStringList log;
    QString before, after;
    std::map<std::string, std::string> outputs;
  };
  auto seen = [&] {
    return Seen{LogLines(), Find<QDockWidget>("beforepanel")->windowTitle(),
                Find<QDockWidget>("afterpanel")->windowTitle(), FileDigestsBelow(out.Path())};
  };
  auto clear = [&] {
    for (const auto& entry : fs::directory_iterator(out.Path())) fs::remove(entry.path());
    Job().log.Clear();
  };
  // One file at a time, the run on the window's thread. A run takes up what the run
  // before it left in the file parameters, so the compared runs both follow a run of
  // the same list.
  const int jobs = Job().runner.jobs;
  Job().runner.jobs = 0;
  Job().StartRun();
  clear();
  Job().StartRun();
  const Seen one = seen();
  clear();
  Job().runner.jobs = std::max(jobs, 2);

  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ticks += Job().Running(); });
  timer.start(1);
  Click("startbutton");
  timer.stop();
  const Seen many = seen();

  EXPECT_GT(ticks, 0);
  EXPECT_EQ(many.log, one.log);
  EXPECT_EQ(many.before, one.before);
  EXPECT_EQ(many.after, one.after);
  EXPECT_EQ(many.outputs, one.outputs);
  EXPECT_EQ(one.outputs.size(), 6u);
}

TEST_F(RunTest, ExitDuringARunStopsItThenCloses) {
  LoadFakePictures(6);
  dialogs->answers = {true};
  AtFirstRunLine([&] { QTimer::singleShot(0, window.get(), [&] { Click("exitbutton"); }); });
  Click("startbutton");
  EXPECT_EQ(dialogs->questions, QStringList{"Do You Want to Exit?"});
  EXPECT_GE(VisitedFiles(), 1);
  EXPECT_LT(VisitedFiles(), 6);
  EXPECT_TRUE(dialogs->messages.contains("Process Stopped"));
  EXPECT_FALSE(Job().Running());
  EXPECT_FALSE(window->isVisible());
}

}  // namespace
}  // namespace scalvo::test
