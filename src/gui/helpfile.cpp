/*
 * Returns the first existing regular file named kHelpFileName, looking in the program's folder
 * before the installed documentation folder.
 */
#include "gui/helpfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace scalvo {

QString HelpFilePath() {
  const QStringList places{QCoreApplication::applicationDirPath(),
                           QStringLiteral(SCALVO_INSTALLED_DOC_DIR)};
  for (const QString& folder : places) {
    const QString path = QDir(folder).filePath(kHelpFileName);
    if (QFileInfo(path).isFile()) return path;
  }
  return {};
}

}  // namespace scalvo
