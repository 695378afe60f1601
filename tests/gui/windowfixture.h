// WindowTest: a shown main window whose dialogs a script answers, and what a user touches.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <memory>

#include "gui/filegrid.h"
#include "gui/mainwindow.h"
#include "scripteddialogs.h"
#include "support/testsupport.h"

// Readable Qt texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace scalvo::test {

class WindowTest : public testing::Test {
 public:
  WindowTest() {
    // The window reads and writes the user's settings store: each test gets its own.
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    auto script = std::make_unique<ScriptedDialogs>();
    dialogs = script.get();
    window = std::make_unique<Tkvomain>(std::move(script));
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  template <class T>
  T* Find(const char* name) const {
    T* widget = window->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  void Click(const char* button) {
    QTest::mouseClick(Find<QAbstractButton>(button), Qt::LeftButton);
  }
  bool Enabled(const char* name) const { return Find<QWidget>(name)->isEnabled(); }

  BatchJob& Job() { return window->Job(); }
  FileGrid* Grid() const { return Find<FileGrid>("ccenter"); }
  QString Count() const { return Find<QLabel>("countlist")->text(); }
  QStringList LogLines() const {
    QStringList lines;
    const QListWidget* log = Find<QListWidget>("statustext");
    for (int i = 0; i < log->count(); ++i) lines << log->item(i)->text();
    return lines;
  }
  // The list through "Load Files".
  void LoadFiles(const QStringList& files) {
    dialogs->files = files;
    Click("loadfilebutton");
  }
  // The file names in list order, from the job.
  QStringList ListedNames() {
    QStringList names;
    for (const FileRow& row : Job().files.Rows()) names << QString::fromStdString(row.Col_Filename);
    return names;
  }

  static QString Corpus(const char* relative) {
    return QString::fromStdString(CorpusFile(relative));
  }

  TempDir config;  // outlives the window, which saves into it as it closes
  ScriptedDialogs* dialogs = nullptr;
  std::unique_ptr<Tkvomain> window;
};

}  // namespace scalvo::test
