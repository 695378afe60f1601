// The before and after panes, the preview of a row, the crop selection, and the tool bar's
// help and about buttons.
#include <QApplication>
#include <QDesktopServices>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <filesystem>

#include "engine/image/imbitmap.h"
#include "gui/aboutbox.h"
#include "gui/busyindicator.h"
#include "gui/filelistmodel.h"
#include "gui/helpfile.h"
#include "gui/imageview.h"
#include "gui/windowstyle.h"
#include "windowfixture.h"

namespace scalvo::test {
namespace {

namespace fs = std::filesystem;

const char* const kWide = "jpeg/pillow/sugarshack_bad_mpo_header.jpg";  // 640 x 480
const char* const kSmall = "png/pngsuite/basn2c08.png";                 // 32 x 32

TEST(ImageViewTest, FitShrinksInProportionAndNeverEnlarges) {
  struct Case {
    QSize picture, pane, expected;
  };
  // clang-format off
  const Case cases[] = {
    {{200, 100}, {400, 300}, {200, 100}},  // fits: as it is
    {{800, 400}, {400, 300}, {400, 200}},  // too wide
    {{300, 900}, {400, 300}, {100, 300}},  // too tall
    {{5000, 1}, {400, 300},  {400, 1}},    // never thinner than a pixel
    {{0, 0}, {400, 300},     {}},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(TImageView::FitSize(c.picture, c.pane), c.expected) << c.picture.width();
}

// ToPicture subtracts the display origin, scales by picture over display (4 here), and clamps into
// 0..size inclusive. For example, (60, 45) becomes (50, 25) times 4, which is (200, 100). (500,
// -50) clamps to (800, 0), so the far edge maps to 800 and not 799.
TEST(ImageViewTest, PanePointsMapToPicturePixelsClamped) {
  const QRect display(10, 20, 200, 100);  // an 800 x 400 picture at a quarter
  const QSize picture(800, 400);
  EXPECT_EQ(TImageView::ToPicture({10, 20}, display, picture), QPoint(0, 0));
  EXPECT_EQ(TImageView::ToPicture({60, 45}, display, picture), QPoint(200, 100));
  EXPECT_EQ(TImageView::ToPicture({210, 120}, display, picture), QPoint(800, 400));
  EXPECT_EQ(TImageView::ToPicture({500, -50}, display, picture), QPoint(800, 0));
}

// A 400 x 200 picture in a 100 x 100 pane fits to 100 x 50, centred at y = (100 - 50) / 2 = 25.
// Pixel (50, 10) lies above the picture, on the white background.
TEST(ImageViewTest, ShowsALargePictureShrunkWithLanczosOnWhite) {
  TImageView view;
  view.resize(100, 100);
  TImBitmap picture(400, 200, im24RGB);
  picture.Fill(0x0000FF);  // red
  view.ShowCopyOf(picture, TPaneScale::None);
  EXPECT_EQ(view.DisplayRect(), QRect(0, 25, 100, 50));
  const QImage shown = view.grab().toImage();
  EXPECT_EQ(shown.pixelColor(50, 50), QColor(Qt::red));
  EXPECT_EQ(shown.pixelColor(50, 10), QColor(Qt::white));
  // The pane keeps its own full picture, in a temporary file rather than in memory.
  EXPECT_EQ(view.Picture().Width(), 400);
  EXPECT_EQ(view.Picture().Location(), imFile);
}

class PanesTest : public WindowTest {
 public:
  TImageView* Before() { return Find<TImageView>("beforepreview"); }
  TImageView* After() { return Find<TImageView>("afterpreview"); }
  QString Caption(const char* panel) { return Find<QDockWidget>(panel)->windowTitle(); }
  // Emits doubleClicked for the cell directly, so no mouse positions are needed.
  void DoubleClick(int row, int column) {
    emit Grid()->doubleClicked(Grid()->model()->index(row, column));
  }
  // Drags a selection in the before pane from one fraction of its picture to another.
  void Select(QPointF from, QPointF to) {
    const QRect d = Before()->DisplayRect();
    auto at = [&d](QPointF f) {
      return QPoint(d.x() + int(f.x() * d.width()), d.y() + int(f.y() * d.height()));
    };
    QTest::mousePress(Before(), Qt::LeftButton, {}, at(from));
    QTest::mouseMove(Before(), at(to));
    QTest::mouseRelease(Before(), Qt::LeftButton, {}, at(to));
  }
  // Opens the before pane's popup by emitting its context-menu signal and reads whether
  // SetCropDimension1 is enabled. It then hides the menu, so the next call starts with it closed.
  bool CropEntryEnabled() {
    auto* menu = window->findChild<QMenu*>("beforepopup");
    emit Before()->customContextMenuRequested(QPoint(5, 5));
    const bool enabled = menu->findChild<QAction*>("SetCropDimension1")->isEnabled();
    menu->hide();
    return enabled;
  }
};

// With change preview on and a 1/2x resize, the before caption shows the source size and the after
// caption the processed 320 x 240. The work picture is emptied and the indicator stopped
// afterwards.
TEST_F(PanesTest, DoubleClickPreviewsTheRowWithTheProcessedSize) {
  LoadFiles({Corpus(kWide)});
  Job().settings.SetChecked("enablechangepreview", true);
  Job().settings.Set("ResizingMethod", "1/2x");
  DoubleClick(0, FileListModel::Col_Filename);
  EXPECT_EQ(Caption("beforepanel"), "Before - (640 x 480)");
  EXPECT_EQ(Caption("afterpanel"), "After - (320 x 240)");
  // The before pane holds a copy at twice its width, the after pane the picture itself.
  EXPECT_EQ(Before()->Picture().Width(), 2 * Before()->width());
  EXPECT_EQ(After()->Picture().Width(), 320);
  EXPECT_TRUE(Job().runner.workpic.IsEmpty());
  EXPECT_FALSE(Find<BusyIndicator>("pleasewait")->Active());
  EXPECT_TRUE(dialogs->messages.isEmpty());
}

// A double-click on the path column loads nothing. With change preview off, only the before pane
// is filled.
TEST_F(PanesTest, DoubleClickOutsideTheNameOrWithoutChangePreviewShowsLess) {
  LoadFiles({Corpus(kSmall)});
  DoubleClick(0, FileListModel::Col_FilePath);
  EXPECT_TRUE(Before()->Picture().IsEmpty());
  EXPECT_EQ(Caption("beforepanel"), "Before");

  Job().settings.SetChecked("enablechangepreview", false);
  DoubleClick(0, FileListModel::Col_Filename);
  EXPECT_EQ(Caption("beforepanel"), "Before - (32 x 32)");
  // A small picture is enlarged for the pane too; the display shrinks it again.
  EXPECT_EQ(Before()->Picture().Width(), 2 * Before()->width());
  EXPECT_TRUE(After()->Picture().IsEmpty());
  EXPECT_EQ(Caption("afterpanel"), "After");
}

// The file is removed after it is listed, so the preview's load fails. The failure must show one
// "Error Loading Image" message and stop the indicator.
TEST_F(PanesTest, PreviewErrorsShowTheRunsLineAndStopTheIndicator) {
  TempDir dir;
  const std::string copy = dir.File("gone.jpg");
  fs::copy_file(CorpusFile(kWide), copy);
  LoadFiles({QString::fromStdString(copy)});
  fs::remove(copy);
  DoubleClick(0, FileListModel::Col_Filename);
  EXPECT_EQ(dialogs->messages, QStringList{"Error Loading Image"});
  EXPECT_FALSE(Find<BusyIndicator>("pleasewait")->Active());
}

// The crop entry stays disabled until there is a selection. From (0.25, 0.5) to (0.75, 1.0) of 640
// x 480, the crop is x = 160, y = 240, 320 wide and 240 high.
TEST_F(PanesTest, SelectionBecomesACropOfThePicturesOwnPixels) {
  LoadFiles({Corpus(kWide)});
  DoubleClick(0, FileListModel::Col_Filename);
  EXPECT_FALSE(CropEntryEnabled());
  Select({0.25, 0.5}, {0.75, 1.0});
  ASSERT_TRUE(CropEntryEnabled());
  window->findChild<QAction*>("SetCropDimension1")->trigger();

  // A quarter to three quarters across, the lower half down, of 640 x 480; the pane's
  // pixels are coarser than the picture's, so allow a few.
  const JobSettings& s = Job().settings;
  EXPECT_EQ(s.Text("ResizingMethod"), "By Cropping");
  EXPECT_NEAR(s.Number("CropX"), 160, 4);
  EXPECT_NEAR(s.Number("CropY"), 240, 4);
  EXPECT_NEAR(s.Number("resizewidth"), 320, 6);
  EXPECT_NEAR(s.Number("resizeheight"), 240, 6);
  EXPECT_LE(s.Number("CropX") + s.Number("resizewidth"), 640);
  EXPECT_LE(s.Number("CropY") + s.Number("resizeheight"), 480);
}

// Preview2 loads the unscaled picture. The caption names the file and the pane's contents size,
// not the picture's size.
TEST_F(PanesTest, MenuPreviewLoadsIntoThePaneAndNamesThePaneSize) {
  LoadFiles({Corpus(kWide)});
  Grid()->selectRow(0);
  window->findChild<QAction*>("Preview2")->trigger();
  const QSize inner = Before()->contentsRect().size();
  EXPECT_EQ(Caption("beforepanel"), QString("Before - sugarshack_bad_mpo_header.jpg (%1 x %2)")
                                        .arg(inner.width())
                                        .arg(inner.height()));
  EXPECT_EQ(Before()->Picture().Width(), 640);  // not scaled
}

// Clicking Start returns only after the run has finished. The panes then show the last listed
// file, kWide, before and after its 1/2x resize.
TEST_F(PanesTest, RunFillsThePanesAndNoPreviewInterruptsIt) {
  TempDir out;
  Job().settings.Set("savefolder", out.Path().string());
  Job().settings.SetChecked("showprocessedimageafterprocessing", true);
  Job().settings.Set("ResizingMethod", "1/2x");
  LoadFiles({Corpus(kSmall), Corpus(kWide)});
  // A double-click while the run works must leave its picture alone.
  auto* log = Find<QListWidget>("statustext");
  bool clicked = false;
  QObject::connect(log->model(), &QAbstractItemModel::rowsInserted, window.get(), [&] {
    // Acts only once, on the first log line written while the run is active.
    if (clicked || !Job().Running()) return;
    clicked = true;
    Job().settings.SetChecked("enablechangepreview", true);
    DoubleClick(1, FileListModel::Col_Filename);
  });
  Click("startbutton");
  EXPECT_TRUE(clicked);
  EXPECT_EQ(Job().LastRun().saved, 2);
  EXPECT_EQ(Caption("beforepanel"), "Before - (640 x 480)");
  EXPECT_EQ(Caption("afterpanel"), "After - (320 x 240)");
  // Wider than the pane: scaled to twice its width. The 160-pixel result fits as it is.
  EXPECT_EQ(Before()->Picture().Width(), 2 * Before()->width());
  EXPECT_EQ(After()->Picture().Width(), 320);
  EXPECT_TRUE(fs::exists(out.File("basn2c08.png")));

  // The queued answer confirms the question asked by the clear button.
  dialogs->answers = {true};
  Click("clearbutton");
  EXPECT_TRUE(Before()->Picture().IsEmpty());
  EXPECT_TRUE(After()->Picture().IsEmpty());
}

#ifdef SCALVO_HELP_PDF
// Receives URLs that QDesktopServices routes here for the "file" scheme, so nothing is actually
// opened. setUrlHandler calls the handler by slot name, which is why open is a slot and the file
// includes its moc output.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened << url; }
};

TEST_F(PanesTest, HelpOpensTheGuideNextToTheProgramAndNothingWithoutIt) {
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler("file", &catcher, "open");
  const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(kHelpFileName);
  // No guide may lie beside the program beforehand. The first click tests the no-guide case only
  // when HelpFilePath finds none anywhere else.
  ASSERT_FALSE(QFile::exists(beside));
  if (HelpFilePath().isEmpty()) {
    Click("helpbutton");  // no guide anywhere: nothing happens
    EXPECT_TRUE(catcher.opened.isEmpty());
  }
  ASSERT_TRUE(QFile::copy(SCALVO_HELP_PDF, beside));
  Click("helpbutton");
  // The copy and the handler are removed before the checks, so a failing expectation leaves
  // neither behind.
  QFile::remove(beside);
  QDesktopServices::unsetUrlHandler("file");
  EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(beside)});
  EXPECT_TRUE(dialogs->messages.isEmpty());
}

