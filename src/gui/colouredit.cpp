/*
 * Pairs a hex text field with a swatch button. Typing updates the swatch and reports only
 * seven-character values, while the swatch runs the supplied chooser and reports its pick. SetText
 * shows a value without emitting colourEdited.
 */
#include "gui/colouredit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolButton>

namespace scalvo {

ColourEdit::ColourEdit(Chooser choose, QWidget* parent)
    : QWidget(parent), choose_(std::move(choose)), edit_(new QLineEdit), swatch_(new QToolButton) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  swatch_->setObjectName("swatch");
  swatch_->setFixedWidth(28);
  swatch_->setToolTip(tr("Choose a colour"));
  // Accepts a '#' and up to six hex digits, so a length of 7 is the only complete form.
  edit_->setValidator(
      new QRegularExpressionValidator(QRegularExpression("#[0-9A-Fa-f]{0,6}"), edit_));
  layout->addWidget(swatch_);
  layout->addWidget(edit_, 1);
  setFocusProxy(edit_);

  connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
    ShowSwatch();
    if (text.size() == 7) emit colourEdited(text);  // half-typed colours are not values
  });
  connect(swatch_, &QToolButton::clicked, this, &ColourEdit::swatchClick);
}

QString ColourEdit::Text() const {
  return edit_->text();
}

void ColourEdit::SetText(const QString& text) {
  if (edit_->text() != text) edit_->setText(text);
  ShowSwatch();
}

void ColourEdit::ShowSwatch() {
  const QColor colour = QColor::fromString(edit_->text());
  swatch_->setStyleSheet(
      colour.isValid() && edit_->text().size() == 7
          ? QString("background: %1; border: 1px solid #5b7fa3;").arg(colour.name())
          : QString());
}

void ColourEdit::swatchClick() {
  const std::optional<QColor> chosen = choose_(QColor::fromString(edit_->text()));
  // An empty result means the chooser was cancelled; SetText emits nothing, so the signal is sent
  // here.
  if (!chosen) return;
  SetText(chosen->name(QColor::HexRgb).toUpper());
  emit colourEdited(edit_->text());
}

}  // namespace scalvo
