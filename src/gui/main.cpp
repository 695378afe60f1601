// scalvo: the window. Files and folders given on the command line are put on the list as
// if dropped there; scalvo-batch runs a job without a window.
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "gui/mainwindow.h"
#include "gui/windowstyle.h"

int main(int argc, char** argv) {
  using namespace scalvo;
  QApplication app(argc, argv);
  const QStringList arguments = app.arguments().mid(1);
  if (arguments.contains("--help") || arguments.contains("-h")) {
    std::printf(
        "usage: scalvo [FILE|FOLDER]...\n"
        "Opens the window; files and folders given are put on the list as if dropped there.\n"
        "For runs without a window see scalvo-batch --help.\n");
    return 0;
  }
  ApplyWindowLook(app);

  Tkvomain window;
  window.show();
  if (!arguments.isEmpty())
    QTimer::singleShot(0, &window, [&window, arguments] { window.filedropDrop(arguments); });
  return app.exec();
}
