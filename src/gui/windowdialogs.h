// WindowDialogs: every dialog and message box the window opens, behind one interface so
// that tests can answer them.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>

namespace scalvo {

class WindowDialogs {
 public:
  virtual ~WindowDialogs() = default;

  // A plain message box.
  virtual void Message(const QString& text) = 0;
  // A Yes/No confirmation; true for Yes.
  virtual bool YesNo(const QString& question) = 0;
  // Existing files chosen in an open dialog, in the dialog's order; empty when cancelled.
  // filter is in Qt's form: "Name (*.a *.b);;Other (*.c)".
  virtual QStringList OpenFiles(const QString& title, const QString& filter) = 0;
  // One existing file chosen in an open dialog that proposes proposedName; empty when
  // cancelled.
  virtual QString OpenFile(const QString& title, const QString& filter,
                           const QString& proposedName) = 0;
  // The file chosen in a save dialog that proposes proposedName and adds
  // defaultExtension to a name typed without one; empty when cancelled.
  virtual QString SaveFile(const QString& title, const QString& filter, const QString& proposedName,
                           const QString& defaultExtension) = 0;
  // A chosen folder; empty when cancelled.
  virtual QString ChooseFolder(const QString& title, bool offerNewFolder) = 0;
  // A chosen colour; nothing when cancelled.
  virtual std::optional<QColor> ChooseColour(const QColor& initial) = 0;
};

}  // namespace scalvo
