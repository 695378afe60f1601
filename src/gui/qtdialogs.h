// QtDialogs: the window's dialogs as Qt shows them.
#pragma once

#include <QPointer>
#include <QWidget>

#include "gui/windowdialogs.h"

namespace scalvo {

class QtDialogs : public WindowDialogs {
 public:
  // Dialogs are centred on parent (the main window) when it is set.
  void SetParent(QWidget* parent) { parent_ = parent; }

  void Message(const QString& text) override;
  bool YesNo(const QString& question) override;
  QStringList OpenFiles(const QString& title, const QString& filter) override;
  QString OpenFile(const QString& title, const QString& filter,
                   const QString& proposedName) override;
  QString SaveFile(const QString& title, const QString& filter, const QString& proposedName,
                   const QString& defaultExtension) override;
  QString ChooseFolder(const QString& title, bool offerNewFolder) override;
  std::optional<QColor> ChooseColour(const QColor& initial) override;

 private:
  QPointer<QWidget> parent_;
};

}  // namespace scalvo
