// Tkvomain: the main window. It shows the job core and hands every user action to it;
// the job core answers through the THost side of this class.
#pragma once

#include <QMainWindow>
#include <memory>

#include "gui/toolicons.h"
#include "gui/windowdialogs.h"
#include "job/batchjob.h"
#include "job/host.h"

class QDockWidget;
class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QToolButton;

namespace scalvo {

class BusyIndicator;
class FileGrid;
class FileListModel;
class PropertyInspector;
class SavingPanel;
class Taboutbox;
class TImageView;

class Tkvomain : public QMainWindow, public THost {
  Q_OBJECT

 public:
  // dialogs answers every question and shows every message; Qt's own when null.
  explicit Tkvomain(std::unique_ptr<WindowDialogs> dialogs = nullptr, QWidget* parent = nullptr);
  ~Tkvomain() override;

  BatchJob& Job() { return job_; }
  // Files and folders given at start-up, taken as if dropped on the list.
  void filedropDrop(const QStringList& names);

  // THost.
  void LogInserted(int index, const std::string& line) override;
  void LogRemoved(int index) override;
  void LogCleared() override;
  void ShowMessage(const std::string& text) override;
  bool AskYesNo(const std::string& question) override;
  void ProcessMessages() override;
  void SetBusy(bool busy) override;
  void SetProgress(int position, int maximum) override;
  void SetCount(int rows) override;
  void SetButtonEnabled(TButton button, bool enabled) override;
  void FocusSelectFolder() override;
  void SetPaneCaption(TPane pane, const std::string& caption) override;
  void ShowPicture(TPane pane, const TImBitmap& picture) override;
  void ClearPane(TPane pane) override;

 protected:
  // Asks "Do You Want to Exit?".
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateToolBar();
  void CreatePanels();
  void CreateStatusBar();
  void CreateFileListMenu();
  QToolButton* AddToolButton(const char* name, const QString& caption, ToolIcon icon);
  // Two half-height buttons of the given width stacked in one place of the tool bar.
  std::pair<QToolButton*, QToolButton*> AddStackedButtons(int width, const char* upperName,
                                                          const QString& upperCaption,
                                                          ToolIcon upperIcon, const char* lowerName,
                                                          const QString& lowerCaption,
                                                          ToolIcon lowerIcon);
  void CreatePreviewMenu();
  TImageView* Pane(TPane pane) const;

  void loadfilebuttonClick();
  void loadfolderbuttonClick();
  void clearbuttonClick();
  void startbuttonClick();
  void stopbuttonClick();
  void exitbuttonClick();
  void zipbuttonClick();
  void loadprofilebuttonClick();
  void saveprofilebuttonClick();
  void helpbuttonClick();
  void aboutbuttonClick();
  void ccenterCellDblClick(const QModelIndex& index);
  void Preview2Click();
  void beforepopupPopup();
  void SetCropDimension1Click();
  void ccenterpopPopup();
  void ccenterRowsDragged(const QList<int>& rows, int target);
  void Delete2Click();
  void SetAllOrientationClick(const QString& text);
  void SetSelectedOrientationClick(const QString& text);
  void CopyasCommandClick();
  void settingsChanged(const std::string& name);
  // Writes the options to the user's store; a failure is logged.
  void SaveSettings();

  std::unique_ptr<WindowDialogs> dialogs_;
  BatchJob job_;
  bool exitConfirmed_ = false;  // Yes was answered while a run was going
  bool closeAfterRun_ = false;

  QToolButton* loadfilebutton_ = nullptr;
  QToolButton* loadfolderbutton_ = nullptr;
  QToolButton* clearbutton_ = nullptr;
  QToolButton* startbutton_ = nullptr;
  QToolButton* stopbutton_ = nullptr;
  QToolButton* zipbutton_ = nullptr;
  QToolButton* loadprofilebutton_ = nullptr;
  QToolButton* saveprofilebutton_ = nullptr;
  QToolButton* helpbutton_ = nullptr;
  QToolButton* aboutbutton_ = nullptr;
  QToolButton* exitbutton_ = nullptr;

  FileListModel* model_ = nullptr;
  FileGrid* ccenter_ = nullptr;
  QMenu* ccenterpop_ = nullptr;
  QAction* Delete2_ = nullptr;
  QMenu* setAllMenu_ = nullptr;
  QMenu* setSelectedMenu_ = nullptr;
  QAction* CopyasCommand_ = nullptr;
  QAction* Preview2_ = nullptr;
  QMenu* beforepopup_ = nullptr;
  QAction* SetCropDimension1_ = nullptr;
  TImageView* beforepreview_ = nullptr;
  TImageView* afterpreview_ = nullptr;
  // Size of the picture the before pane's copy was made from: its selection is in the
  // copy's pixels.
  QSize beforeSourceSize_;
  Taboutbox* aboutbox_ = nullptr;
  PropertyInspector* imageproperties_ = nullptr;
  PropertyInspector* effectsinspector_ = nullptr;
  SavingPanel* savingpanel_ = nullptr;
  QListWidget* statustext_ = nullptr;
  QDockWidget* controlcenterpanel_ = nullptr;
  QDockWidget* beforepanel_ = nullptr;
  QDockWidget* afterpanel_ = nullptr;

  BusyIndicator* pleasewait_ = nullptr;
  QLabel* countlist_ = nullptr;
  QProgressBar* progressbar_ = nullptr;
};

}  // namespace scalvo
