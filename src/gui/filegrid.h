// FileGrid: the file list grid. Whole rows are selected; rows are dragged to new places;
// files and folders dropped from outside are handed on; the orientation drop-down opens on
// the first click.
#pragma once

#include <QTableView>
#include <vector>

namespace scalvo {

class FileGrid : public QTableView {
  Q_OBJECT

 public:
  explicit FileGrid(QWidget* parent = nullptr);

  // Selected rows, in list order.
  std::vector<int> SelectedRows() const;
  // Off while a run walks the rows by index.
  void SetRowMovingEnabled(bool enabled) { rowMovingEnabled_ = enabled; }

 signals:
  // Local files and folders dropped from outside, in the order given.
  void itemsDropped(const QStringList& names);
  // Rows dragged to just before row target (target == row count for the end).
  void rowsDragged(const QList<int>& rows, int target);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  bool Accepts(const QMimeData& data) const;
  // The row a drop at pos goes before: the lower half of a row means after it.
  int DropTarget(const QPoint& pos) const;

  bool rowMovingEnabled_ = true;
};

}  // namespace scalvo
