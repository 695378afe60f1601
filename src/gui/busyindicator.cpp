/*
 * Paints eight dots on a ring. While active, a 90 ms timer moves the bright head dot one place per
 * tick. The timer's running state is itself the active flag.
 */
#include "gui/busyindicator.h"

#include <QPainter>
#include <cmath>

namespace scalvo {

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent) {
  setFixedSize(sizeHint());
  timer_.setInterval(90);
  connect(&timer_, &QTimer::timeout, this, [this] {
    step_ = (step_ + 1) % kDots;
    update();
  });
}

void BusyIndicator::SetActive(bool active) {
  if (active == Active()) return;
  if (active)
    timer_.start();
  else
    timer_.stop();
  setEnabled(active);
  update();
}

void BusyIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QPointF centre = QRectF(rect()).center();
  const double radius = std::min(width(), height()) / 2.0 - 3;
  const QColor colour = palette().color(QPalette::Highlight);
  for (int i = 0; i < kDots; ++i) {
    const double angle = 2 * M_PI * i / kDots;
    QColor dot = colour;
    // Idle: one faint ring. Busy: a bright head with a fading tail.
    const int age = (step_ - i + kDots) % kDots;
    dot.setAlphaF(Active() ? 1.0 - 0.11 * age : 0.25);
    painter.setBrush(dot);
    painter.drawEllipse(centre + QPointF(std::cos(angle), std::sin(angle)) * radius, 2.0, 2.0);
  }
}

}  // namespace scalvo
