// The window's tests need an application object before any widget exists.
#include <gtest/gtest.h>

#include <QApplication>

#include "gui/windowstyle.h"

int main(int argc, char** argv) {
  // CTest sets the platform; a test run by hand gets the same headless one.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  scalvo::ApplyWindowLook(app);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
