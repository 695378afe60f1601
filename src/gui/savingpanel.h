// SavingPanel: where the processed pictures go (the save-folder box with its remembered
// folders and "Select Folder") and the saving check boxes.
#pragma once

#include <QWidget>
#include <map>
#include <string>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace scalvo {

class JobSettings;
class SaveFolderList;
class WindowDialogs;

class SavingPanel : public QWidget {
  Q_OBJECT

 public:
  SavingPanel(JobSettings& settings, SaveFolderList& folders, WindowDialogs& dialogs,
              QWidget* parent = nullptr);

  // Shows the current value of an option; names not shown here are ignored.
  void Refresh(const std::string& name);

  QComboBox* SaveFolderBox() const { return savefolder_; }
  QPushButton* SelectFolderButton() const { return Button1_; }
  // Shows the remembered folders afresh (after a profile brought others).
  void ShowRememberedFolders();

 private:
  void Button1Click();
  void ClearList1Click();
  void savefolderContextPopup(const QPoint& pos);

  JobSettings& settings_;
  SaveFolderList& folders_;
  WindowDialogs& dialogs_;
  QComboBox* savefolder_;
  QPushButton* Button1_;
  std::map<std::string, QCheckBox*> checks_;
};

}  // namespace scalvo
