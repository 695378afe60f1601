/*
 * Supplies the program's caption, font and Qt style sheet, and ApplyWindowLook installs them on
 * the application. The caption joins the product name, the version and a bit-width suffix chosen
 * from pointer size at compile time. The style sheet selects several widgets by object name
 * (toolbar, savingoptions, beforeframe, afterframe), so it affects only widgets that carry those
 * exact names.
 */
#include "gui/windowstyle.h"

#include <QStringList>

namespace scalvo {

QString EditionText() {
  // Pointers are 8 bytes on a 64-bit build. Any other size is labelled 32 Bit.
  return sizeof(void*) == 8 ? QStringLiteral(" (64 Bit)") : QStringLiteral(" (32 Bit)");
}

QString MainCaption() {
  // The three-argument arg fills %1, %2 and %3 in one pass, so a percent sign inside one value is
  // never replaced by a later one.
  return QString("%1 %2%3").arg(kProductName, kVersion, EditionText());
}

QFont WindowFont() {
  QFont font("Segoe UI");
  font.setStyleHint(QFont::SansSerif);
  // The families are tried in order, and the style hint above guides the choice when none of them
  // is installed.
  font.setFamilies({"Segoe UI", "Liberation Sans", "DejaVu Sans"});
  font.setPointSize(9);
  font.setBold(true);
  return font;
}

void ApplyWindowLook(QApplication& app) {
  QApplication::setApplicationName(kApplicationTitle);
  // The style sheet sets no font properties, so the font applied next governs every widget's text.
  app.setStyleSheet(WindowStyleSheet());
  app.setFont(WindowFont());
}

// Object-name selectors such as QToolBar#toolbar and QWidget#savingoptions reach only widgets
// given those names. Rules of the form QWidget#savingoptions QLabel apply only to widgets inside
// that panel.
QString WindowStyleSheet() {
  // Tool bar rgb(13, 82, 123); panels light on a deep blue frame; no bevels anywhere.
  return QStringLiteral(R"(
QMainWindow { background: #0b3f5f; }
QDialog { background: rgb(244, 248, 251); }
QMainWindow::separator { background: #0b3f5f; width: 4px; height: 4px; }

QToolBar#toolbar {
  background: rgb(13, 82, 123);
  border: none;
  border-bottom-left-radius: 8px;
  border-bottom-right-radius: 8px;
  padding: 0px 4px;
  spacing: 2px;
}
QToolBar#toolbar QToolButton {
  color: white;
  background: transparent;
  border: 1px solid transparent;
  border-radius: 4px;
  padding: 4px;
}
QToolBar#toolbar QToolButton:hover { background: rgb(28, 110, 160); border-color: rgb(66, 146, 196); }
QToolBar#toolbar QToolButton:pressed { background: rgb(8, 58, 90); }
QToolBar#toolbar QToolButton:disabled { color: rgb(120, 160, 185); }

QDockWidget { color: white; titlebar-close-icon: none; }
QDockWidget::title {
  background: rgb(13, 82, 123);
  padding: 4px 6px;
  text-align: left;
}
QTabBar::tab {
  background: rgb(29, 96, 138);
  color: rgb(214, 231, 243);
  padding: 5px 10px;
  border: none;
  margin-right: 1px;
}
QTabBar::tab:selected { background: rgb(244, 248, 251); color: rgb(13, 82, 123); }
QTabBar::tab:hover:!selected { background: rgb(45, 120, 166); }

QWidget#savingoptions, QFrame#beforeframe, QFrame#afterframe { background: rgb(244, 248, 251); }
QWidget#savingoptions QLabel, QWidget#savingoptions QCheckBox { color: rgb(13, 52, 80); }

QTableView, QTreeView, QListView, QPlainTextEdit {
  background: white;
  alternate-background-color: rgb(238, 245, 250);
  color: rgb(20, 40, 60);
  border: 1px solid rgb(182, 204, 222);
  selection-background-color: rgb(36, 124, 188);
  selection-color: white;
  gridline-color: rgb(214, 226, 236);
}
QHeaderView::section {
  background: rgb(226, 237, 246);
  color: rgb(13, 52, 80);
  border: none;
  border-right: 1px solid rgb(198, 216, 230);
  border-bottom: 1px solid rgb(198, 216, 230);
  padding: 3px 6px;
}

QLineEdit, QComboBox, QSpinBox {
  background: white;
  color: rgb(20, 40, 60);
  border: 1px solid rgb(160, 190, 214);
  border-radius: 0px;
  padding: 0px 4px;
  selection-background-color: rgb(36, 124, 188);
}
QLineEdit:focus, QComboBox:focus, QSpinBox:focus { border-color: rgb(36, 124, 188); }
QComboBox QAbstractItemView { background: white; color: rgb(20, 40, 60); }

QPushButton {
  background: rgb(13, 82, 123);
  color: white;
  border: none;
  padding: 4px 12px;
}
QPushButton:hover { background: rgb(28, 110, 160); }
QPushButton:pressed { background: rgb(8, 58, 90); }
QPushButton:disabled { background: rgb(150, 176, 196); }

QStatusBar { background: rgb(13, 82, 123); color: white; }
QStatusBar::item { border: none; }
QStatusBar QLabel { color: white; padding: 0px 6px; }
QProgressBar {
  background: rgb(8, 58, 90);
  color: white;
  border: none;
  text-align: center;
  min-height: 14px;
  max-height: 14px;
}
QProgressBar::chunk { background: rgb(62, 160, 224); }

QMenu { background: white; color: rgb(20, 40, 60); border: 1px solid rgb(160, 190, 214); }
QMenu::item:selected { background: rgb(36, 124, 188); color: white; }
QMenu::item:disabled { color: rgb(160, 170, 180); }
QDialog QLabel { color: rgb(13, 52, 80); }
)");
}

}  // namespace scalvo
