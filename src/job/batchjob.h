// BatchJob: the job core behind the main window: settings, file list, log, the work
// images and the batch run.
#pragma once

#include <functional>
#include <string>

#include "job/filelist.h"
#include "job/host.h"
#include "job/imageholder.h"
#include "job/jobsettings.h"
#include "job/savefolderlist.h"
#include "job/statuslog.h"

namespace scalvo {

// What the last run did with its rows.
struct RunSummary {
  int rows = 0;     // rows the run was to visit (those of the row filter)
  int saved = 0;    // files written
  int failed = 0;   // load, stage or save errors
  int skipped = 0;  // missing files, empty pictures, rows left by a stop
  bool stopped = false;
  bool AllSaved() const { return saved == rows; }
};

class BatchJob {
 public:
  explicit BatchJob(THost& host);
  BatchJob(const BatchJob&) = delete;
  BatchJob& operator=(const BatchJob&) = delete;

  // Start button: checks the save folder, locks the buttons, runs, reports completion.
  // Does nothing while a run is going.
  void StartRun();
  // Stop button: the run ends after the file it is working on.
  void RequestStop() { tostop_ = true; }
  bool Running() const { return running_; }
  const RunSummary& LastRun() const { return summary_; }

  // When set, runs visit only the rows (by index in the whole list) it accepts; the others
  // are neither processed, saved nor counted (only loaded, see CarryRowState), and the
  // visited rows keep their numbering and outputs of a run over the whole list.
  std::function<bool(int row)> rowFilter;

  THost& host;
  JobSettings settings;
  StatusLog log;
  FileList files;
  SaveFolderList savefolders;  // the save-folder box's remembered folders
  TImageHolder workpic;
  TImageHolder borderpic;  // used by the "By Frame" resize method

 private:
  void RunBatch();
  // Processes row i; returns true when its file was saved.
  enum class RowResult { Saved, Failed, Skipped };
  RowResult ProcessRow(int row);
  // Loads a file into the work image; false when the load failed (nothing is logged).
  bool LoadWorkImage(const std::string& source);
  // Loads a row the row filter leaves out, for what its load leaves behind for later rows.
  void CarryRowState(int row);
  bool SaveWorkImage(const std::string& folder, const std::string& outputName);

  bool tostop_ = false;
  bool running_ = false;
  int visited_ = 0;  // rows of the current run reached so far
  RunSummary summary_;
};

}  // namespace scalvo
