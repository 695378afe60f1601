// A host that records what the job core shows and answers its questions from a script.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "job/host.h"

namespace scalvo::test {

// Implements every THost call by recording it in a public field that tests inspect afterwards.
class FakeHost : public THost {
 public:
  // log follows the window's inserts and removals, while logHistory only ever grows, so lines
  // later removed or cleared can still be checked.
  void LogInserted(int index, const std::string& line) override {
    log.insert(log.begin() + index, line);
    logHistory.push_back(line);
  }
  void LogRemoved(int index) override { log.erase(log.begin() + index); }
  void LogCleared() override { log.clear(); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  // Scripted answers are used front first, and once they run out every question is answered no.
  bool AskYesNo(const std::string& question) override {
    questions.push_back(question);
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  // The hook lets a test act each time the core yields, for example in the middle of a run.
  void ProcessMessages() override {
    ++pendingMessageCalls;
    if (onProcessMessages) onProcessMessages();
  }
  void SetBusy(bool busy) override { this->busy = busy; }
  void SetProgress(int position, int maximum) override {
    progress = position;
    progressMax = maximum;
  }
  void SetCount(int rows) override { count = rows; }
  void SetButtonEnabled(TButton button, bool enabled) override { buttons[button] = enabled; }
  void FocusSelectFolder() override { focusedSelectFolder = true; }
  void SetPaneCaption(TPane pane, const std::string& caption) override { captions[pane] = caption; }

  std::vector<std::string> log;         // as the window shows it, newest first
  std::vector<std::string> logHistory;  // every line in the order it was written
  std::vector<std::string> messages;
  std::vector<std::string> questions;
  std::deque<bool> answers;
  std::function<void()> onProcessMessages;
  int pendingMessageCalls = 0;
  bool busy = false;
  // The three counters start at -1, so a test can tell that the host was never called.
  int progress = -1;
  int progressMax = -1;
  int count = -1;
  bool focusedSelectFolder = false;
  std::map<TButton, bool> buttons;
  std::map<TPane, std::string> captions;
};

}  // namespace scalvo::test
