/*
 * Builds the about dialog: a gradient header with the version, a rule under it, a read-only text
 * box with the program description and an OK button that accepts the dialog. The widgets are made
 * once in the constructor. Prepare sets the version text and reloads the description.
 */
#include "gui/aboutbox.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace scalvo {

namespace {

const char* const kInfoText =
    "Norvale Scalvo resizes, converts and renames pictures in batches.\n"
    "\n"
    "Build a list with \"Load Files\", \"Load Folders\" or by dropping pictures on it, "
    "choose the options in the two property panels and the saving options, and press "
    "\"Start\". Double-click a file name to see it in the \"Before\" pane; with \"Enable "
    "Change Preview\" the \"After\" pane shows what the options make of it, without "
    "saving anything.\n"
    "\n"
    "Reads JPEG, PNG, TIFF and BMP. Writes JPEG, PNG, BMP, GIF, TIFF and JPEG 2000, with "
    "the EXIF and IPTC data of the source kept when asked.\n"
    "\n"
    "Runs without a window too: see scalvo-batch --help.\n"
    "\n"
    "The user guide opens with \"Help\".";

}  // namespace

Taboutbox::Taboutbox(QWidget* parent) : QDialog(parent) {
  setObjectName("aboutbox");
  setWindowTitle("About Norvale Scalvo");
  // A title but no title-bar buttons: "OK" closes it.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // The size is fixed, so the layout never reflows; the text box scrolls instead, and its vertical
  // bar is always shown.
  setFixedSize(445, 359);

  versioninfo_ = new QLabel;
  versioninfo_->setObjectName("versioninfo");
  QFont font = versioninfo_->font();
  font.setPointSize(16);
  font.setBold(true);
  font.setItalic(true);
  versioninfo_->setFont(font);
  versioninfo_->setMinimumHeight(48);
  // The selector uses the object name set above, so the gradient applies to this label alone.
  versioninfo_->setStyleSheet(
      "QLabel#versioninfo { color: #0D527B; padding-left: 8px; background: "
      "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFFFFF, stop:1 #DDE8F0); }");

  auto* line = new QFrame;
  line->setObjectName("aboutline");
  line->setFixedHeight(3);
  line->setStyleSheet("background: #0D527B;");

  infotext_ = new QPlainTextEdit;
  infotext_->setObjectName("infotext");
  infotext_->setReadOnly(true);
  infotext_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  okbutton_ = new QPushButton("OK");
  okbutton_->setObjectName("okbutton");
  // As the default button, OK is pressed by Enter anywhere in the dialog.
  okbutton_->setDefault(true);
  connect(okbutton_, &QPushButton::clicked, this, &Taboutbox::okbuttonClick);

  auto* buttons = new QHBoxLayout;
  // The stretch pushes OK to the right edge.
  buttons->addStretch();
  buttons->addWidget(okbutton_);
  auto* layout = new QVBoxLayout(this);
  // There are no side or top margins, so the header and rule span the full width; the inner body
  // layout adds its own insets around the text and the button.
  layout->setContentsMargins(0, 0, 0, 10);
  layout->addWidget(versioninfo_);
  layout->addWidget(line);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(10, 6, 10, 0);
  body->addWidget(infotext_, 1);
  body->addLayout(buttons);
  layout->addLayout(body, 1);
}

void Taboutbox::Prepare(const QString& versionText) {
  versioninfo_->setText(versionText);
  infotext_->clear();
  infotext_->setPlainText(kInfoText);
}

void Taboutbox::okbuttonClick() {
  accept();
}

}  // namespace scalvo