// The guide the build makes: a whole PDF with pages, made from the user guide.
TEST(HelpFileTest, BuildMakesAWholePdf) {
  const std::string pdf = ReadFile(SCALVO_HELP_PDF);
  ASSERT_GT(pdf.size(), 1000u);
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  // The search starts 16 bytes from the end, so the "%%EOF" marker must sit in the file's tail.
  EXPECT_NE(pdf.find("%%EOF", pdf.size() - 16), std::string::npos);
  EXPECT_NE(pdf.find("/Type /Pages"), std::string::npos);
}
#endif

TEST_F(PanesTest, AboutBoxShowsTheVersionWithTheEdition) {
  QString title, version, info;
  QSize size;
  bool scrollBar = false;
  // The about box is modal and blocks inside Click. The inspection is therefore queued with
  // singleShot(0) so it runs inside the dialog's own event loop, then clicks OK so Click returns.
  // An ASSERT inside the lambda only leaves the lambda, so the values are copied out and checked
  // afterwards.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<Taboutbox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    size = box->size();
    version = box->findChild<QLabel*>("versioninfo")->text();
    auto* memo = box->findChild<QPlainTextEdit*>("infotext");
    info = memo->toPlainText();
    scrollBar = memo->isReadOnly() && memo->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    QTest::mouseClick(box->findChild<QPushButton*>("okbutton"), Qt::LeftButton);
  });
  Click("aboutbutton");
  EXPECT_EQ(title, "About Norvale Scalvo");
  EXPECT_EQ(size, QSize(445, 359));
  EXPECT_EQ(version, "Norvale Scalvo v5.05 " + EditionText());
  if constexpr (sizeof(void*) == 8) {
    EXPECT_TRUE(version.endsWith("v5.05  (64 Bit)"));
  }
  EXPECT_FALSE(info.isEmpty());
  EXPECT_TRUE(scrollBar);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Each panel's pin is named after it with "pin" appended, and is checked while the panel is
