/*
 * Supplies the combo-box editor for orientation cells: createEditor fills it with the model's
 * orientation texts and opens its list at once, setEditorData selects the cell's current text, and
 * setModelData writes the chosen text back through EditRole.
 */
#include "gui/orientationdelegate.h"

#include <QComboBox>
#include <QTimer>

#include "gui/filelistmodel.h"

namespace scalvo {

QWidget* OrientationDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex&) const {
  auto* box = new QComboBox(parent);
  box->setObjectName("orientationeditor");
  box->addItems(FileListModel::OrientationTexts());
  // A choice is final: write it and close, without waiting for the focus to move.
  connect(box, &QComboBox::activated, this, [this, box] {
    // The delegate's methods are const but emitting needs a non-const object; commitData makes the
    // view call setModelData before closeEditor removes the box.
    auto* self = const_cast<OrientationDelegate*>(this);
    emit self->commitData(box);
    emit self->closeEditor(box);
  });
  // A zero delay runs showPopup from the event loop, after the view has placed and shown the
  // editor.
  QTimer::singleShot(0, box, &QComboBox::showPopup);
  return box;
}

void OrientationDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* box = static_cast<QComboBox*>(editor);
  // findText gives -1 for a text not in the list, which leaves the box with no current item.
  box->setCurrentIndex(box->findText(index.data(Qt::EditRole).toString()));
}

void OrientationDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                       const QModelIndex& index) const {
  model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
}

}  // namespace scalvo
