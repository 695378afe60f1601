// ConsoleHost: the job core's host on a terminal.
#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <ostream>

#include "job/host.h"

namespace scalvo {

class ConsoleHost : public THost {
 public:
  // quiet: print no log lines, messages or progress. log: where every log line and
  // message is also written (not owned; may be null).
  explicit ConsoleHost(bool quiet = false, std::ostream* log = nullptr);

  void LogInserted(int index, const std::string& line) override;
  void ShowMessage(const std::string& text) override;
  // Nothing asks questions on the command line; the careful answer is No.
  bool AskYesNo(const std::string& /*question*/) override { return false; }
  void ProcessMessages() override;
  void SetProgress(int position, int maximum) override;
  bool ShowsPictures() const override { return false; }

  // Set from a signal handler: the run stops after the current file.
  static std::atomic<bool> interrupted;
  // Called when an interrupt is seen, once.
  std::function<void()> onInterrupt;

 private:
  void ClearProgress();
  void Print(const std::string& text);

  bool quiet_;
  std::ostream* log_;
  bool showProgress_;
  bool progressShown_ = false;
  bool interruptHandled_ = false;
};

}  // namespace scalvo
