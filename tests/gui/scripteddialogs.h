// ScriptedDialogs: answers the window's dialogs from a script and records what they said.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "gui/windowdialogs.h"

namespace scalvo::test {

class ScriptedDialogs : public WindowDialogs {
 public:
  // What was shown, in order.
  QStringList messages;
  QStringList questions;
  QString lastTitle;
  QString lastFilter;
  QString lastProposedName;
  QString lastDefaultExtension;
  bool lastOfferedNewFolder = false;

  // The answers: Yes/No in order (an unexpected question fails the test and answers No),
  // the files and folder chosen next (empty: cancelled), the colour chosen next. OpenFile
  // and SaveFile answer with the first of files.
  std::deque<bool> answers;
  QStringList files;
  QString folder;
  std::optional<QColor> colour;
  // Called for every message after it is recorded.
  std::function<void(const QString&)> onMessage;

  void Message(const QString& text) override {
    messages << text;
    if (onMessage) onMessage(text);
  }
  bool YesNo(const QString& question) override {
    questions << question;
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected question: " << question.toStdString();
      return false;
    }
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  QStringList OpenFiles(const QString& title, const QString& filter) override {
    lastTitle = title;
    lastFilter = filter;
    return files;
  }
  QString OpenFile(const QString& title, const QString& filter,
                   const QString& proposedName) override {
    return SaveFile(title, filter, proposedName, {});
  }
  QString SaveFile(const QString& title, const QString& filter, const QString& proposedName,
                   const QString& defaultExtension) override {
    lastTitle = title;
    lastFilter = filter;
    lastProposedName = proposedName;
    lastDefaultExtension = defaultExtension;
    return files.isEmpty() ? QString() : files.front();
  }
  QString ChooseFolder(const QString& title, bool offerNewFolder) override {
    lastTitle = title;
    lastOfferedNewFolder = offerNewFolder;
    return folder;
  }
  std::optional<QColor> ChooseColour(const QColor&) override { return colour; }
};

}  // namespace scalvo::test
