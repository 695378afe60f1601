/*
 * Builds the main window and hosts the job core: the toolbar, the dock panels, the status bar and
 * two context menus are made in the constructor, and the THost callbacks below are how the job
 * core writes the log, asks questions, reports progress and fills the Before and After panes. User
 * actions go to job_ (its files, settings and runner), after which model_ is told what changed. A
 * run is started by startbuttonClick and returns only when it ends; meanwhile ProcessMessages
 * pumps events, which is why many handlers check job_.Running(). Options are loaded in the
 * constructor and saved before a run, on a preview double-click and in the destructor.
 */
#include "gui/mainwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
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
#include <QUrl>
#include <QVBoxLayout>
#include <ctime>
#include <filesystem>
#include <set>
#include <thread>

#include "engine/io/formattable.h"
#include "gui/aboutbox.h"
#include "gui/backgroundrun.h"
#include "gui/busyindicator.h"
#include "gui/filegrid.h"
#include "gui/filelistmodel.h"
#include "gui/helpfile.h"
#include "gui/imageview.h"
#include "gui/orientationdelegate.h"
#include "gui/paneltitlebar.h"
#include "gui/propertyinspector.h"
#include "gui/qtdialogs.h"
#include "gui/savingpanel.h"
#include "gui/toolicons.h"
#include "gui/windowstyle.h"
#include "job/batchcommand.h"
#include "job/cropselection.h"
#include "job/preview.h"
#include "job/settingsstore.h"
#include "job/ziporiginals.h"

namespace scalvo {

namespace {

// The open dialog offers what folder search lists: all of it, then format by format.
QString PictureFilter() {
  // Prefixes each extension with "*" and joins them with spaces, the form a Qt file dialog filter
  // takes inside its parentheses.
  const auto patterns = [](const std::vector<std::string>& extensions) {
    QStringList list;
    for (const std::string& e : extensions) list << "*" + QString::fromStdString(e);
    return list.join(' ');
  };
  QStringList filters{"All Supported Images (" + patterns(FolderSearchExtensions()) + ")"};
  for (const TImFileFormatInfo* row : FolderSearchFormats())
    filters << QString::fromStdString(row->ChoiceName) + " Files (" +
                   patterns(row->SearchExtensions) + ")";
  // ";;" is the separator Qt file dialogs use between filters.
  return filters.join(";;");
}

// Menu text only; CreateFileListMenu passes "EXIF" to the job core in its place.
constexpr const char* kExifOrientationEntry = "EXIF Orientation";

std::vector<std::string> ToStd(const QStringList& names) {
  std::vector<std::string> result;
  for (const QString& name : names) result.push_back(name.toStdString());
  return result;
}

// Menu object names follow the entry texts: "Rotate 90º Clockwise" is "Rotate90Clockwise".
QString EntryObjectName(const QString& text) {
  QString name;
  // isLetterOrNumber alone would keep non-ASCII letters such as the º in the rotation texts; the
  // code-point check drops them.
  for (const QChar c : text)
    if (c.isLetterOrNumber() && c.unicode() < 128) name += c;
  return name;
}

std::string Dimensions(const TImBitmap& picture) {
  return "(" + std::to_string(picture.Width()) + " x " + std::to_string(picture.Height()) + ")";
}

// Used only when no dialogs are given to the constructor, so an injected WindowDialogs replaces
// every dialog the window and its panels open.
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
  // The remembered options first, so every control starts with them. A store that cannot
  // be read leaves the defaults; the log says so once it exists.
  std::string storeError;
  // A missing store counts as read, so a first start logs nothing; only a store that exists but
  // fails to load sets storeError.
  const bool storeRead = !std::filesystem::exists(UserStorePath()) ||
                         LoadSettingsFile(UserStorePath(), job_, &storeError);
  CreateToolBar();
  CreatePanels();
  CreateStatusBar();
  CreateFileListMenu();
  CreatePreviewMenu();
  // Installed after the panels exist, since settingsChanged refreshes all three of them.
  job_.settings.OnChanged = [this](const std::string& name) { settingsChanged(name); };
  // hardware_concurrency may return 0; the max keeps at least one job.
  job_.runner.jobs = int(std::max(1u, std::thread::hardware_concurrency()));

