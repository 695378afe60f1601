// TImageView: a pane that shows one picture shrunk to fit (never enlarged) on white, with
// an optional rubber-band selection in the picture's pixels.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

#include "job/imageholder.h"

class QRubberBand;

namespace scalvo {

enum class TPaneScale { None, WhenWider, Always };

class TImageView : public QWidget {
  Q_OBJECT

 public:
  explicit TImageView(QWidget* parent = nullptr);
  ~TImageView() override;

  // The pane's own picture with its file and processing objects. Call PictureChanged
  // after changing it.
  TImageHolder& Holder() { return holder_; }
  const TImBitmap& Picture() const { return holder_.Bitmap(); }
  // Drops the display copy and the selection, and repaints.
  void PictureChanged();

  // The pane's picture becomes a copy of picture, scaled as ScalePaneCopy would scale it
  // (always, or when it is wider than the pane), without a full-size copy on the way.
  void ShowCopyOf(const TImBitmap& picture, TPaneScale scale);
  // Scales the pane's picture to twice the pane's width, in proportion, without
  // filtering (the display shrinks it again).
  void ScalePaneCopy();
  void Clear();

  // The before pane draws selections with the left mouse button.
  void SetSelectionEnabled(bool enabled) { selectionEnabled_ = enabled; }
  bool HasSelection() const { return !selection_.isEmpty(); }
  // The selection in the picture's pixels (right and bottom exclusive: x() + width()).
  QRect Selection() const;
  // Where the picture is drawn in the pane.
  QRect DisplayRect() const;

  // The picture's size shrunk in proportion to fit pane; never larger than picture.
  static QSize FitSize(QSize picture, QSize pane);
  // A point of the pane in the pixels of a picture of pictureSize drawn into display,
  // clamped to the picture (a corner may lie on its far edge).
  static QPoint ToPicture(QPoint point, QRect display, QSize pictureSize);

 signals:
  void selectionChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // The picture resampled with Lanczos3 to the display size, made once per size.
  const QImage& DisplayImage();
  void SetSelection(const QRect& rect);

  TImageHolder holder_;
  QImage cache_;
  bool selectionEnabled_ = false;
  bool dragging_ = false;
  QPoint anchor_;
  QRect selection_;  // in pane coordinates, inside DisplayRect()
  QRubberBand* band_ = nullptr;
};

}  // namespace scalvo
