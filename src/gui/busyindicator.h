// BusyIndicator: a small circle of dots that turns while the program is busy.
#pragma once

#include <QTimer>
#include <QWidget>

namespace scalvo {

class BusyIndicator : public QWidget {
  Q_OBJECT

 public:
  explicit BusyIndicator(QWidget* parent = nullptr);

  void SetActive(bool active);
  bool Active() const { return timer_.isActive(); }

  QSize sizeHint() const override { return {20, 20}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static constexpr int kDots = 8;
  QTimer timer_;
  int step_ = 0;
};

}  // namespace scalvo