// docked. Re-docking must tab the panel again with the other two panels, and the pin must follow a
// float made without it.
TEST_F(PanesTest, PinsFloatAndDockTheTabbedPanels) {
  for (const char* name : {"controlcenterpanel", "imagepropertiespanel", "effectspanel"}) {
    auto* dock = Find<QDockWidget>(name);
    auto* pin = Find<QToolButton>((std::string(name) + "pin").c_str());
    EXPECT_TRUE(pin->isChecked());
    pin->click();
    EXPECT_TRUE(dock->isFloating()) << name;
    pin->click();
    EXPECT_FALSE(dock->isFloating()) << name;
    EXPECT_TRUE(window->tabifiedDockWidgets(dock).size() == 2) << name;
    // Floated another way, the pin follows.
    dock->setFloating(true);
    EXPECT_FALSE(pin->isChecked());
    dock->setFloating(false);
  }
}

// The zip button is enabled only while the list has rows.
TEST_F(PanesTest, ZipButtonFollowsTheListAndTheRun) {
  EXPECT_FALSE(Enabled("zipbutton"));
  LoadFiles({Corpus(kSmall)});
  EXPECT_TRUE(Enabled("zipbutton"));
  dialogs->answers = {true};
  Click("clearbutton");
  EXPECT_FALSE(Enabled("zipbutton"));
}

}  // namespace
}  // namespace scalvo::test

#include "panes_test.moc"
