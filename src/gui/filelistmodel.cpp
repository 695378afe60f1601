/*
 * Presents the FileList rows as a four-column table for the grid. The model owns no rows: it reads
 * files_ on each call and keeps only shown_, the row count the view was last told about. After the
 * job core changes the list, the window calls ShowAppendedRows, Reload or OrientationsChanged, and
 * the model turns that into the matching Qt notification. Rows dragged inside the grid are packed
 * by mimeData as comma-separated indexes under kRowsMimeType and unpacked by DraggedRows.
 */
#include "gui/filelistmodel.h"

#include <QMimeData>
#include <algorithm>
#include <set>

#include "job/filelist.h"

namespace scalvo {

// shown_ starts at the current count, so rows already on the list are visible as soon as the view
// attaches.
FileListModel::FileListModel(FileList& files, QObject* parent)
    : QAbstractTableModel(parent), files_(files), shown_(files.Count()) {}

QStringList FileListModel::OrientationTexts() {
  QStringList texts;
  for (const char* text : {kOrientationAsIs, kOrientationRotate90CW, kOrientationRotate90CCW,
                           kOrientationRotate180, kOrientationFlipLeft, kOrientationFlipDown})
    texts << QString::fromUtf8(text);
  return texts;
}

void FileListModel::ShowAppendedRows() {
  const int count = files_.Count();
  // Fewer rows than shown means some were removed, which an insert cannot express, so the view is
  // reset instead (shown 10, count 7 leads to Reload).
  if (count < shown_) return Reload();
  if (count == shown_) return;
  // Only the new tail is announced: shown 3 and count 5 insert rows 3 and 4.
  beginInsertRows({}, shown_, count - 1);
  shown_ = count;
  endInsertRows();
}

void FileListModel::Reload() {
  beginResetModel();
  shown_ = files_.Count();
  endResetModel();
}

void FileListModel::OrientationsChanged() {
  if (shown_ > 0) emit dataChanged(index(0, Col_Orientation), index(shown_ - 1, Col_Orientation));
}

int FileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : shown_;
}

int FileListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  // The bound is the list's own count rather than shown_, so a row is never read past the end of
  // files_.
  if (!index.isValid() || index.row() >= files_.Count()) return {};
  if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole) return {};
  const FileRow& row = files_.Row(index.row());
  // Every column's tooltip is the full name, formed by joining the path and the filename as they
  // are stored.
  if (role == Qt::ToolTipRole) return QString::fromStdString(row.Col_FilePath + row.Col_Filename);
  switch (index.column()) {
    case Col_Filename:
      return QString::fromStdString(row.Col_Filename);
    case Col_Orientation:
      return QString::fromStdString(row.Col_Orientation);
    case Col_FilePath:
      return QString::fromStdString(row.Col_FilePath);
    case Col_ActualPath:
      return QString::fromStdString(row.Col_ActualPath);
  }
  return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // Row headers count from 1 while model rows count from 0.
  if (orientation == Qt::Vertical) return section + 1;
  static const char* const kHeaders[ColumnCount] = {"Filename", "Orientation", "File Path",
                                                    "Actual Path"};
  return section >= 0 && section < ColumnCount ? QString(kHeaders[section]) : QVariant();
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
  // The invalid index stands for the table itself, so this flag lets drops land on the grid
  // outside any cell.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
  if (index.column() == Col_Orientation) flags |= Qt::ItemIsEditable;
  return flags;
}

bool FileListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || index.column() != Col_Orientation || index.row() >= files_.Count())
    return false;
  // Only the six texts pass, so "EXIF", which the menus offer, is refused here.
  if (!OrientationTexts().contains(value.toString())) return false;
  files_.SetSelectedOrientation({index.row()}, value.toString().toStdString());
  emit dataChanged(index, index);
  return true;
}

QStringList FileListModel::mimeTypes() const {
  return {kRowsMimeType, "text/uri-list"};
}

QMimeData* FileListModel::mimeData(const QModelIndexList& indexes) const {
  // The set removes duplicates and sorts: four selected cells of row 2 plus one of row 0 give
  // "0,2".
  std::set<int> rows;
  for (const QModelIndex& index : indexes) rows.insert(index.row());
  QStringList text;
  for (int row : rows) text << QString::number(row);
  auto* data = new QMimeData;
  data->setData(kRowsMimeType, text.join(',').toLatin1());
  return data;
}

QList<int> FileListModel::DraggedRows(const QMimeData& data) {
  QList<int> rows;
  if (!data.hasFormat(kRowsMimeType)) return rows;
  for (const QByteArray& part : data.data(kRowsMimeType).split(',')) {
    bool ok = false;
    const int row = part.toInt(&ok);
    // Parts that do not parse as integers are dropped, not reported.
    if (ok) rows << row;
  }
  return rows;
}

}  // namespace scalvo
