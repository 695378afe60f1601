/*
 * A table view over the file list that selects whole rows and takes two kinds of drop. Its own
 * rows are reported as rowsDragged, with the insertion point from DropTarget. Local files from
 * outside are reported as itemsDropped. Accepts decides both drag-over and drop, so refused data
 * never reaches the handlers.
 */
#include "gui/filegrid.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QUrl>
#include <set>

#include "gui/filelistmodel.h"

namespace scalvo {

FileGrid::FileGrid(QWidget* parent) : QTableView(parent) {
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);  // the orientation cell opens on a click
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::MoveAction);
  setDropIndicatorShown(true);
  setWordWrap(false);
  verticalHeader()->setDefaultSectionSize(22);
  horizontalHeader()->setHighlightSections(false);
  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    if (index.column() == FileListModel::Col_Orientation) edit(index);
  });
}

std::vector<int> FileGrid::SelectedRows() const {
  // The set sorts the rows ascending and drops duplicates, whatever order the selection model
  // lists them in.
  std::set<int> rows;
  if (selectionModel())
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows.insert(index.row());
  return {rows.begin(), rows.end()};
}

bool FileGrid::Accepts(const QMimeData& data) const {
  if (data.hasFormat(FileListModel::kRowsMimeType)) return rowMovingEnabled_;
  for (const QUrl& url : data.urls())
    if (url.isLocalFile()) return true;
  return false;
}

void FileGrid::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData() && Accepts(*event->mimeData()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void FileGrid::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData() && Accepts(*event->mimeData()))
    event->acceptProposedAction();
  else
    event->ignore();
}

int FileGrid::DropTarget(const QPoint& pos) const {
  const int row = rowAt(pos.y());
  // Below the last row, or on an empty grid, the drop goes to the end.
  if (row < 0) return model() ? model()->rowCount() : 0;
  // With rows 22 pixels high and row 2 starting at y 44, a drop at y 55 or lower goes before row
  // 3, and one at y 54 goes before row 2.
  const bool lowerHalf = pos.y() >= rowViewportPosition(row) + rowHeight(row) / 2;
  return lowerHalf ? row + 1 : row;
}

void FileGrid::dropEvent(QDropEvent* event) {
  const QMimeData* data = event->mimeData();
  if (!data || !Accepts(*data)) return event->ignore();
  if (data->hasFormat(FileListModel::kRowsMimeType)) {
    emit rowsDragged(FileListModel::DraggedRows(*data), DropTarget(event->position().toPoint()));
    // The rows are already in place: a move reported back would make the view remove them.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return;
  }
  QStringList names;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) names << url.toLocalFile();
  event->acceptProposedAction();
  emit itemsDropped(names);
}

}  // namespace scalvo
