// PropertyInspector: rows of job options in two columns, captions left and values right,
// grouped, with child rows under the row they belong to. Every edit goes straight into the
// job settings; Refresh shows a change made elsewhere.
#pragma once

#include <QTreeWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "job/jobsettings.h"

namespace scalvo {

class PropertyInspector : public QTreeWidget {
  Q_OBJECT

 public:
  using ColourChooser = std::function<std::optional<QColor>(const QColor& initial)>;
  static constexpr int kCaptionWidth = 250;
  static constexpr int kRowHeight = 20;

  // Shows the options of the given groups, in window order.
  PropertyInspector(JobSettings& settings, const std::vector<TOptionGroup>& groups,
                    ColourChooser chooseColour, QWidget* parent = nullptr);

  // Shows the current value of an option; names not shown here are ignored.
  void Refresh(const std::string& name);
  // The row of an option, or null.
  QTreeWidgetItem* Item(const std::string& name) const;
  // The widget that edits an option, or null.
  QWidget* Editor(const std::string& name) const;

  static QString GroupCaption(TOptionGroup group);

 private:
  // Each returns the editor and registers how it shows the option's value.
  QWidget* MakeEditor(const TOptionInfo& option);
  QWidget* MakeChoice(const TOptionInfo& option, const QStringList& entries);
  QWidget* MakeCheck(const TOptionInfo& option);
  QWidget* MakeSpin(const TOptionInfo& option);
  QWidget* MakeTrackBar(const TOptionInfo& option);
  QWidget* MakeColour(const TOptionInfo& option);
  QWidget* MakeText(const TOptionInfo& option);

  JobSettings& settings_;
  ColourChooser chooseColour_;
  std::map<std::string, QTreeWidgetItem*> items_;
  std::map<std::string, QWidget*> editors_;
  std::map<std::string, std::function<void()>> refreshers_;
};

}  // namespace scalvo
