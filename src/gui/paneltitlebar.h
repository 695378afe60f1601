// PanelTitleBar: the title bar of a tabbed panel, with a pin. Pinned, the panel stays
// docked in its tab group; pulling the pin floats it as a window of its own, and pinning
// it again docks it where it was.
#pragma once

#include <QWidget>

class QDockWidget;
class QLabel;
class QToolButton;

namespace scalvo {

class PanelTitleBar : public QWidget {
  Q_OBJECT

 public:
  // Becomes dock's title bar; the pin is named dock's name + "pin".
  explicit PanelTitleBar(QDockWidget* dock);

  QToolButton* Pin() const { return pin_; }

 private:
  void pinToggled(bool pinned);
  void Sync();

  QDockWidget* dock_;
  QLabel* caption_ = nullptr;
  QToolButton* pin_ = nullptr;
};

}  // namespace scalvo
