// FileListModel: the job's file list as the grid shows it. The rows live in FileList; the
// window tells the model what the job core did to them.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>

namespace scalvo {

class FileList;

class FileListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { Col_Filename, Col_Orientation, Col_FilePath, Col_ActualPath, ColumnCount };
  // Rows dragged inside the grid travel as their indexes under this type.
  static constexpr const char* kRowsMimeType = "application/x-scalvo-rows";

  explicit FileListModel(FileList& files, QObject* parent = nullptr);

  // The six orientation texts in menu order.
  static QStringList OrientationTexts();

  // Rows appended by the job core since the grid last looked (a search shows them as they
  // are found).
  void ShowAppendedRows();
  // Rows removed or reordered.
  void Reload();
  // Orientation texts changed.
  void OrientationsChanged();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Only the orientation column is editable; it takes one of the six texts.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }

  // The row indexes carried by a drag of rows, or none.
  static QList<int> DraggedRows(const QMimeData& data);

 private:
  FileList& files_;
  int shown_ = 0;  // rows the grid knows of
};

}  // namespace scalvo
