/*
 * Replaces a dock widget's title bar with a caption and a checkable pin whose checked state means
 * docked. Toggling the pin floats or docks the dock, and the dock's own title and floating changes
 * flow back into the caption and the pin. Sync blocks the pin's signals so that updating it never
 * runs pinToggled again.
 */
#include "gui/paneltitlebar.h"

#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace scalvo {

namespace {

// A drawing pin: upright when pinned, tilted when pulled.
QIcon PinIcon() {
  QIcon icon;
  // Two 16x16 pixmaps: the On one is shown while the pin is checked, the Off one while it is not.
  for (const bool pinned : {true, false}) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(13, 82, 123), 1.5));
    if (!pinned) {
      // A quarter turn about the pixmap's centre (8, 8) lays the unpinned pin on its side.
      p.translate(8, 8);
      p.rotate(-90);
      p.translate(-8, -8);
    }
    p.setBrush(QColor(13, 82, 123));
    p.drawRect(QRectF(5, 2, 6, 6));
    p.drawLine(QPointF(3, 8), QPointF(13, 8));
    p.drawLine(QPointF(8, 8), QPointF(8, 14));
    p.end();
    icon.addPixmap(pixmap, QIcon::Normal, pinned ? QIcon::On : QIcon::Off);
  }
  return icon;
}

}  // namespace

PanelTitleBar::PanelTitleBar(QDockWidget* dock) : QWidget(dock), dock_(dock) {
  setObjectName(dock->objectName() + "titlebar");
  caption_ = new QLabel(dock->windowTitle());
  caption_->setObjectName("paneltitle");
  pin_ = new QToolButton;
  pin_->setObjectName(dock->objectName() + "pin");
  pin_->setCheckable(true);
  pin_->setChecked(true);
  pin_->setAutoRaise(true);
  pin_->setIcon(PinIcon());
  pin_->setToolTip("Pinned: the panel stays in its place. Unpin it to float it.");

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 2, 2, 2);
  layout->addWidget(caption_, 1);
  layout->addWidget(pin_);

  connect(pin_, &QToolButton::toggled, this, &PanelTitleBar::pinToggled);
  connect(dock, &QDockWidget::windowTitleChanged, caption_, &QLabel::setText);
  // Floated or docked by dragging or double-clicking the title: the pin follows.
  connect(dock, &QDockWidget::topLevelChanged, this, &PanelTitleBar::Sync);
  dock->setTitleBarWidget(this);
}

void PanelTitleBar::pinToggled(bool pinned) {
  // Nothing to do when the dock is already in the state the pin asks for.
  if (dock_->isFloating() == !pinned) return;
  dock_->setFloating(!pinned);
  // Raising brings the re-docked panel to the front of its tab group.
  if (pinned) dock_->raise();
}

void PanelTitleBar::Sync() {
  // Without the blocker, setChecked would emit toggled and pinToggled would act on a change the
  // dock has already made.
  const QSignalBlocker blocker(pin_);
  pin_->setChecked(!dock_->isFloating());
}

}  // namespace scalvo
