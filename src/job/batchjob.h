// BatchJob: the session behind the main window: settings, file list, log and host, and
// the runner that processes the list.
#pragma once

#include <chrono>
#include <functional>

#include "job/batchrunner.h"
#include "job/filelist.h"
#include "job/host.h"
#include "job/jobsettings.h"
#include "job/savefolderlist.h"
#include "job/statuslog.h"

namespace scalvo {

class BatchJob {
 public:
  explicit BatchJob(THost& host);
  BatchJob(const BatchJob&) = delete;
  BatchJob& operator=(const BatchJob&) = delete;

  // Start button: checks the save folder, locks the buttons, runs, reports completion.
  // Does nothing while a run is going.
  void StartRun();
  // The same for a caller that must not wait (the window): BeginRun starts the files on
  // threads and returns at once (false when no run began); PollRun, called from the same
  // thread until it returns true, shows what is done and ends the run as StartRun does.
  bool BeginRun();
  bool PollRun(std::chrono::milliseconds wait = {});
  // Stop button: the run ends after the file it is working on.
  void RequestStop() { runner.RequestStop(); }
  bool Running() const { return running_; }
  const RunSummary& LastRun() const { return summary_; }

  // When set, runs visit only the rows (by index in the whole list) it accepts; the others
  // are neither processed, saved nor counted, and the visited rows keep their numbering
  // and outputs of a run over the whole list.
  std::function<bool(int row)> rowFilter;

  THost& host;
  JobSettings settings;
  StatusLog log;
  FileList files;
  SaveFolderList savefolders;  // the save-folder box's remembered folders
  BatchRunner runner;

 private:
  // StartRun's first and last steps around the run itself.
  bool LockForRun();
  void Finish();

  bool running_ = false;
  RunSummary summary_;
};

}  // namespace scalvo
