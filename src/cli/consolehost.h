// ConsoleHost: the job core's host on a terminal.
#pragma once

#include <atomic>
#include <cstdio>
#include <functional>

#include "job/host.h"

namespace scalvo {

class ConsoleHost : public THost {
 public:
  ConsoleHost();

  void LogInserted(int index, const std::string& line) override;
  void ShowMessage(const std::string& text) override;
  // Nothing asks questions on the command line; the careful answer is No.
  bool AskYesNo(const std::string& /*question*/) override { return false; }
  void ProcessMessages() override;
  void SetProgress(int position, int maximum) override;

  // Set from a signal handler: the run stops after the current file.
  static std::atomic<bool> interrupted;
  // Called when an interrupt is seen, once.
  std::function<void()> onInterrupt;

 private:
  void ClearProgress();

  bool showProgress_;
  bool progressShown_ = false;
  bool interruptHandled_ = false;
};

}  // namespace scalvo
