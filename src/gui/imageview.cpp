#include "gui/imageview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <algorithm>
#include <cstring>

namespace scalvo {

namespace {

// An im24RGB copy in memory (alpha merged onto white) as a QImage of the same bytes.
QImage ToQImage(TImBitmap& display) {
  display.SetPixelFormat(im24RGB);
  if (display.HasAlphaChannel()) display.RemoveAlphaChannel(true, 0xFFFFFF);
  if (display.IsEmpty() || display.PixelFormat() != im24RGB) return {};
  QImage image(display.Width(), display.Height(), QImage::Format_BGR888);
  for (int y = 0; y < display.Height(); ++y)
    std::memcpy(image.scanLine(y), display.ScanLine(y), std::size_t(display.Width()) * 3);
  return image;
}

}  // namespace

TImageView::TImageView(QWidget* parent) : QWidget(parent) {
  // The pane's picture lives in a temporary file whatever its size: a pane must not hold
  // a second full-size copy of a picture the run already holds in memory. Only the
  // display copy, at most the pane's size, is in memory.
  holder_.Bitmap().MinFileSize = 0;
  holder_.Bitmap().SetLocation(imFile);
  setAutoFillBackground(false);
  setMinimumSize(32, 32);
  band_ = new QRubberBand(QRubberBand::Rectangle, this);
}

TImageView::~TImageView() = default;

void TImageView::PictureChanged() {
  cache_ = QImage();
  SetSelection({});
  update();
}

void TImageView::ShowCopyOf(const TImBitmap& picture, TPaneScale scale) {
  TImBitmap& pane = holder_.Bitmap();
  if (scale == TPaneScale::Always ||
      (scale == TPaneScale::WhenWider && picture.Width() > width())) {
    // ResampleTo only reads its source.
    TImageProc reader(const_cast<TImBitmap*>(&picture));
    reader.ResampleTo(pane, 2 * width(), -1, rfNone, true);
  } else {
    pane.Assign(picture);
  }
  PictureChanged();
}

void TImageView::ScalePaneCopy() {
  holder_.Proc().Resample(2 * width(), -1, rfNone, true);
  PictureChanged();
}

void TImageView::Clear() {
  holder_.FreeImage();
  PictureChanged();
}

QSize TImageView::FitSize(QSize picture, QSize pane) {
  if (picture.isEmpty() || pane.isEmpty()) return {};
  if (picture.width() <= pane.width() && picture.height() <= pane.height()) return picture;
  return picture.scaled(pane, Qt::KeepAspectRatio).expandedTo({1, 1});
}

QRect TImageView::DisplayRect() const {
  const TImBitmap& picture = holder_.Bitmap();
  if (picture.IsEmpty()) return {};
  const QSize size = FitSize({picture.Width(), picture.Height()}, this->size());
  if (size.isEmpty()) return {};
  // Centred in the pane.
  return {QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size};
}

QPoint TImageView::ToPicture(QPoint point, QRect display, QSize pictureSize) {
  if (display.isEmpty()) return {};
  const auto map = [](int v, int origin, int shown, int full) {
    const long long scaled = (long long)(v - origin) * full / shown;
    return int(std::clamp<long long>(scaled, 0, full));
  };
  return {map(point.x(), display.x(), display.width(), pictureSize.width()),
          map(point.y(), display.y(), display.height(), pictureSize.height())};
}

QRect TImageView::Selection() const {
  if (selection_.isEmpty()) return {};
  const TImBitmap& picture = holder_.Bitmap();
  const QSize size(picture.Width(), picture.Height());
  const QRect display = DisplayRect();
  const QPoint topLeft = ToPicture(selection_.topLeft(), display, size);
  // QRect's right edge is the last pixel inside: the far corner is one past it.
  const QPoint farCorner = ToPicture(selection_.bottomRight() + QPoint(1, 1), display, size);
  return QRect(topLeft, farCorner - QPoint(1, 1));
}

const QImage& TImageView::DisplayImage() {
  const QRect display = DisplayRect();
  if (display.isEmpty()) {
    cache_ = QImage();
    return cache_;
  }
  if (cache_.size() == display.size()) return cache_;
  TImBitmap& picture = holder_.Bitmap();
  TImBitmap shown;
  shown.SetLocation(imMemory);
  if (display.size() == QSize(picture.Width(), picture.Height()))
    shown.Assign(picture);
  else
    holder_.Proc().ResampleTo(shown, display.width(), display.height(), rfLanczos3, false);
  cache_ = ToQImage(shown);
  return cache_;
}

void TImageView::SetSelection(const QRect& rect) {
  selection_ = rect;
  band_->setGeometry(rect);
  band_->setVisible(!rect.isEmpty());
  emit selectionChanged();
}

void TImageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  const QImage& image = DisplayImage();
  if (!image.isNull()) painter.drawImage(DisplayRect().topLeft(), image);
}

void TImageView::resizeEvent(QResizeEvent* event) {
  // The selection was drawn on the old layout.
  SetSelection({});
  QWidget::resizeEvent(event);
}

void TImageView::mousePressEvent(QMouseEvent* event) {
  const QRect display = DisplayRect();
  if (!selectionEnabled_ || event->button() != Qt::LeftButton ||
      !display.contains(event->position().toPoint()))
    return QWidget::mousePressEvent(event);
  dragging_ = true;
  anchor_ = event->position().toPoint();
  SetSelection({});
}

void TImageView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return QWidget::mouseMoveEvent(event);
  const QRect rect = QRect(anchor_, event->position().toPoint()).normalized();
  SetSelection(rect.intersected(DisplayRect()));
}

void TImageView::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // A click without a drag selects nothing.
  if (event->position().toPoint() != anchor_) mouseMoveEvent(event);
  dragging_ = false;
}

}  // namespace scalvo
