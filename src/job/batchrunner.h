// BatchRunner: one run over the file list: every row loaded, put through the stages and
// saved under its output name.
#pragma once

#include <functional>
#include <string>

#include "job/filelist.h"
#include "job/host.h"
#include "job/imageholder.h"
#include "job/jobsettings.h"
#include "job/stages/stagecontext.h"
#include "job/statuslog.h"

namespace scalvo {

// What the last run did with its rows.
struct RunSummary {
  int rows = 0;     // rows the run was to visit (those its row filter accepts)
  int saved = 0;    // files written
  int failed = 0;   // load, stage or save errors
  int skipped = 0;  // missing files, empty pictures, rows left by a stop
  bool stopped = false;
  bool AllSaved() const { return saved == rows; }
};

// A stage as the run calls it, with the log line its failure writes.
struct TStage {
  void (*apply)(TStageContext& ctx);
  const char* error;
  bool secondLine;  // logged below the file's "Loading" line instead of on top
};

class BatchRunner {
 public:
  BatchRunner(THost& host, JobSettings& settings, FileList& files, StatusLog& log)
      : host_(host), settings_(settings), files_(files), log_(log) {}
  BatchRunner(const BatchRunner&) = delete;
  BatchRunner& operator=(const BatchRunner&) = delete;

  // The stages in the order every file goes through them.
  static const std::vector<TStage>& Stages();

  // Visits the rows listed when it starts (only those `visits` accepts, when given);
  // stops early after RequestStop.
  RunSummary Run(const std::function<bool(int row)>& visits = {});
  void RequestStop() { tostop_ = true; }
  // Loads a file into the work image as a run does; false when the load failed (nothing
  // is logged, the work image is then empty).
  bool LoadWorkImage(const std::string& source);

  TImageHolder workpic;
  TImageHolder borderpic;  // used by the "By Frame" resize method
  // Called before each stage with the stage about to run; tests throw from it to make
  // that stage fail.
  std::function<void(const TStage&)> BeforeStage;

 private:
  enum class RowResult { Saved, Failed, Skipped };
  // Processes row i; Saved when its file was written.
  RowResult ProcessRow(int row, int visited, int rows);
  // Loads a row the row filter leaves out, for what its load leaves behind for later rows.
  void CarryRowState(int row);
  bool SaveWorkImage(const std::string& folder, const std::string& outputName);

  THost& host_;
  JobSettings& settings_;
  FileList& files_;
  StatusLog& log_;
  bool tostop_ = false;
};

}  // namespace scalvo
