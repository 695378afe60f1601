// The session's Start button: checks, locks the window, runs and reports.
#include "job/batchjob.h"

#include <string>

namespace scalvo {

namespace {
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}
}  // namespace

BatchJob::BatchJob(THost& hostRef)
    : host(hostRef),
      log(hostRef),
      files(hostRef, log, settings),
      runner(hostRef, settings, files, log) {}

void BatchJob::StartRun() {
  if (!LockForRun()) return;
  summary_ = runner.Run(rowFilter);
  Finish();
}

bool BatchJob::BeginRun() {
  if (!LockForRun()) return false;
  runner.Begin(rowFilter);
  return true;
}

bool BatchJob::PollRun(std::chrono::milliseconds wait) {
  if (!running_) return true;
  if (!runner.Release(wait)) return false;
  summary_ = runner.End();
  Finish();
  return true;
}

bool BatchJob::LockForRun() {
  if (running_) return false;
  if (Trim(settings.Text("savefolder")).empty()) {
    host.ShowMessage("Please Select a Folder to Save the Processed Images in");
    host.FocusSelectFolder();
    return false;
  }
  running_ = true;
  host.SetButtonEnabled(TButton::Clear, false);
  host.SetButtonEnabled(TButton::Start, false);
  host.SetButtonEnabled(TButton::Zip, false);
  host.SetButtonEnabled(TButton::Stop, true);
  host.SetBusy(true);
  summary_ = {};
  return true;
}

void BatchJob::Finish() {
  // The window counts the list as it is now (rows added during the run included); a
  // filtered run counts the rows it was given.
  const int n = rowFilter ? summary_.rows : files.Count();
  host.SetProgress(n, n);
  host.ProcessMessages();
  // Not running from here on, so a host that holds buttons back during a run lets go.
  running_ = false;
  host.SetBusy(false);
  host.SetButtonEnabled(TButton::Clear, true);
  host.SetButtonEnabled(TButton::Start, true);
  host.SetButtonEnabled(TButton::Zip, true);
  host.SetButtonEnabled(TButton::Stop, false);

  std::string message =
      "Completed Processing " + std::to_string(n) + (n == 1 ? " image" : " images");
  // A run whose files failed or were skipped must not read as a full success.
  if (summary_.failed > 0 || summary_.skipped > 0)
    message += "\nSaved " + std::to_string(summary_.saved) + ", failed " +
               std::to_string(summary_.failed) + ", skipped " + std::to_string(summary_.skipped);
  host.ShowMessage(message);
}

}  // namespace scalvo
