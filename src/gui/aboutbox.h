// Taboutbox: the about box, a fixed-size dialog with the version and a few lines about
// the program.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace scalvo {

class Taboutbox : public QDialog {
  Q_OBJECT

 public:
  explicit Taboutbox(QWidget* parent = nullptr);

  // Sets the version label to versionText and fills the memo afresh.
  void Prepare(const QString& versionText);

 private:
  void okbuttonClick();

  QLabel* versioninfo_ = nullptr;
  QPlainTextEdit* infotext_ = nullptr;
  QPushButton* okbutton_ = nullptr;
};

}  // namespace scalvo
