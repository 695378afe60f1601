// scalvo: the window. Files and folders given on the command line are put on the list as
// if dropped there; scalvo-batch runs a job without a window.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "gui/mainwindow.h"
#include "gui/windowstyle.h"

int main(int argc, char** argv) {
  using namespace scalvo;
  // Help needs no display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf(
          "usage: scalvo [FILE|FOLDER]...\n"
          "Opens the window; files and folders given are put on the list as if dropped "
          "there.\nFor runs without a window see scalvo-batch --help.\n");
      return 0;
    }
  }
  QApplication app(argc, argv);
  ApplyWindowLook(app);

  Tkvomain window;
  window.show();
  const QStringList items = app.arguments().mid(1);
  if (!items.isEmpty())
    QTimer::singleShot(0, &window, [&window, items] { window.filedropDrop(items); });
  return app.exec();
}