  setWindowTitle(MainCaption());
  SetCount(job_.files.Count());
  SetProgress(0, 0);
  // These four begin disabled and are enabled later through SetButtonEnabled.
  for (TButton button : {TButton::Clear, TButton::Start, TButton::Stop, TButton::Zip})
    SetButtonEnabled(button, false);
  // Of the three tabbed panels, the Control Center tab is brought to the front.
  controlcenterpanel_->raise();
  aboutbox_ = new Taboutbox(this);
  // Logged only now: LogInserted writes to statustext_, which CreatePanels makes.
  if (!storeRead) job_.log.InsertTop("Settings not restored, defaults used: " + storeError);

  setMinimumSize(986, 589);
  resize(986, 589);
  // Centres the window on the primary screen's free area, when there is a screen.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

Tkvomain::~Tkvomain() {
  // Saved first, while job_ and every panel still exist.
  SaveSettings();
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
  // The toolbar is looked up by its object name, so CreateToolBar must name it and add it before
  // it adds any button.
  findChild<QToolBar*>("toolbar")->addWidget(button);
  return button;
}

std::pair<QToolButton*, QToolButton*> Tkvomain::AddStackedButtons(
    int width, const char* upperName, const QString& upperCaption, ToolIcon upperIcon,
    const char* lowerName, const QString& lowerCaption, ToolIcon lowerIcon) {
  auto* stack = new QWidget;
  auto* layout = new QVBoxLayout(stack);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  // Buttons join the stack widget through its layout, so they belong to the stack once it is added
  // to the toolbar.
  auto make = [layout, width](const char* name, const QString& caption, ToolIcon icon) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setText(caption);
    button->setIcon(MakeToolIcon(icon));
    button->setIconSize(QSize(20, 20));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Two buttons 49 high with 1 of spacing fill 99, the height of a single toolbar button.
    button->setFixedSize(width, 49);
    layout->addWidget(button);
    return button;
  };
  QToolButton* upper = make(upperName, upperCaption, upperIcon);
  QToolButton* lower = make(lowerName, lowerCaption, lowerIcon);
  findChild<QToolBar*>("toolbar")->addWidget(stack);
  return {upper, lower};
}

void Tkvomain::CreateToolBar() {
  auto* toolbar = new QToolBar("Tools", this);
  toolbar->setObjectName("toolbar");
  toolbar->setMovable(false);
  toolbar->setFloatable(false);
  toolbar->setFixedHeight(100);
  toolbar->setIconSize(QSize(40, 40));
  // With its toggle action disabled, the toolbar cannot be hidden from the window's context menu.
  toolbar->toggleViewAction()->setEnabled(false);
  addToolBar(Qt::TopToolBarArea, toolbar);

  loadfilebutton_ = AddToolButton("loadfilebutton", "Load Files", ToolIcon::LoadFiles);
  loadfolderbutton_ = AddToolButton("loadfolderbutton", "Load Folders", ToolIcon::LoadFolders);
  clearbutton_ = AddToolButton("clearbutton", "Clear List", ToolIcon::ClearList);
  startbutton_ = AddToolButton("startbutton", "Start", ToolIcon::Start);
  stopbutton_ = AddToolButton("stopbutton", "Stop", ToolIcon::Stop);
  zipbutton_ = AddToolButton("zipbutton", "Zip Originals", ToolIcon::Zip);
  std::tie(loadprofilebutton_, saveprofilebutton_) =
      AddStackedButtons(176, "loadprofilebutton", "Load Settings Profile", ToolIcon::LoadProfile,
                        "saveprofilebutton", "Save Settings Profile", ToolIcon::SaveProfile);
  std::tie(helpbutton_, aboutbutton_) = AddStackedButtons(92, "helpbutton", "Help", ToolIcon::Help,
                                                          "aboutbutton", "About", ToolIcon::About);
  auto* spacer = new QWidget;
  // The expanding spacer pushes the Exit button to the far right.
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  toolbar->addWidget(spacer);
  exitbutton_ = AddToolButton("exitbutton", "Exit", ToolIcon::Exit);

  connect(loadfilebutton_, &QToolButton::clicked, this, &Tkvomain::loadfilebuttonClick);
  connect(loadfolderbutton_, &QToolButton::clicked, this, &Tkvomain::loadfolderbuttonClick);
  connect(clearbutton_, &QToolButton::clicked, this, &Tkvomain::clearbuttonClick);
  connect(startbutton_, &QToolButton::clicked, this, &Tkvomain::startbuttonClick);
  connect(stopbutton_, &QToolButton::clicked, this, &Tkvomain::stopbuttonClick);
  connect(exitbutton_, &QToolButton::clicked, this, &Tkvomain::exitbuttonClick);
  connect(zipbutton_, &QToolButton::clicked, this, &Tkvomain::zipbuttonClick);
  connect(loadprofilebutton_, &QToolButton::clicked, this, &Tkvomain::loadprofilebuttonClick);
  connect(saveprofilebutton_, &QToolButton::clicked, this, &Tkvomain::saveprofilebuttonClick);
  connect(helpbutton_, &QToolButton::clicked, this, &Tkvomain::helpbuttonClick);
  connect(aboutbutton_, &QToolButton::clicked, this, &Tkvomain::aboutbuttonClick);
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

  // The model holds a reference to job_.files, so it must not outlive job_.
  model_ = new FileListModel(job_.files, this);
  ccenter_ = new FileGrid;
  ccenter_->setObjectName("ccenter");
  ccenter_->setModel(model_);
  // Only the orientation column uses the delegate; the other columns keep the grid's default
  // editing.
  ccenter_->setItemDelegateForColumn(FileListModel::Col_Orientation,
                                     new OrientationDelegate(ccenter_));
  ccenter_->setColumnWidth(FileListModel::Col_Filename, 250);
  ccenter_->setColumnWidth(FileListModel::Col_Orientation, 150);
  ccenter_->setColumnWidth(FileListModel::Col_FilePath, 400);
  connect(ccenter_, &FileGrid::itemsDropped, this, &Tkvomain::filedropDrop);
  connect(ccenter_, &FileGrid::rowsDragged, this, &Tkvomain::ccenterRowsDragged);
  connect(ccenter_, &QAbstractItemView::doubleClicked, this, &Tkvomain::ccenterCellDblClick);

  // The inspectors choose colours through dialogs_, so injected dialogs reach them too.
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
  // An empty widget as title bar removes the dock's header.
  logpanel->setTitleBarWidget(new QWidget);  // the log has no header
  beforepreview_ = new TImageView;
  beforepreview_->setObjectName("beforepreview");
  // Only the Before pane takes mouse selections, which SetCropDimension1Click turns into crop
  // settings.
  beforepreview_->SetSelectionEnabled(true);
  afterpreview_ = new TImageView;
  afterpreview_->setObjectName("afterpreview");
  beforepanel_ = makeDock("beforepanel", "Before", beforepreview_);
  afterpanel_ = makeDock("afterpanel", "After", afterpreview_);
  for (QDockWidget* tabbed : {controlcenterpanel_, imagepropertiespanel, effectspanel})
    new PanelTitleBar(tabbed);

  // Stack the left column first: splitting a tabbed panel would only add a tab.
  setTabPosition(Qt::LeftDockWidgetArea, QTabWidget::North);
  addDockWidget(Qt::LeftDockWidgetArea, controlcenterpanel_, Qt::Vertical);
  addDockWidget(Qt::LeftDockWidgetArea, savingpanel, Qt::Vertical);
  addDockWidget(Qt::LeftDockWidgetArea, logpanel, Qt::Vertical);
  tabifyDockWidget(controlcenterpanel_, imagepropertiespanel);
  tabifyDockWidget(controlcenterpanel_, effectspanel);
  addDockWidget(Qt::RightDockWidgetArea, beforepanel_);
  splitDockWidget(beforepanel_, afterpanel_, Qt::Vertical);
  // Starts the left column at 640 wide and the right at 340, then splits the left column's height
  // 260, 110, 90 between the list, the saving options and the log.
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
  // "%p%" shows the completed percentage.
  progressbar_->setFormat("%p%");
  progressbar_->setTextVisible(true);
  statusBar()->setSizeGripEnabled(false);
  statusBar()->addPermanentWidget(textpanel);
  statusBar()->addPermanentWidget(pleasewait_);
  statusBar()->addPermanentWidget(countlist_);
  // Stretch 1 gives the progress bar all the width the fixed-width labels leave.
  statusBar()->addPermanentWidget(progressbar_, 1);
}

void Tkvomain::CreateFileListMenu() {
  ccenterpop_ = new QMenu(this);
  ccenterpop_->setObjectName("ccenterpop");
  Preview2_ = ccenterpop_->addAction("Preview", this, &Tkvomain::Preview2Click);
  Preview2_->setObjectName("Preview2");
  Delete2_ = ccenterpop_->addAction("Delete", this, &Tkvomain::Delete2Click);
  Delete2_->setObjectName("Delete2");
  ccenterpop_->addSeparator();
  setAllMenu_ = ccenterpop_->addMenu("Set All Orientation to");
  setAllMenu_->setObjectName("setallorientation");
  setSelectedMenu_ = ccenterpop_->addMenu("Set Selected Orientation to");
  setSelectedMenu_->setObjectName("setselectedorientation");
  // Each submenu gets the six orientation texts followed by the EXIF entry, seven entries in all.
  const QStringList entries = FileListModel::OrientationTexts() << kExifOrientationEntry;
  for (const QString& entry : entries) {
    // The menu says "EXIF Orientation"; the job core takes "EXIF".
    const QString text = entry == kExifOrientationEntry ? "EXIF" : entry;
    // The suffixes "1" and "2" keep the object names of the same entry distinct between the Set
    // All and Set Selected menus.
    setAllMenu_->addAction(entry, this, [this, text] { SetAllOrientationClick(text); })
        ->setObjectName(EntryObjectName(entry) + "1");
    setSelectedMenu_->addAction(entry, this, [this, text] { SetSelectedOrientationClick(text); })
        ->setObjectName(EntryObjectName(entry) + "2");
  }
  ccenterpop_->addSeparator();
  CopyasCommand_ = ccenterpop_->addAction("Copy as Command", this, &Tkvomain::CopyasCommandClick);
  CopyasCommand_->setObjectName("CopyasCommand");
  // Entries are enabled afresh each time the menu is about to show, from the current selection and
  // run state.
  connect(ccenterpop_, &QMenu::aboutToShow, this, &Tkvomain::ccenterpopPopup);
  ccenter_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ccenter_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // The grid reports pos in its viewport's coordinates, so the viewport maps it to the screen.
    ccenterpop_->popup(ccenter_->viewport()->mapToGlobal(pos));
  });
}

