/*
 * Implements the dialogs with Qt's message boxes, file dialogs and colour dialog, each modal on
 * parent_, with the application name as the message boxes' title. Every file and folder dialog is
 * Qt's own widget dialog with filters that ignore letter case. A cancelled dialog returns an empty
 * list, an empty string or nullopt.
 */
#include "gui/qtdialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

namespace scalvo {

namespace {

// Our own dialog everywhere, so that filters ignore letter case (cameras write ".JPG").
void UseCaseBlindOwnDialog(QFileDialog& dialog) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // Only the CaseSensitive bit is cleared; the dialog's other filter flags stay as they were.
  dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
}

}  // namespace

void QtDialogs::Message(const QString& text) {
  QMessageBox::information(parent_, QGuiApplication::applicationName(), text);
}

bool QtDialogs::YesNo(const QString& question) {
  // Anything but Yes counts as no.
  return QMessageBox::question(parent_, QGuiApplication::applicationName(), question,
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QStringList QtDialogs::OpenFiles(const QString& title, const QString& filter) {
  QFileDialog dialog(parent_, title);
  UseCaseBlindOwnDialog(dialog);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilter(filter);
  // A cancelled dialog gives an empty list.
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

QString QtDialogs::OpenFile(const QString& title, const QString& filter,
                            const QString& proposedName) {
  QFileDialog dialog(parent_, title);
  UseCaseBlindOwnDialog(dialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(filter);
  dialog.selectFile(proposedName);
  // The emptiness check guards front(), which must not be called on an empty list.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

QString QtDialogs::SaveFile(const QString& title, const QString& filter,
                            const QString& proposedName, const QString& defaultExtension) {
  QFileDialog dialog(parent_, title);
  UseCaseBlindOwnDialog(dialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(filter);
  // The extension is appended when the chosen name has none, e.g. "photos" with "zip" becomes
  // "photos.zip".
  dialog.setDefaultSuffix(defaultExtension);
  dialog.selectFile(proposedName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

QString QtDialogs::ChooseFolder(const QString& title, bool offerNewFolder) {
  QFileDialog dialog(parent_, title);
  UseCaseBlindOwnDialog(dialog);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  // ReadOnly makes the dialog's file model read-only, which takes away its new-folder action
  // unless offerNewFolder is true.
  dialog.setOption(QFileDialog::ReadOnly, !offerNewFolder);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

std::optional<QColor> QtDialogs::ChooseColour(const QColor& initial) {
  const QColor colour = QColorDialog::getColor(initial, parent_);
  // getColor returns an invalid colour when the user cancels.
  if (!colour.isValid()) return std::nullopt;
  return colour;
}

}  // namespace scalvo
