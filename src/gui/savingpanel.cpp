/*
 * Builds the saving panel: a label and an editable save-folder box with a folder-picking button,
 * then a two-column grid with one check box per Check-kind option in the saving group of
 * JobSettings::Options(). User edits flow into JobSettings through signal connections. Refresh and
 * ShowRememberedFolders push values back under QSignalBlocker, so writing a widget never echoes
 * into the settings. Remembered folders live in SaveFolderList: choosing a folder adds it there
 * and rebuilds the box, and the box's context menu has an entry that forgets them all.
 */
#include "gui/savingpanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>

#include "gui/windowdialogs.h"
#include "job/jobsettings.h"
#include "job/savefolderlist.h"

namespace scalvo {

namespace {
// One name serves as the box's object name, as the key of its text in JobSettings and as the
// lookup for its caption.
constexpr const char* kSaveFolder = "savefolder";
}

SavingPanel::SavingPanel(JobSettings& settings, SaveFolderList& folders, WindowDialogs& dialogs,
                         QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      folders_(folders),
      dialogs_(dialogs),
      savefolder_(new QComboBox),
      Button1_(new QPushButton("Select Folder")) {
  setAttribute(Qt::WA_StyledBackground);  // the style sheet paints the panel
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(8, 6, 8, 6);
  layout->setVerticalSpacing(4);
  // The caption comes from the option table, so the label shows the same text the option declares.
  auto* label = new QLabel(QString::fromStdString(JobSettings::Find(kSaveFolder)->Caption));
  label->setObjectName("saveimagesinlabel");
  savefolder_->setObjectName(kSaveFolder);
  savefolder_->setEditable(true);
  savefolder_->setInsertPolicy(QComboBox::NoInsert);  // only "Select Folder" remembers
  savefolder_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The label's mnemonic moves focus to the box.
  label->setBuddy(savefolder_);
  Button1_->setObjectName("Button1");
  layout->addWidget(label, 0, 0, 1, 2);
  layout->addWidget(savefolder_, 1, 0);
  layout->addWidget(Button1_, 1, 1);

  int checkIndex = 0;
  auto* checkGrid = new QGridLayout;
  checkGrid->setHorizontalSpacing(12);
  for (const TOptionInfo& option : JobSettings::Options()) {
    if (option.Group != TOptionGroup::SavingOptions || option.Kind != TOptionKind::Check) continue;
    auto* check = new QCheckBox(QString::fromStdString(option.Caption));
    check->setObjectName(QString::fromStdString(option.Name));
    // Fills row by row across two columns: the fourth box (index 3) goes to row 1, column 1.
    checkGrid->addWidget(check, checkIndex / 2, checkIndex % 2);
    ++checkIndex;
    checks_[option.Name] = check;
    // Copied so the lambda owns its own string for the connection's lifetime.
    const std::string name = option.Name;
    connect(check, &QCheckBox::toggled, this,
            [this, name](bool checked) { settings_.SetChecked(name, checked); });
  }
  layout->addLayout(checkGrid, 2, 0, 1, 2);
  // The stretch in the empty row below keeps the widgets packed at the top when the panel is
  // taller.
  layout->setRowStretch(3, 1);

  ShowRememberedFolders();
  // The check boxes are already connected, so Refresh's blocker keeps this first sync from writing
  // the same values back into the settings.
  for (const auto& [name, check] : checks_) Refresh(name);

  // Every keystroke updates the setting; the drop-down list itself is left unchanged.
  connect(savefolder_, &QComboBox::editTextChanged, this,
          [this](const QString& text) { settings_.Set(kSaveFolder, text.toStdString()); });
  connect(Button1_, &QPushButton::clicked, this, &SavingPanel::Button1Click);
  // The line edit's own menu is replaced by savefolderContextPopup, which rebuilds it with an
  // extra entry.
  savefolder_->lineEdit()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(savefolder_->lineEdit(), &QWidget::customContextMenuRequested, this,
          &SavingPanel::savefolderContextPopup);
}

// The box's text is rewritten only when it differs. The write is blocked, so the editTextChanged
// handler never sends it back. A name with no check box is ignored.
void SavingPanel::Refresh(const std::string& name) {
  if (name == kSaveFolder) {
    const QString text = QString::fromStdString(settings_.Text(name));
    if (savefolder_->currentText() != text) {
      const QSignalBlocker quiet(savefolder_);
      savefolder_->setEditText(text);
    }
    return;
  }
  const auto found = checks_.find(name);
  if (found == checks_.end()) return;
  const QSignalBlocker quiet(found->second);
  found->second->setChecked(settings_.Checked(name));
}

void SavingPanel::ShowRememberedFolders() {
  // Clearing and refilling the editable box would otherwise send passing texts into the setting.
  // The final setEditText puts the setting's own value back after the list is rebuilt.
  const QSignalBlocker quiet(savefolder_);
  savefolder_->clear();
  for (const std::string& folder : folders_.Items())
    savefolder_->addItem(QString::fromStdString(folder));
  savefolder_->setEditText(QString::fromStdString(settings_.Text(kSaveFolder)));
}

void SavingPanel::Button1Click() {
  // An empty result means the dialog was cancelled, and nothing changes.
  const QString folder = dialogs_.ChooseFolder("Save In", true);
  if (folder.isEmpty()) return;
  folders_.Remember(folder.toStdString());
  settings_.Set(kSaveFolder, folder.toStdString());
  ShowRememberedFolders();
}

void SavingPanel::ClearList1Click() {
  // Only the list is forgotten; the current folder setting stays and is shown again.
  folders_.Clear();
  ShowRememberedFolders();
}

void SavingPanel::savefolderContextPopup(const QPoint& pos) {
  // The usual editing entries, and one to forget the remembered folders.
  QMenu* menu = savefolder_->lineEdit()->createStandardContextMenu();
  // The menu pops up without blocking, so it deletes itself once closed.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addSeparator();
  QAction* clear = menu->addAction("Clear List", this, &SavingPanel::ClearList1Click);
  clear->setObjectName("ClearList1");
  menu->popup(savefolder_->lineEdit()->mapToGlobal(pos));
}

}  // namespace scalvo
