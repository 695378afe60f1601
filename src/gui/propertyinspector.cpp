/*
 * Builds a two-column tree of job options from JobSettings::Options: one bold row per requested
 * group and one row per option of that group, with an editor widget in the value column. Each Make
 * function registers under the option's name a refresher that reads the value from the settings
 * and shows it, and connects the widget's edit signal so that edits are written back into the
 * settings. Refresh runs that refresher, so a change made elsewhere reaches the widget. The
 * items_, editors_ and refreshers_ maps are all keyed by option name.
 */
#include "gui/propertyinspector.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <algorithm>

#include "gui/colouredit.h"
#include "job/caption/fontlookup.h"

namespace scalvo {

namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

QString PropertyInspector::GroupCaption(TOptionGroup group) {
  // The namespace qualification is needed: an unqualified call here would find this static member
  // itself and recurse.
  return scalvo::GroupCaption(group);
}

PropertyInspector::PropertyInspector(JobSettings& settings, const std::vector<TOptionGroup>& groups,
                                     ColourChooser chooseColour, QWidget* parent)
    : QTreeWidget(parent), settings_(settings), chooseColour_(std::move(chooseColour)) {
  setColumnCount(2);
  setHeaderLabels({"Property", "Value"});
  // The caption column starts at kCaptionWidth but can be dragged; the value column stretches over
  // the rest.
  header()->setSectionResizeMode(0, QHeaderView::Interactive);
  header()->resizeSection(0, kCaptionWidth);
  header()->setStretchLastSection(true);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  setUniformRowHeights(true);
  setIndentation(14);
  setRootIsDecorated(true);

  for (TOptionGroup group : groups) {
    auto* groupItem = new QTreeWidgetItem(this, {GroupCaption(group)});
    groupItem->setFirstColumnSpanned(true);
    // Only enabled: group and option rows can be neither selected nor edited, so all input goes
    // through the editor widgets.
    groupItem->setFlags(Qt::ItemIsEnabled);
    QFont bold = font();
    bold.setBold(true);
    groupItem->setFont(0, bold);
    groupItem->setSizeHint(0, QSize(0, kRowHeight));
    for (const TOptionInfo& option : JobSettings::Options()) {
      if (option.Group != group) continue;
      // Options are visited in the order Options() lists them, so a child finds its parent row
      // only if the parent was built earlier; otherwise the row goes straight under the group row.
      const auto parentRow = items_.find(option.Parent);
      QTreeWidgetItem* parentItem = parentRow == items_.end() ? groupItem : parentRow->second;
      auto* item = new QTreeWidgetItem(parentItem, {Q(option.Caption)});
      item->setFlags(Qt::ItemIsEnabled);
      item->setSizeHint(0, QSize(0, kRowHeight));
      item->setToolTip(0, Q(option.Name));
      items_[option.Name] = item;
      QWidget* editor = MakeEditor(option);
      editor->setFixedHeight(kRowHeight);
      editors_[option.Name] = editor;
      setItemWidget(item, 1, editor);
      // Shows the current value at once; each Make function registers a refresher before
      // returning, since calling an empty std::function entry would throw std::bad_function_call.
      refreshers_[option.Name]();
    }
  }
  // Child rows would otherwise start collapsed under their parents.
  expandAll();
}

void PropertyInspector::Refresh(const std::string& name) {
  const auto found = refreshers_.find(name);
  if (found != refreshers_.end()) found->second();
}

QTreeWidgetItem* PropertyInspector::Item(const std::string& name) const {
  const auto found = items_.find(name);
  return found == items_.end() ? nullptr : found->second;
}

QWidget* PropertyInspector::Editor(const std::string& name) const {
  const auto found = editors_.find(name);
  return found == editors_.end() ? nullptr : found->second;
}

QWidget* PropertyInspector::MakeEditor(const TOptionInfo& option) {
  switch (option.Kind) {
    case TOptionKind::Choice: {
      QStringList entries;
      for (const std::string& value : option.Values) entries << Q(value);
      return MakeChoice(option, entries);
    }
    case TOptionKind::FontName: {
      // The fonts the caption can draw with, as fontconfig finds them.
      QStringList families;
      for (const std::string& family : InstalledFontFamilies()) families << Q(family);
      // The default may be a name that only an alias provides ("Arial").
      if (!families.contains(Q(option.Default))) families.prepend(Q(option.Default));
      return MakeChoice(option, families);
    }
    case TOptionKind::Check:
      return MakeCheck(option);
    case TOptionKind::Spin:
      return MakeSpin(option);
    case TOptionKind::TrackBar:
      return MakeTrackBar(option);
    case TOptionKind::Colour:
      return MakeColour(option);
    case TOptionKind::WholeNumber:
    case TOptionKind::FreeText:
    case TOptionKind::FolderBox:
      return MakeText(option);
  }
  // Reached only for a Kind value outside the listed cases; such an option gets a plain text edit.
  return MakeText(option);
}

QWidget* PropertyInspector::MakeChoice(const TOptionInfo& option, const QStringList& entries) {
  auto* box = new QComboBox;
  box->setObjectName(Q(option.Name));
  box->addItems(entries);
  box->setMaxVisibleItems(16);
  const std::string name = option.Name;
  refreshers_[name] = [this, box, name] {
    // Blocking keeps setCurrentIndex and addItem from firing currentIndexChanged and writing the
    // shown value straight back into the settings.
    const QSignalBlocker quiet(box);
    const QString text = Q(settings_.Text(name));
    // The match is exact and case-sensitive, so a stored "arial" does not select "Arial" and is
    // appended as an entry of its own.
    int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {  // a font that is not installed here still shows its name
      box->addItem(text);
      index = box->count() - 1;
    }
    box->setCurrentIndex(index);
  };
  connect(box, &QComboBox::currentIndexChanged, this, [this, box, name](int index) {
    // Index -1 means the box has no current item; it is not written.
    if (index >= 0) settings_.Set(name, box->itemText(index).toStdString());
  });
  return box;
}

QWidget* PropertyInspector::MakeCheck(const TOptionInfo& option) {
  auto* check = new QCheckBox;
  check->setObjectName(Q(option.Name));
  const std::string name = option.Name;
  refreshers_[name] = [this, check, name] {
    const QSignalBlocker quiet(check);
    check->setChecked(settings_.Checked(name));
  };
  connect(check, &QCheckBox::toggled, this,
          [this, name](bool checked) { settings_.SetChecked(name, checked); });
  return check;
}

QWidget* PropertyInspector::MakeSpin(const TOptionInfo& option) {
  auto* spin = new QSpinBox;
  spin->setObjectName(Q(option.Name));
  // setValue clamps to this range with signals blocked, so for a range of 0 to 100 a stored 150
  // shows as 100 while the settings keep 150 until the user edits.
  spin->setRange(option.Minimum, option.Maximum);
  spin->setSingleStep(option.Step);
  const std::string name = option.Name;
  refreshers_[name] = [this, spin, name] {
    const QSignalBlocker quiet(spin);
    spin->setValue(settings_.Number(name));
  };
  connect(spin, &QSpinBox::valueChanged, this,
          [this, name](int value) { settings_.Set(name, std::to_string(value)); });
  return spin;
}

QWidget* PropertyInspector::MakeTrackBar(const TOptionInfo& option) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 4, 0);
  auto* slider = new QSlider(Qt::Horizontal);
  slider->setObjectName(Q(option.Name));
  slider->setRange(option.Minimum, option.Maximum);
  auto* value = new QLabel;
  value->setMinimumWidth(24);
  value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(slider, 1);
  layout->addWidget(value);
  const std::string name = option.Name;
  refreshers_[name] = [this, slider, value, name] {
    const QSignalBlocker quiet(slider);
    slider->setValue(settings_.Number(name));
    // The label takes the slider's value after clamping, so it always matches the slider's
    // position rather than the stored number.
    value->setNum(slider->value());
  };
  // valueChanged fires for every position while dragging, so each one is shown and written into
  // the settings.
  connect(slider, &QSlider::valueChanged, this, [this, value, name](int number) {
    value->setNum(number);
    settings_.Set(name, std::to_string(number));
  });
  return row;
}

QWidget* PropertyInspector::MakeColour(const TOptionInfo& option) {
  auto* edit = new ColourEdit(chooseColour_);
  edit->setObjectName(Q(option.Name));
  const std::string name = option.Name;
  refreshers_[name] = [this, edit, name] { edit->SetText(Q(settings_.Text(name))); };
  connect(edit, &ColourEdit::colourEdited, this,
          [this, name](const QString& text) { settings_.Set(name, text.toStdString()); });
  return edit;
}

QWidget* PropertyInspector::MakeText(const TOptionInfo& option) {
  auto* edit = new QLineEdit;
  edit->setObjectName(Q(option.Name));
  const std::string name = option.Name;
  refreshers_[name] = [this, edit, name] {
    const QString text = Q(settings_.Text(name));
    // setText does not emit textEdited, so a refresh is never written back as an edit.
    if (edit->text() != text) edit->setText(text);  // keeps the cursor while the user types
  };
  // textEdited fires only for user edits and carries every keystroke, so each partial text is
  // stored as it is typed.
  connect(edit, &QLineEdit::textEdited, this,
          [this, name](const QString& text) { settings_.Set(name, text.toStdString()); });
  return edit;
}

}  // namespace scalvo