// THost ----------------------------------------------------------------------------------

void Tkvomain::LogInserted(int index, const std::string& line) {
  // Log lines are mirrored by index: index 0 is the top of the list.
  statustext_->insertItem(index, QString::fromStdString(line));
}

void Tkvomain::LogRemoved(int index) {
  // takeItem only detaches the item; the unique_ptr deletes it when the function returns.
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
  // This is what lets the window repaint and react to Stop and close while a run or search is
  // working.
  QCoreApplication::processEvents();
}

void Tkvomain::SetBusy(bool busy) {
  pleasewait_->SetActive(busy);
}

void Tkvomain::SetProgress(int position, int maximum) {
  // An empty range would make the bar run as "unknown"; an empty list shows 0%.
  progressbar_->setRange(0, std::max(maximum, 1));
  // With maximum 0 the range becomes 0 to 1 and the value is clamped to 0, so the bar reads 0%.
  progressbar_->setValue(std::clamp(position, 0, std::max(maximum, 1)));
}

void Tkvomain::SetCount(int rows) {
  countlist_->setText(QString("Count : %1").arg(rows));
}

void Tkvomain::SetButtonEnabled(TButton button, bool enabled) {
  // Files added during a run must not offer a second run, nor clearing the rows it walks.
  if (enabled && job_.Running() &&
      (button == TButton::Start || button == TButton::Clear || button == TButton::Zip))
    return;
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
      zipbutton_->setEnabled(enabled);
      break;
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

TImageView* Tkvomain::Pane(TPane pane) const {
  return pane == TPane::Before ? beforepreview_ : afterpreview_;
}

void Tkvomain::ShowPicture(TPane pane, const TImBitmap& picture) {
  // A picture wider than the pane is scaled on the way in; beforeSourceSize_ keeps its full size
  // for mapping crop selections back.
  Pane(pane)->ShowCopyOf(picture, TPaneScale::WhenWider);
  if (pane == TPane::Before) beforeSourceSize_ = QSize(picture.Width(), picture.Height());
}

void Tkvomain::ClearPane(TPane pane) {
  Pane(pane)->Clear();
  if (pane == TPane::Before) beforeSourceSize_ = QSize();
}

// Handlers -------------------------------------------------------------------------------

void Tkvomain::loadfilebuttonClick() {
  const QStringList names = dialogs_->OpenFiles("Load Picture Files", PictureFilter());
  if (names.isEmpty()) return;
  job_.files.AddFiles(ToStd(names));
  // The new rows reach the grid only through this call.
  model_->ShowAppendedRows();
}

void Tkvomain::loadfolderbuttonClick() {
  const QString folder = dialogs_->ChooseFolder("Load Images From Folders", false);
  if (folder.isEmpty()) return;
  // Asked only after a folder was chosen; cancelling the folder dialog ends the handler without
  // the question.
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
  // Checked here as well, since the handler can be reached while the button's state lags behind
  // the run.
  if (job_.Running()) return;
  job_.files.ClearList();
  model_->Reload();
}

void Tkvomain::startbuttonClick() {
  if (job_.Running()) return;
  // Saved before the run so the store holds the options the run uses.
  SaveSettings();
  // The run walks the rows by index: they stay where they are until it ends.
  ccenter_->SetRowMovingEnabled(false);
  // Returns only when the run ends; meanwhile events arrive through ProcessMessages.
  RunInBackground(job_);
  ccenter_->SetRowMovingEnabled(true);
  // closeAfterRun_ is set by closeEvent when the user asked to exit during the run.
  if (closeAfterRun_) close();
}

void Tkvomain::stopbuttonClick() {
  job_.RequestStop();
}

void Tkvomain::exitbuttonClick() {
  close();
}

void Tkvomain::closeEvent(QCloseEvent* event) {
  // After a confirmed exit during a run, the close that follows the run does not ask again.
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
  // Preview and the Set Selected entries need a selection; Set All and Copy as Command need at
  // least one row; Delete also needs no run.
  const bool anySelected = !ccenter_->SelectedRows().empty();
  const bool anyRows = job_.files.Count() > 0;
  Preview2_->setEnabled(anySelected);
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
  // first is where the moved block starts after the move, read by the selection below.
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
  // Refreshes the whole orientation column, since any row may have changed.
  model_->OrientationsChanged();
}

void Tkvomain::SetSelectedOrientationClick(const QString& text) {
  // An empty selection is passed through unchanged to the file list.
  job_.files.SetSelectedOrientation(ccenter_->SelectedRows(), text.toStdString());
  model_->OrientationsChanged();
}

void Tkvomain::CopyasCommandClick() {
  // The command text goes to the clipboard even when some rows cannot be repeated; the message
  // only warns.
  const BatchCommand command = BuildBatchCommand(job_.settings, job_.files);
  QGuiApplication::clipboard()->setText(QString::fromStdString(command.text));
  if (!command.inexactRows.empty())
    ShowMessage("The command does not repeat " + std::to_string(command.inexactRows.size()) +
                " of the listed images as they stand: their orientation was set by hand, or "
                "their folder no longer holds what was found in it");
}

void Tkvomain::settingsChanged(const std::string& name) {
  // Each panel is handed the name of the changed option.
  imageproperties_->Refresh(name);
  effectsinspector_->Refresh(name);
  savingpanel_->Refresh(name);
}

}  // namespace scalvo

