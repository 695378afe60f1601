// ColourEdit: a colour value as "#RRGGBB" text with a swatch that opens a colour dialog.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QToolButton;

namespace scalvo {

class ColourEdit : public QWidget {
  Q_OBJECT

 public:
  using Chooser = std::function<std::optional<QColor>(const QColor& initial)>;

  explicit ColourEdit(Chooser choose, QWidget* parent = nullptr);

  QString Text() const;
  // Shows a value; emits nothing.
  void SetText(const QString& text);

  QLineEdit* Edit() const { return edit_; }
  QToolButton* Swatch() const { return swatch_; }

 signals:
  // The user typed a complete colour or chose one in the dialog.
  void colourEdited(const QString& text);

 private:
  void swatchClick();
  void ShowSwatch();

  Chooser choose_;
  QLineEdit* edit_;
  QToolButton* swatch_;
};

}  // namespace scalvo
