#include "gui/mainwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <set>
#include <thread>

#include "engine/io/formattable.h"
#include "gui/backgroundrun.h"
#include "gui/busyindicator.h"
#include "gui/filegrid.h"
#include "gui/filelistmodel.h"
#include "gui/orientationdelegate.h"
#include "gui/propertyinspector.h"
#include "gui/qtdialogs.h"
#include "gui/savingpanel.h"
#include "gui/toolicons.h"
#include "gui/windowstyle.h"
#include "job/batchcommand.h"

namespace scalvo {

namespace {

// The open dialog offers what folder search lists: all of it, then format by format.
QString PictureFilter() {
  const auto patterns = [](const std::vector<std::string>& extensions) {
    QStringList list;
    for (const std::string& e : extensions) list << "*" + QString::fromStdString(e);
    return list.join(' ');
  };
  QStringList filters{"All Supported Images (" + patterns(FolderSearchExtensions()) + ")"};
  for (const TImFileFormatInfo* row : FolderSearchFormats())
    filters << QString::fromStdString(row->ChoiceName) + " Files (" +
                   patterns(row->SearchExtensions) + ")";
  return filters.join(";;");
}

constexpr const char* kExifOrientationEntry = "EXIF Orientation";

std::vector<std::string> ToStd(const QStringList& names) {
  std::vector<std::string> result;
  for (const QString& name : names) result.push_back(name.toStdString());
  return result;
}

// Menu object names follow the entry texts: "Rotate 90º Clockwise" is "Rotate90Clockwise".
QString EntryObjectName(const QString& text) {
  QString name;
  for (const QChar c : text)
    if (c.isLetterOrNumber() && c.unicode() < 128) name += c;
  return name;
}

std::unique_ptr<WindowDialogs> QtDialogsFor(QWidget* window) {
  auto dialogs = std::make_unique<QtDialogs>();
  dialogs->SetParent(window);
  return dialogs;
}

}  // namespace

Tkvomain::Tkvomain(std::unique_ptr<WindowDialogs> dialogs, QWidget* parent)
    : QMainWindow(parent),
      dialogs_(dialogs ? std::move(dialogs) : QtDialogsFor(this)),
      job_(*this) {
  setObjectName("kvomain");
  CreateToolBar();
  CreatePanels();
  CreateStatusBar();
  CreateFileListMenu();
  job_.settings.OnChanged = [this](const std::string& name) { settingsChanged(name); };
  job_.runner.jobs = int(std::max(1u, std::thread::hardware_concurrency()));

  setWindowTitle(MainCaption());
  SetCount(job_.files.Count());
  SetProgress(0, 0);
  for (TButton button : {TButton::Clear, TButton::Start, TButton::Stop, TButton::Zip})
    SetButtonEnabled(button, false);
  controlcenterpanel_->raise();

  setMinimumSize(986, 589);
  resize(986, 589);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

Tkvomain::~Tkvomain() {
  // The panels edit the job: they go before it does.
  job_.settings.OnChanged = nullptr;
  qDeleteAll(findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

QToolButton* Tkvomain::AddToolButton(const char* name, const QString& caption, ToolIcon icon) {
  auto* button = new QToolButton;
  button->setObjectName(name);
  button->setText(caption);
  button->setIcon(MakeToolIcon(icon));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setFixedSize(100, 99);
  findChild<QToolBar*>("toolbar")->addWidget(button);
  return button;
}

void Tkvomain::CreateToolBar() {
  auto* toolbar = new QToolBar("Tools", this);
  toolbar->setObjectName("toolbar");
  toolbar->setMovable(false);
  toolbar->setFloatable(false);
  toolbar->setFixedHeight(100);
  toolbar->setIconSize(QSize(40, 40));
  toolbar->toggleViewAction()->setEnabled(false);
  addToolBar(Qt::TopToolBarArea, toolbar);

  loadfilebutton_ = AddToolButton("loadfilebutton", "Load Files", ToolIcon::LoadFiles);
  loadfolderbutton_ = AddToolButton("loadfolderbutton", "Load Folders", ToolIcon::LoadFolders);
  clearbutton_ = AddToolButton("clearbutton", "Clear List", ToolIcon::ClearList);
  startbutton_ = AddToolButton("startbutton", "Start", ToolIcon::Start);
  stopbutton_ = AddToolButton("stopbutton", "Stop", ToolIcon::Stop);
  auto* spacer = new QWidget;
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  toolbar->addWidget(spacer);
  exitbutton_ = AddToolButton("exitbutton", "Exit", ToolIcon::Exit);

  connect(loadfilebutton_, &QToolButton::clicked, this, &Tkvomain::loadfilebuttonClick);
  connect(loadfolderbutton_, &QToolButton::clicked, this, &Tkvomain::loadfolderbuttonClick);
  connect(clearbutton_, &QToolButton::clicked, this, &Tkvomain::clearbuttonClick);
  connect(startbutton_, &QToolButton::clicked, this, &Tkvomain::startbuttonClick);
  connect(stopbutton_, &QToolButton::clicked, this, &Tkvomain::stopbuttonClick);
  connect(exitbutton_, &QToolButton::clicked, this, &Tkvomain::exitbuttonClick);
}

void Tkvomain::CreatePanels() {
  setDockNestingEnabled(true);
  auto makeDock = [this](const char* name, const QString& caption, QWidget* content) {
    auto* dock = new QDockWidget(caption, this);
    dock->setObjectName(name);
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    dock->setWidget(content);
    return dock;
  };

  model_ = new FileListModel(job_.files, this);
  ccenter_ = new FileGrid;
  ccenter_->setObjectName("ccenter");
  ccenter_->setModel(model_);
  ccenter_->setItemDelegateForColumn(FileListModel::Col_Orientation,
                                     new OrientationDelegate(ccenter_));
  ccenter_->setColumnWidth(FileListModel::Col_Filename, 250);
  ccenter_->setColumnWidth(FileListModel::Col_Orientation, 150);
  ccenter_->setColumnWidth(FileListModel::Col_FilePath, 400);
  connect(ccenter_, &FileGrid::itemsDropped, this, &Tkvomain::filedropDrop);
  connect(ccenter_, &FileGrid::rowsDragged, this, &Tkvomain::ccenterRowsDragged);

  auto chooseColour = [this](const QColor& initial) { return dialogs_->ChooseColour(initial); };
  imageproperties_ = new PropertyInspector(
      job_.settings, {TOptionGroup::ImageSettings, TOptionGroup::FilenameChanger}, chooseColour);
  imageproperties_->setObjectName("imageproperties");
  effectsinspector_ = new PropertyInspector(
      job_.settings, {TOptionGroup::ImageEffects, TOptionGroup::TextCaption}, chooseColour);
  effectsinspector_->setObjectName("effectsinspector");
  savingpanel_ = new SavingPanel(job_.settings, job_.savefolders, *dialogs_);
  savingpanel_->setObjectName("savingoptions");
  statustext_ = new QListWidget;
  statustext_->setObjectName("statustext");
  statustext_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  statustext_->setSelectionMode(QAbstractItemView::ExtendedSelection);

  controlcenterpanel_ = makeDock("controlcenterpanel", "Control Center", ccenter_);
  QDockWidget* imagepropertiespanel =
      makeDock("imagepropertiespanel", "Image and Filename Properties", imageproperties_);
  QDockWidget* effectspanel =
      makeDock("effectspanel", "Image Effects and Text Captions Properties", effectsinspector_);
  QDockWidget* savingpanel = makeDock("savingpanel", "Saving Options", savingpanel_);
  QDockWidget* logpanel = makeDock("logpanel", QString(), statustext_);
  logpanel->setTitleBarWidget(new QWidget);  // the log has no header
  auto paneFrame = [](const char* name) {
    auto* frame = new QFrame;
    frame->setObjectName(name);
    frame->setFrameShape(QFrame::StyledPanel);
    return frame;
  };
  beforepanel_ = makeDock("beforepanel", "Before", paneFrame("beforeframe"));
  afterpanel_ = makeDock("afterpanel", "After", paneFrame("afterframe"));

  // Stack the left column first: splitting a tabbed panel would only add a tab.
  setTabPosition(Qt::LeftDockWidgetArea, QTabWidget::North);
  addDockWidget(Qt::LeftDockWidgetArea, controlcenterpanel_, Qt::Vertical);
  addDockWidget(Qt::LeftDockWidgetArea, savingpanel, Qt::Vertical);
  addDockWidget(Qt::LeftDockWidgetArea, logpanel, Qt::Vertical);
  tabifyDockWidget(controlcenterpanel_, imagepropertiespanel);
  tabifyDockWidget(controlcenterpanel_, effectspanel);
  addDockWidget(Qt::RightDockWidgetArea, beforepanel_);
  splitDockWidget(beforepanel_, afterpanel_, Qt::Vertical);
  resizeDocks({controlcenterpanel_, beforepanel_}, {640, 340}, Qt::Horizontal);
  resizeDocks({controlcenterpanel_, savingpanel, logpanel}, {260, 110, 90}, Qt::Vertical);
}

void Tkvomain::CreateStatusBar() {
  auto* textpanel = new QLabel("Drop pictures or folders on the list");
  textpanel->setObjectName("statustextpanel");
  textpanel->setFixedWidth(300);
  pleasewait_ = new BusyIndicator;
  pleasewait_->setObjectName("pleasewait");
  countlist_ = new QLabel;
  countlist_->setObjectName("countlist");
  countlist_->setFixedWidth(140);
  progressbar_ = new QProgressBar;
  progressbar_->setObjectName("progressbar");
  progressbar_->setFormat("%p%");
  progressbar_->setTextVisible(true);
  statusBar()->setSizeGripEnabled(false);
  statusBar()->addPermanentWidget(textpanel);
  statusBar()->addPermanentWidget(pleasewait_);
  statusBar()->addPermanentWidget(countlist_);
  statusBar()->addPermanentWidget(progressbar_, 1);
}

void Tkvomain::CreateFileListMenu() {
  ccenterpop_ = new QMenu(this);
  ccenterpop_->setObjectName("ccenterpop");
  Delete2_ = ccenterpop_->addAction("Delete", this, &Tkvomain::Delete2Click);
  Delete2_->setObjectName("Delete2");
  ccenterpop_->addSeparator();
  setAllMenu_ = ccenterpop_->addMenu("Set All Orientation to");
  setAllMenu_->setObjectName("setallorientation");
  setSelectedMenu_ = ccenterpop_->addMenu("Set Selected Orientation to");
  setSelectedMenu_->setObjectName("setselectedorientation");
  const QStringList entries = FileListModel::OrientationTexts() << kExifOrientationEntry;
  for (const QString& entry : entries) {
    // The menu says "EXIF Orientation"; the job core takes "EXIF".
    const QString text = entry == kExifOrientationEntry ? "EXIF" : entry;
    setAllMenu_->addAction(entry, this, [this, text] { SetAllOrientationClick(text); })
        ->setObjectName(EntryObjectName(entry) + "1");
    setSelectedMenu_->addAction(entry, this, [this, text] { SetSelectedOrientationClick(text); })
        ->setObjectName(EntryObjectName(entry) + "2");
  }
  ccenterpop_->addSeparator();
  CopyasCommand_ = ccenterpop_->addAction("Copy as Command", this, &Tkvomain::CopyasCommandClick);
  CopyasCommand_->setObjectName("CopyasCommand");
  connect(ccenterpop_, &QMenu::aboutToShow, this, &Tkvomain::ccenterpopPopup);
  ccenter_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ccenter_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    ccenterpop_->popup(ccenter_->viewport()->mapToGlobal(pos));
  });
}

// THost ----------------------------------------------------------------------------------

void Tkvomain::LogInserted(int index, const std::string& line) {
  statustext_->insertItem(index, QString::fromStdString(line));
}

void Tkvomain::LogRemoved(int index) {
  std::unique_ptr<QListWidgetItem> removed(statustext_->takeItem(index));
}

void Tkvomain::LogCleared() {
  statustext_->clear();
}

void Tkvomain::ShowMessage(const std::string& text) {
  dialogs_->Message(QString::fromStdString(text));
}

bool Tkvomain::AskYesNo(const std::string& question) {
  return dialogs_->YesNo(QString::fromStdString(question));
}

void Tkvomain::ProcessMessages() {
  model_->ShowAppendedRows();  // a search shows its finds as it goes
  QCoreApplication::processEvents();
}

void Tkvomain::SetBusy(bool busy) {
  pleasewait_->SetActive(busy);
}

void Tkvomain::SetProgress(int position, int maximum) {
  // An empty range would make the bar run as "unknown"; an empty list shows 0%.
  progressbar_->setRange(0, std::max(maximum, 1));
  progressbar_->setValue(std::clamp(position, 0, std::max(maximum, 1)));
}

void Tkvomain::SetCount(int rows) {
  countlist_->setText(QString("Count : %1").arg(rows));
}

void Tkvomain::SetButtonEnabled(TButton button, bool enabled) {
  // Files added during a run must not offer a second run, nor clearing the rows it walks.
  if (enabled && job_.Running() && (button == TButton::Start || button == TButton::Clear)) return;
  switch (button) {
    case TButton::Clear:
      clearbutton_->setEnabled(enabled);
      break;
    case TButton::Start:
      startbutton_->setEnabled(enabled);
      break;
    case TButton::Stop:
      stopbutton_->setEnabled(enabled);
      break;
    case TButton::Zip:
      break;  // no zip button yet
    case TButton::SelectFolder:
      savingpanel_->SelectFolderButton()->setEnabled(enabled);
      break;
  }
}

void Tkvomain::FocusSelectFolder() {
  savingpanel_->SelectFolderButton()->setFocus();
}

void Tkvomain::SetPaneCaption(TPane pane, const std::string& caption) {
  (pane == TPane::Before ? beforepanel_ : afterpanel_)
      ->setWindowTitle(QString::fromStdString(caption));
}

// Handlers -------------------------------------------------------------------------------

void Tkvomain::loadfilebuttonClick() {
  const QStringList names = dialogs_->OpenFiles("Load Picture Files", PictureFilter());
  if (names.isEmpty()) return;
  job_.files.AddFiles(ToStd(names));
  model_->ShowAppendedRows();
}

void Tkvomain::loadfolderbuttonClick() {
  const QString folder = dialogs_->ChooseFolder("Load Images From Folders", false);
  if (folder.isEmpty()) return;
  const bool includeSubfolders =
      dialogs_->YesNo("Do You Want to Include Sub Folders in the Search?");
  job_.files.AddFolderTree(folder.toStdString(), includeSubfolders);
  model_->ShowAppendedRows();
}

void Tkvomain::filedropDrop(const QStringList& names) {
  if (names.isEmpty()) return;
  job_.files.DropItems(ToStd(names));
  model_->ShowAppendedRows();
}

void Tkvomain::clearbuttonClick() {
  if (job_.Running()) return;
  job_.files.ClearList();
  model_->Reload();
}

void Tkvomain::startbuttonClick() {
  if (job_.Running()) return;
  // The run walks the rows by index: they stay where they are until it ends.
  ccenter_->SetRowMovingEnabled(false);
  RunInBackground(job_);
  ccenter_->SetRowMovingEnabled(true);
  if (closeAfterRun_) close();
}

void Tkvomain::stopbuttonClick() {
  job_.RequestStop();
}

void Tkvomain::exitbuttonClick() {
  close();
}

void Tkvomain::closeEvent(QCloseEvent* event) {
  if (!exitConfirmed_ && !dialogs_->YesNo("Do You Want to Exit?")) return event->ignore();
  if (job_.Running()) {
    // The run's loop is below this call on the stack: let it end, then close.
    exitConfirmed_ = true;
    closeAfterRun_ = true;
    job_.RequestStop();
    return event->ignore();
  }
  event->accept();
}

void Tkvomain::ccenterpopPopup() {
  const bool anySelected = !ccenter_->SelectedRows().empty();
  const bool anyRows = job_.files.Count() > 0;
  Delete2_->setEnabled(anySelected && !job_.Running());
  setSelectedMenu_->menuAction()->setEnabled(anySelected);
  for (QAction* action : setSelectedMenu_->actions()) action->setEnabled(anySelected);
  setAllMenu_->menuAction()->setEnabled(anyRows);
  for (QAction* action : setAllMenu_->actions()) action->setEnabled(anyRows);
  CopyasCommand_->setEnabled(anyRows);
}

void Tkvomain::Delete2Click() {
  const std::vector<int> rows = ccenter_->SelectedRows();
  if (rows.empty() || job_.Running()) return;
  const int before = job_.files.Count();
  job_.files.DeleteSelected(rows);
  if (job_.files.Count() != before) model_->Reload();  // on No the selection stays
}

void Tkvomain::ccenterRowsDragged(const QList<int>& rows, int target) {
  if (job_.Running()) return;
  std::set<int> moved;
  for (int row : rows)
    if (row >= 0 && row < job_.files.Count()) moved.insert(row);
  if (moved.empty()) return;
  const int first = job_.files.MoveRows({rows.begin(), rows.end()}, target);
  model_->Reload();
  // The moved rows stay selected in their new place.
  const QItemSelection block(
      model_->index(first, 0),
      model_->index(first + int(moved.size()) - 1, FileListModel::ColumnCount - 1));
  ccenter_->selectionModel()->select(block, QItemSelectionModel::ClearAndSelect);
}

void Tkvomain::SetAllOrientationClick(const QString& text) {
  job_.files.SetAllOrientation(text.toStdString());
  model_->OrientationsChanged();
}

void Tkvomain::SetSelectedOrientationClick(const QString& text) {
  job_.files.SetSelectedOrientation(ccenter_->SelectedRows(), text.toStdString());
  model_->OrientationsChanged();
}

void Tkvomain::CopyasCommandClick() {
  const BatchCommand command = BuildBatchCommand(job_.settings, job_.files);
  QGuiApplication::clipboard()->setText(QString::fromStdString(command.text));
  if (!command.inexactRows.empty())
    ShowMessage("The command does not repeat " + std::to_string(command.inexactRows.size()) +
                " of the listed images as they stand: their orientation was set by hand, or "
                "their folder no longer holds what was found in it");
}

void Tkvomain::settingsChanged(const std::string& name) {
  imageproperties_->Refresh(name);
  effectsinspector_->Refresh(name);
  savingpanel_->Refresh(name);
}

}  // namespace scalvo