namespace scalvo {

void Tkvomain::CreatePreviewMenu() {
  beforepopup_ = new QMenu(this);
  beforepopup_->setObjectName("beforepopup");
  SetCropDimension1_ =
      beforepopup_->addAction("Set Crop Dimension", this, &Tkvomain::SetCropDimension1Click);
  SetCropDimension1_->setObjectName("SetCropDimension1");
  connect(beforepopup_, &QMenu::aboutToShow, this, &Tkvomain::beforepopupPopup);
  beforepreview_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The pane is a plain widget, so pos is already in its own coordinates.
  connect(beforepreview_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { beforepopup_->popup(beforepreview_->mapToGlobal(pos)); });
}

void Tkvomain::ccenterCellDblClick(const QModelIndex& index) {
  // Saved before the guards, so even a double-click that previews nothing stores the options.
  SaveSettings();
  // The run holds its file in the work image and lets events through while it works: a
  // preview now would replace the picture the run is about to save.
  if (job_.Running()) return;
  // Only filename cells start a preview; a double-click on the orientation column is left to
  // editing.
  if (!index.isValid() || index.column() != FileListModel::Col_Filename) return;
  SetBusy(true);
  TPreviewSteps steps;
  steps.showLoaded = [this](const TImBitmap& picture) {
    SetPaneCaption(TPane::Before, "Before - " + Dimensions(picture));
    // Always scales the loaded picture to twice the pane's width, and beforeSourceSize_ keeps the
    // full size for crop mapping.
    beforepreview_->ShowCopyOf(picture, TPaneScale::Always);
    beforeSourceSize_ = QSize(picture.Width(), picture.Height());
  };
  // Without the option, showProcessed stays empty and the After pane is left as it is.
  if (job_.settings.Checked("enablechangepreview"))
    steps.showProcessed = [this](const TImBitmap& picture) {
      afterpreview_->ShowCopyOf(picture, TPaneScale::None);
      SetPaneCaption(TPane::After, "After - " + Dimensions(picture));
    };
  // An empty string means the preview succeeded.
  const std::string error =
      PreviewRow(job_.runner, job_.settings, job_.files, index.row(), *this, steps);
  // The busy indicator stops before any error dialog appears.
  SetBusy(false);
  if (!error.empty()) ShowMessage(error);
}

void Tkvomain::Preview2Click() {
  const std::vector<int> rows = ccenter_->SelectedRows();
  // Only the first selected row is previewed, and only while it is still on the list.
  if (rows.empty() || rows.front() >= job_.files.Count()) return;
  // The row is copied, so the load below does not depend on the list staying unchanged.
  const FileRow row = job_.files.Row(rows.front());
  TImageHolder& pane = beforepreview_->Holder();
  bool loaded = false;
  try {
    // Loads straight into the pane's own holder, whose bitmap the constructor set up to live in a
    // temporary file.
    pane.IO().LoadFromFile(row.Col_FilePath + row.Col_Filename, -1);
    // An aborted load, an empty result and any exception all count as failure.
    loaded = !pane.IO().Aborting && !pane.IsEmpty();
  } catch (...) {
    loaded = false;
  }
  // On failure the pane is emptied, so no partial picture stays behind.
  if (!loaded) pane.FreeImage();
  beforepreview_->PictureChanged();
  // The pane holds the file's picture at full size here, so the selection's pixels and the source
  // size match.
  beforeSourceSize_ = QSize(pane.Bitmap().Width(), pane.Bitmap().Height());
  if (!loaded) return ShowMessage("Error Loading Image");
  // The size given is the pane's: the picture is shown as it is, shrunk to fit.
  const QSize inner = beforepreview_->contentsRect().size();
  SetPaneCaption(TPane::Before, "Before - " + row.Col_Filename + " (" +
                                    std::to_string(inner.width()) + " x " +
                                    std::to_string(inner.height()) + ")");
}

void Tkvomain::beforepopupPopup() {
  // Set Crop Dimension is offered only while a selection is drawn.
  SetCropDimension1_->setEnabled(beforepreview_->HasSelection());
}

void Tkvomain::SetCropDimension1Click() {
  if (!beforepreview_->HasSelection()) return;
  const QRect selection = beforepreview_->Selection();
  const TImBitmap& copy = beforepreview_->Picture();
  // The selection is in the pane copy's pixels; the run crops the file's picture.
  const TCropRect rect =
      SelectionToPicture(selection.x(), selection.y(), selection.x() + selection.width(),
                         selection.y() + selection.height(), copy.Width(), copy.Height(),
                         beforeSourceSize_.width(), beforeSourceSize_.height());
  // A selection that maps to no pixels leaves the crop settings unchanged.
  if (rect.width <= 0 || rect.height <= 0) return;
  SetCropSettings(job_.settings, rect);
}

void Tkvomain::helpbuttonClick() {
  const QString path = HelpFilePath();
  // When no help file is found, nothing happens and no message is shown.
  if (!path.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void Tkvomain::aboutbuttonClick() {
  aboutbox_->Prepare(QString(kProductName) + " " + kVersion + " " + EditionText());
  aboutbox_->exec();
}

void Tkvomain::SaveSettings() {
  std::string error;
  // A failure goes to the top of the log, not to a dialog, so the destructor and a run start never
  // wait on the user.
  if (!SaveUserStore(job_, &error)) job_.log.InsertTop("Settings not saved: " + error);
}

void Tkvomain::zipbuttonClick() {
  if (job_.Running() || job_.files.Count() == 0) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills local with the current local time, from which ProposedZipName forms the
  // suggested name.
  localtime_r(&now, &local);
  const QString chosen = dialogs_->SaveFile(
      kZipDialogTitle, kZipFilter, QString::fromStdString(ProposedZipName(local)), kZipExtension);
  if (chosen.isEmpty()) return;
  SetBusy(true);
  int added = 0;
  std::string error;
  const bool zipped = ZipOriginals(
      job_.files, WithDefaultExtension(chosen.toStdString(), kZipExtension), &added, &error);
  SetBusy(false);
  // Only a failure is reported; a successful zip shows no message.
  if (!zipped) ShowMessage(error);
}

void Tkvomain::loadprofilebuttonClick() {
  const QString chosen =
      dialogs_->OpenFile(kLoadProfileTitle, kProfileFilter, kProfileProposedName);
  if (chosen.isEmpty()) return;
  const std::filesystem::path file = chosen.toStdString();
  std::string error;
  // On failure the message is shown and nothing is refreshed.
  if (!LoadSettingsFile(file, job_, &error)) return ShowMessage(error);
  // The saving panel's remembered folders are redisplayed explicitly after the load.
  savingpanel_->ShowRememberedFolders();
  update();
  // Only the file's name is shown, not its folder.
  ShowMessage(kProfileLoadedFrom + file.filename().string());
}

void Tkvomain::saveprofilebuttonClick() {
  const QString chosen = dialogs_->SaveFile(kSaveProfileTitle, kProfileFilter, kProfileProposedName,
                                            kProfileExtension);
  if (chosen.isEmpty()) return;
  // The extension is applied before saving, so the saved file and the name in the message agree.
  const std::filesystem::path file = WithDefaultExtension(chosen.toStdString(), kProfileExtension);
  std::string error;
  if (!SaveSettingsFile(file, job_, &error)) return ShowMessage(error);
  ShowMessage(kProfileSavedTo + file.filename().string());
}

}  // namespace scalvo
