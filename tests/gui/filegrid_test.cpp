// The file list as a user builds it: loading, searching, dropping, reordering, orientation,
// deleting and clearing.
#include <QComboBox>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <filesystem>

#include "gui/busyindicator.h"
#include "gui/filelistmodel.h"
#include "windowfixture.h"

namespace scalvo::test {
namespace {

namespace fs = std::filesystem;

// Paths inside the test corpus, turned into real files by Corpus or CorpusFile; PictureTree copies
// the same JPEG twice under different names, so a search finds two of them.
const char* const kHopper = "jpeg/pillow/hopper.jpg";
const char* const kPng = "png/pngsuite/basn2c08.png";

// Gives the absolute folder of a file with a trailing slash, the form the grid shows in its File
// Path and Actual Path columns.
QString Folder(const QString& file) {
  return QFileInfo(file).absolutePath() + "/";
}

// A folder with two pictures, a text file and a subfolder with a third picture.
struct PictureTree {
  PictureTree() {
    // The subfolder has to exist before sub/c.jpg can be copied into it.
    fs::create_directory(dir.Path() / "sub");
    fs::copy_file(CorpusFile(kHopper), dir.File("a.jpg"));
    // The upper-case extension still counts as a picture: a search without subfolders adds two
    // files, a.jpg and B.PNG.
    fs::copy_file(CorpusFile(kPng), dir.File("B.PNG"));
    // A file that is not a picture: a folder search skips it, but dropping it directly still lists
    // it.
    WriteFile(dir.File("notes.txt"), "no picture");
    fs::copy_file(CorpusFile(kHopper), dir.File("sub/c.jpg"));
  }
  // No trailing separator; callers add "/" themselves.
  QString Root() const { return QString::fromStdString(dir.Path().string()); }
  TempDir dir;
};

// A drag that enters the list and is let go at a point of it.
void Drop(FileGrid* grid, QMimeData& data, QPoint at) {
  // The enter event goes first, as in a real drag, so the viewport has seen the drag before the
  // drop; copy and move are both offered, so one helper serves dropped files and moved rows alike.
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
  QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(grid->viewport(), &enter);
  QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(grid->viewport(), &drop);
}

TEST_F(WindowTest, LoadFilesListsTheChosenFilesAndUnlocksTheList) {
  const QString hopper = Corpus(kHopper), png = Corpus(kPng);
  LoadFiles({hopper, png, hopper});  // the same file twice gives two rows

  EXPECT_EQ(dialogs->lastTitle, "Load Picture Files");
  EXPECT_TRUE(dialogs->lastFilter.startsWith(
      "All Supported Images (*.jpg *.jpeg *.jpe *.png *.tiff *.tif *.bmp);;JPEG Files"));
  // The label reads "Count : N" with spaces around the colon.
  EXPECT_EQ(Count(), "Count : 3");
  EXPECT_EQ(LogLines(), QStringList{"3 Images Added"});
  EXPECT_TRUE(Enabled("clearbutton"));
  EXPECT_TRUE(Enabled("startbutton"));
  EXPECT_FALSE(Enabled("stopbutton"));
  // Loading has finished, so the busy indicator must be off again.
  EXPECT_FALSE(Find<BusyIndicator>("pleasewait")->Active());

  const QAbstractItemModel* model = Grid()->model();
  ASSERT_EQ(model->rowCount(), 3);
  const QStringList headers{"Filename", "Orientation", "File Path", "Actual Path"};
  const QStringList expected{"basn2c08.png", "As Is", Folder(png), Folder(png)};
  for (int column = 0; column < 4; ++column) {
    EXPECT_EQ(model->headerData(column, Qt::Horizontal).toString(), headers[column]);
    EXPECT_EQ(model->index(1, column).data().toString(), expected[column]);
  }
  // The first three columns start at fixed widths.
  EXPECT_EQ(Grid()->columnWidth(0), 250);
  EXPECT_EQ(Grid()->columnWidth(1), 150);
  EXPECT_EQ(Grid()->columnWidth(2), 400);

  LoadFiles({});  // cancelled: nothing changes, nothing is logged
  EXPECT_EQ(Count(), "Count : 3");
  EXPECT_EQ(LogLines().size(), 1);
}

TEST_F(WindowTest, LoadFoldersAsksAboutSubfoldersAndSearchesAccordingly) {
  PictureTree tree;
  // Both passes search the same tree, so rows pile up: 2 without subfolders, then 3 more with
  // them, giving the 5 checked after the loop.
  for (bool subfolders : {false, true}) {
    SCOPED_TRACE(subfolders);
    const int before = Job().files.Count();
    dialogs->folder = tree.Root() + "/";  // a trailing separator is dropped
    dialogs->answers = {subfolders};
    Click("loadfolderbutton");
    EXPECT_EQ(dialogs->lastTitle, "Load Images From Folders");
    EXPECT_FALSE(dialogs->lastOfferedNewFolder);
    EXPECT_EQ(dialogs->questions.back(), "Do You Want to Include Sub Folders in the Search?");
    const int added = subfolders ? 3 : 2;
    EXPECT_EQ(Job().files.Count() - before, added);
    EXPECT_EQ(Grid()->model()->rowCount(), Job().files.Count());
    // The newest log line comes first, so the count line sits above the "Searching" line.
    EXPECT_EQ(LogLines().mid(0, 2),
              (QStringList{QString("%1 Images Added").arg(added), "Searching for Images..."}));
    // Actual Path holds the searched folder with a single separator: the trailing slash given to
    // the dialog is not doubled.
    EXPECT_EQ(QString::fromStdString(Job().files.Rows().back().Col_ActualPath), tree.Root() + "/");
  }
  EXPECT_EQ(Count(), "Count : 5");

  dialogs->folder.clear();  // cancelled: no question, no search
  // The number of questions is kept so the test can show that a cancelled folder choice asks
  // nothing more.
  const int asked = dialogs->questions.size();
  Click("loadfolderbutton");
  EXPECT_EQ(dialogs->questions.size(), asked);
  EXPECT_EQ(Count(), "Count : 5");
}

TEST_F(WindowTest, DroppedFoldersAreSearchedAndDroppedFilesListedAsTheyAre) {
  PictureTree tree;
  QMimeData data;
  // The folder URL comes first, yet notes.txt is listed first; the folder's contents follow, and
  // c.jpg shows that its subfolder was searched too.
  data.setUrls({QUrl::fromLocalFile(tree.Root()), QUrl::fromLocalFile(tree.Root() + "/notes.txt")});
  Drop(Grid(), data, QPoint(10, 10));
  EXPECT_EQ(ListedNames(), (QStringList{"notes.txt", "B.PNG", "a.jpg", "c.jpg"}));
  EXPECT_EQ(Count(), "Count : 4");
  EXPECT_EQ(Grid()->model()->rowCount(), 4);
  EXPECT_EQ(LogLines().front(), "4 Images Added");
  EXPECT_TRUE(Enabled("startbutton"));
}

TEST_F(WindowTest, DraggingSelectedRowsMovesThemAsABlock) {
  PictureTree tree;
  LoadFiles({tree.Root() + "/a.jpg", tree.Root() + "/B.PNG", tree.Root() + "/notes.txt",
             tree.Root() + "/sub/c.jpg"});
  FileGrid* grid = Grid();
  grid->selectRow(0);
  // Rows 0 and 1 (a.jpg and B.PNG) are selected together.
  grid->selectionModel()->select(grid->model()->index(1, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // The model's own mime data for the selection, the same data a real drag of these rows carries.
  std::unique_ptr<QMimeData> data(
      grid->model()->mimeData(grid->selectionModel()->selectedIndexes()));
  // The lower half of the last row: after it.
  const QRect last = grid->visualRect(grid->model()->index(3, 0));
  // Two pixels above the bottom edge is inside the lower half of row 3, so the block goes after
  // the last row and keeps its inner order.
  Drop(grid, *data, QPoint(last.center().x(), last.bottom() - 2));
  EXPECT_EQ(ListedNames(), (QStringList{"notes.txt", "c.jpg", "a.jpg", "B.PNG"}));
  EXPECT_EQ(grid->model()->index(2, 0).data().toString(), "a.jpg");
  // The selection moves with the rows to their new places.
  EXPECT_EQ(grid->SelectedRows(), (std::vector<int>{2, 3}));
}

TEST_F(WindowTest, OrientationCellOpensItsDropDownOnTheFirstClick) {
  LoadFiles({Corpus(kHopper), Corpus(kPng)});
  FileGrid* grid = Grid();
  const QRect cell = grid->visualRect(grid->model()->index(1, FileListModel::Col_Orientation));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  auto* editor = grid->findChild<QComboBox*>("orientationeditor");
  ASSERT_NE(editor, nullptr);
  // The six orientation choices.
  EXPECT_EQ(editor->count(), 6);
  QTRY_VERIFY(editor->view()->isVisible());  // open without a second click

  // Entry 3 is "Rotate 180º"; only the edited row 1 changes.
  editor->view()->setCurrentIndex(editor->model()->index(3, 0));
  QTest::keyClick(editor->view(), Qt::Key_Return);
  EXPECT_EQ(Job().files.Row(1).Col_Orientation, "Rotate 180\u00BA");
  EXPECT_EQ(Job().files.Row(0).Col_Orientation, "As Is");
  // Waits until the grid shows the committed value.
  QTRY_COMPARE(grid->model()->index(1, 1).data().toString(), QString::fromUtf8("Rotate 180\u00BA"));
}

// Opens the list's context menu; returns it with its entries enabled as they would show.
QMenu* OpenListMenu(Tkvomain& window, FileGrid* grid) {
  // Emitting the signal opens the menu as a right click at (5, 5) would; the menu is found on the
  // window by its object name, and EXPECT is used because gtest's ASSERT only works in functions
  // that return void.
  emit grid->customContextMenuRequested(QPoint(5, 5));
  auto* menu = window.findChild<QMenu*>("ccenterpop");
  EXPECT_TRUE(menu && menu->isVisible());
  return menu;
}

TEST_F(WindowTest, ContextMenuEnablesWhatTheListAndSelectionAllow) {
  struct State {
    int rows;
    bool select;
    bool deleteOn, selectedOn, allOn;
  };
  // An empty list, two rows with none selected, and two rows with one selected: delete and the
  // selected-row entries need a selection, the all-row entries only need rows. Rows pile up, so
  // the last state runs on four rows.
  for (const State& s : {State{0, false, false, false, false}, State{2, false, false, false, true},
                         State{2, true, true, true, true}}) {
    // The trace reads as a two-digit number, e.g. 21 for two rows with a selection.
    SCOPED_TRACE(s.rows * 10 + s.select);
    if (s.rows) LoadFiles({Corpus(kHopper), Corpus(kPng)});
    if (s.select) Grid()->selectRow(0);
    QMenu* menu = OpenListMenu(*window, Grid());
    EXPECT_EQ(menu->findChild<QAction*>("Delete2")->isEnabled(), s.deleteOn);
    EXPECT_EQ(menu->findChild<QMenu*>("setselectedorientation")->menuAction()->isEnabled(),
              s.selectedOn);
    EXPECT_EQ(menu->findChild<QAction*>("FlipLeft2")->isEnabled(), s.selectedOn);
    EXPECT_EQ(menu->findChild<QMenu*>("setallorientation")->menuAction()->isEnabled(), s.allOn);
    EXPECT_EQ(menu->findChild<QAction*>("EXIFOrientation1")->isEnabled(), s.allOn);
    // Hidden so the next state opens the menu afresh.
    menu->hide();
  }
}

TEST_F(WindowTest, OrientationEntriesSetSelectedRowsOrEveryRow) {
  LoadFiles({Corpus(kHopper), Corpus(kPng), Corpus(kHopper)});
  Grid()->selectRow(1);
  QMenu* menu = OpenListMenu(*window, Grid());
  menu->findChild<QAction*>("FlipLeft2")->trigger();
  EXPECT_EQ(Job().files.Row(0).Col_Orientation, "As Is");
  EXPECT_EQ(Job().files.Row(1).Col_Orientation, "Flip Left");
  EXPECT_EQ(Grid()->model()->index(1, 1).data().toString(), "Flip Left");
  // An all-rows entry: it changes every row whatever is selected.
  menu->findChild<QAction*>("Rotate90CounterClockwise1")->trigger();
  for (const FileRow& row : Job().files.Rows())
    EXPECT_EQ(row.Col_Orientation, "Rotate 90\u00BA Counter-Clockwise");
  // None of these files says it is turned.
  menu->findChild<QAction*>("EXIFOrientation1")->trigger();
  for (const FileRow& row : Job().files.Rows()) EXPECT_EQ(row.Col_Orientation, "As Is");
  menu->hide();
}

TEST_F(WindowTest, DeleteAsksAndRemovesOnlyTheSelectedRowsOnYes) {
  LoadFiles({Corpus(kHopper), Corpus(kPng), Corpus(kHopper)});
  Grid()->selectRow(0);
  // Rows 0 and 2 are selected; they are not next to each other.
  Grid()->selectionModel()->select(Grid()->model()->index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
  QAction* remove = OpenListMenu(*window, Grid())->findChild<QAction*>("Delete2");
  // Answers are used in order: No to the first delete, Yes to the second.
  dialogs->answers = {false, true};
  remove->trigger();
  EXPECT_EQ(Count(), "Count : 3");
  remove->trigger();
  EXPECT_EQ(dialogs->questions,
            QStringList(2, "Do You Want to Delete these 2 images from this list"));
  // Both selected copies of the JPEG are gone and only the middle row is left.
  EXPECT_EQ(ListedNames(), QStringList{"basn2c08.png"});
  EXPECT_EQ(Grid()->model()->rowCount(), 1);
  EXPECT_EQ(Count(), "Count : 1");
}

TEST_F(WindowTest, ClearListAsksThenEmptiesListLogAndButtons) {
  LoadFiles({Corpus(kHopper), Corpus(kPng)});
  // Answering No keeps the rows and the log untouched.
  dialogs->answers = {false};
  Click("clearbutton");
  EXPECT_EQ(Count(), "Count : 2");
  EXPECT_EQ(LogLines().size(), 1);

  dialogs->answers = {true};
  Click("clearbutton");
  EXPECT_EQ(dialogs->questions, QStringList(2, "Do You Want to Clear this list?"));
  EXPECT_EQ(Count(), "Count : 0");
  EXPECT_EQ(Grid()->model()->rowCount(), 0);
  // Clearing empties the log as well as the list.
  EXPECT_TRUE(LogLines().isEmpty());
  // With nothing listed, Start is disabled along with Clear and Stop.
  for (const char* name : {"clearbutton", "startbutton", "stopbutton"})
    EXPECT_FALSE(Enabled(name)) << name;
}

}  // namespace
}  // namespace scalvo::test
