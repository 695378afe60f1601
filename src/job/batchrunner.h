// BatchRunner: one run over the file list: every row loaded, put through the stages and
// saved under its output name.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "job/filelist.h"
#include "job/host.h"
#include "job/imageholder.h"
#include "job/jobsettings.h"
#include "job/rowsink.h"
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

class TParallelRun;

class BatchRunner {
 public:
  BatchRunner(THost& host, JobSettings& settings, FileList& files, StatusLog& log);
  ~BatchRunner();
  BatchRunner(const BatchRunner&) = delete;
  BatchRunner& operator=(const BatchRunner&) = delete;

  // The stages in the order every file goes through them.
  static const std::vector<TStage>& Stages();

  // Visits the rows listed when it starts (only those `visits` accepts, when given);
  // stops early after RequestStop.
  RunSummary Run(const std::function<bool(int row)>& visits = {});
  // Safe from any thread.
  void RequestStop() { tostop_ = true; }
  // Loads a file into workpic as a run does; false when the load failed (nothing is logged,
  // workpic is then empty). With the settings and the row to be processed, a JPEG may be
  // decoded reduced, or resampled while decoding unless `keepWhole` asks for the whole
  // picture (fastjpegshrink.h).
  static bool LoadWorkImage(TImageHolder& workpic, TImageHolder& borderpic,
                            const std::string& source, const JobSettings* settings = nullptr,
                            const FileRow* row = nullptr, bool keepWhole = false);
  // Leaves in workpic's record (and background colour) what LoadWorkImage would, from the
  // file's headers alone, and true; false, with nothing done, for a format whose headers
  // do not tell that (TImageIO::LoadTellsRecordFromHeader). workpic is left empty.
  static bool LoadWorkRecord(TImageHolder& workpic, TImageHolder& borderpic,
                             const std::string& source, const JobSettings* settings = nullptr,
                             const FileRow* row = nullptr);

  // Run in steps, for a caller that must not wait (the window): Begin reads the list and
  // the options and starts the files on `jobs` threads (at least one); Release shows, on
  // the caller's thread, what is done, waiting up to `wait` for more, and returns true
  // once every row is shown; End then gives the summary.
  void Begin(const std::function<bool(int row)>& visits = {});
  bool Release(std::chrono::milliseconds wait = {});
  RunSummary End();

  // Files processed at once. 0: one after another on the calling thread, the options read
  // live as the stages need them. 1 or more: on that many threads, with the options as
  // they stood when the run began; the host sees what a run of one file at a time shows
  // (each file's lines together, in row order), outputs and numbering are the same, and
  // a stop lets the files already loaded finish.
  int jobs = 0;

  TImageHolder workpic;
  TImageHolder borderpic;  // used by the "By Frame" resize method
  // Called before each stage with the stage about to run; tests throw from it to make
  // that stage fail. With `jobs`, this and AfterLoad run on the file's own thread.
  std::function<void(const TStage&)> BeforeStage;
  // Called right after a row's file was loaded, with the row's index (tests stop from it).
  std::function<void(int row)> AfterLoad;

 private:
  enum class RowResult { Saved, Failed, Skipped, NotStarted };
  enum class LoadResult { Missing, Failed, Loaded, NotStarted };
  // What one row is processed with and where what it shows goes.
  struct TRowWork {
    JobSettings& settings;
    TImageHolder& workpic;
    TImageHolder& borderpic;
    THost& stageHost;  // the stages' host (they only let it process messages)
    TRowSink& sink;
    // Checks the source exists and loads it into workpic.
    std::function<LoadResult(int row, const std::string& source)> load;
    // Returns when the row may replace its target; may be empty.
    std::function<void()> beforeCommit;
  };
  // Processes row i; Saved when its file was written.
  RowResult ProcessRow(int row, const FileRow& file, int visited, int rows, TRowWork& work);
  // Loads a row the row filter leaves out, for what its load leaves behind for later rows.
  void CarryRowState(int row);
  static bool SaveWorkImage(TImageHolder& workpic, const std::string& folder,
                            const std::string& outputName,
                            const std::function<void()>& beforeCommit);
  friend class TParallelRun;
  // The start of every run: clears the stop request, sets the captions and the progress,
  // counts the rows to visit into summary. Returns the last row to look at.
  int BeginRows(const std::function<bool(int row)>& visited, RunSummary& summary);

  THost& host_;
  JobSettings& settings_;
  FileList& files_;
  StatusLog& log_;
  std::atomic<bool> tostop_{false};
  std::unique_ptr<TParallelRun> parallel_;  // the run going on threads, if any
};

}  // namespace scalvo
