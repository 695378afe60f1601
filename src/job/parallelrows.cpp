// Several files at once. Each worker thread has its own pictures and its own copy of the
// options; what a row shows is kept in its record and released in row order, so that the
// log, the panes and the progress read exactly as in a run of one file at a time.
//
// What one row hands to the next: the record of file parameters (and the background
// colour of the file input/output object) keeps whatever a file's reader did not set, for
// the next file (a PNG without a background chunk takes the last one's, a GIF the last
// resolution). What the stages and the save write into it never reaches a later output:
// each file's own stages set those fields again, or the next load clears them. So loads
// take turns in row order, each starting from the record the previous load left, while
// stages and encoding of different files overlap. For the formats whose headers tell
// all a load leaves in the record, the turn ends with the headers, and decodes overlap
// too: what the decode alone sets (a reduced decode's size, the decoder's warnings) is
// set again by every later load before anything reads it. A row whose source is the
// target of an earlier row loads only after that row is done, and rows with the same
// target replace it in row order.
#include "job/parallelrows.h"

#include <filesystem>
#include <map>

#include "engine/proc/workers.h"
#include "job/outputplan.h"
#include "job/stages/stages.h"

namespace scalvo {

namespace fs = std::filesystem;

namespace {

// The stages' host on a worker thread: no messages to process, nobody to ask.
class TQuietHost : public THost {
 public:
  void ShowMessage(const std::string& /*text*/) override {}
  bool AskYesNo(const std::string& /*question*/) override { return false; }
};

std::string PathKey(const std::string& path) {
  std::error_code ec;
  return fs::absolute(path, ec).lexically_normal().string();
}

}  // namespace

struct TParallelRun::TRowSlot {
  FileRow file;
  bool present = false;  // the row was still listed when the run began
  bool visited = false;
  int number = 0;        // visited rows before this one
  int loadAfter = -1;    // the last earlier row that writes this row's source
  int commitAfter = -1;  // the last earlier row that writes this row's target
  std::unique_ptr<TRowRecord> record;
  std::unique_ptr<JobSettings> settings;
  BatchRunner::RowResult result = BatchRunner::RowResult::Skipped;
  bool finished = false;
};

TParallelRun::TParallelRun(BatchRunner& runner, int last,
                           const std::function<bool(int row)>& visited, const RunSummary& summary)
    : runner_(runner),
      summary_(summary),
      slots_(std::max(last + 1, 0)),
      snapshot_(runner.settings_),
      carried_(runner.workpic.Params()),
      carriedBackground_(runner.workpic.IO().BackgroundColor),
      direct_(runner.host_, runner.log_) {
  snapshot_.OnChanged = nullptr;
  const int count = int(slots_.size());
  TImageHolder scratch, scratchFrame;
  TQuietHost quiet;
  std::map<std::string, int> lastWriter;
  int number = 0;
  for (int r = 0; r < count; ++r) {
    TRowSlot& slot = slots_[r];
    slot.present = r < runner.files_.Count();
    if (slot.present) slot.file = runner.files_.Row(r);
    slot.visited = visited(r);
    slot.number = number;
    number += slot.visited;
    if (!slot.present) continue;
    const std::string source = slot.file.Col_FilePath + slot.file.Col_Filename;
    if (const auto at = lastWriter.find(PathKey(source)); at != lastWriter.end())
      slot.loadAfter = at->second;
    if (!slot.visited) continue;
    try {
      TStageContext ctx{snapshot_, scratch, scratchFrame, r, slot.file, quiet};
      const std::string target =
          PathKey(JoinOutputPath(ResolveOutputFolder(ctx), BuildOutputName(ctx, source)));
      if (const auto at = lastWriter.find(target); at != lastWriter.end())
        slot.commitAfter = at->second;
      lastWriter[target] = r;
    } catch (...) {
      // The row's own save fails the same way and writes nothing.
    }
  }
  const int jobs = std::max(runner.jobs, 1);
  const int threads = std::min(jobs, count);
  window_ = 2 * threads;
  workersPerFile_ = std::max(1, WorkerCount() / jobs);
  keepPictures_ = runner.host_.ShowsPictures();
  for (int k = 0; k < threads; ++k) pool_.emplace_back([this] { Work(); });
}

TParallelRun::~TParallelRun() {
  if (pool_.empty()) return;
  {
    std::lock_guard lock(mutex_);
    abandon_ = true;
  }
  runner_.tostop_ = true;
  changed_.notify_all();
  Join();
}

void TParallelRun::Join() {
  for (std::thread& thread : pool_) thread.join();
  pool_.clear();
}

void TParallelRun::TakeTurn(int r) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] {
    return loadTurn_ == r && (slots_[r].loadAfter < 0 || slots_[slots_[r].loadAfter].finished);
  });
}

void TParallelRun::PassTurn() {
  {
    std::lock_guard lock(mutex_);
    ++loadTurn_;
  }
  changed_.notify_all();
}

BatchRunner::LoadResult TParallelRun::LoadInTurn(int r, const std::string& source,
                                                 TImageHolder& picture, TImageHolder& frame,
                                                 const std::function<void()>& passTurn,
                                                 const JobSettings* settings, const FileRow* file) {
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) {
    passTurn();
    return BatchRunner::LoadResult::Missing;
  }
  const TFileParams start = carried_;
  const TColor startBackground = carriedBackground_;
  auto startFromCarried = [&] {
    picture.Params().Assign(start);
    picture.IO().BackgroundColor = startBackground;
  };
  auto carry = [&] {
    carried_.Assign(picture.Params());
    carriedBackground_ = picture.IO().BackgroundColor;
    if (runner_.AfterLoad) runner_.AfterLoad(r);
  };
  // When the headers tell what the load leaves for the next file, the turn passes before
  // the decode and the decodes of different files overlap; a row not processed needs
  // nothing more. Otherwise the whole load happens in the turn, kept as a plain decode so
  // that the other files wait as little as possible.
  startFromCarried();
  const bool toldByHeaders = BatchRunner::LoadWorkRecord(picture, frame, source, settings, file);
  if (toldByHeaders) {
    carry();
    passTurn();
    if (!settings) return BatchRunner::LoadResult::Loaded;
    startFromCarried();
  }
  const bool loaded = BatchRunner::LoadWorkImage(picture, frame, source, settings, file,
                                                 /*keepWhole=*/!toldByHeaders || keepPictures_);
  if (!toldByHeaders) {
    carry();
    passTurn();
  }
  return loaded ? BatchRunner::LoadResult::Loaded : BatchRunner::LoadResult::Failed;
}

void TParallelRun::Work() {
  SetThreadWorkerCount(workersPerFile_);
  TImageHolder picture, frame;
  for (;;) {
    int r = 0;
    {
      std::unique_lock lock(mutex_);
      const int count = int(slots_.size());
      changed_.wait(lock,
                    [&] { return next_ >= count || abandon_ || next_ < released_ + window_; });
      if (next_ >= count) break;
      r = next_++;
    }
    ProcessSlot(r, picture, frame);
  }
}

void TParallelRun::ProcessSlot(int r, TImageHolder& picture, TImageHolder& frame) {
  using RowResult = BatchRunner::RowResult;
  using LoadResult = BatchRunner::LoadResult;
  TRowSlot& slot = slots_[r];
  auto record = std::make_unique<TRowRecord>(keepPictures_);
  auto settings = std::make_unique<JobSettings>(snapshot_);
  TQuietHost quiet;
  bool turnTaken = false, turnPassed = false;
  auto passTurn = [&] {
    turnPassed = true;
    PassTurn();
  };
  RowResult result = RowResult::Skipped;
  try {
    const std::string source = slot.file.Col_FilePath + slot.file.Col_Filename;
    if (!slot.visited) {
      TakeTurn(r);
      turnTaken = true;
      if (!runner_.tostop_ && slot.present) {
        record->ProcessMessages();
        LoadInTurn(r, source, picture, frame, passTurn);
        picture.FreeImage();
      }
      if (!turnPassed) passTurn();
    } else if (slot.present) {
      BatchRunner::TRowWork work{*settings, picture, frame, quiet, *record, {}, {}};
      work.load = [&](int row, const std::string& path) {
        TakeTurn(row);
        turnTaken = true;
        if (runner_.tostop_) {
          passTurn();
          return LoadResult::NotStarted;
        }
        return LoadInTurn(row, path, picture, frame, passTurn, settings.get(), &slot.file);
      };
      work.beforeCommit = [&] {
        std::unique_lock lock(mutex_);
        changed_.wait(lock,
                      [&] { return slot.commitAfter < 0 || slots_[slot.commitAfter].finished; });
      };
      result = runner_.ProcessRow(r, slot.file, slot.number, summary_.rows, work);
    }
  } catch (...) {
    // Only an allocation fails here; the file is abandoned like one that did not load.
    result = RowResult::Failed;
    record->LogTop("Error Loading Image");
  }
  // Every row passes the turn once, whatever happened to it.
  if (!turnPassed) {
    if (!turnTaken) {
      TakeTurn(r);
      if (slot.visited && runner_.tostop_) result = RowResult::NotStarted;
    }
    passTurn();
  }
  picture.FreeImage();
  frame.FreeImage();
  {
    std::lock_guard lock(mutex_);
    slot.record = std::move(record);
    slot.settings = std::move(settings);
    slot.result = result;
    slot.finished = true;
  }
  changed_.notify_all();
}

bool TParallelRun::Release(std::chrono::milliseconds wait) {
  using RowResult = BatchRunner::RowResult;
  const int count = int(slots_.size());
  while (released_ < count) {
    TRowSlot& slot = slots_[released_];
    {
      std::unique_lock lock(mutex_);
      if (!changed_.wait_for(lock, wait, [&] { return slot.finished; })) return false;
    }
    if (!stopShown_ && slot.visited && slot.result == RowResult::NotStarted) {
      runner_.host_.ShowMessage("Process Stopped");
      summary_.stopped = true;
      summary_.skipped += summary_.rows - reached_;
      stopShown_ = true;
    } else if (!stopShown_) {
      slot.record->ReplayTo(direct_);
      // A stage may have changed an option in its copy (the caption's white font colour).
      for (const TOptionInfo& option : JobSettings::Options())
        if (slot.settings->Text(option.Name) != snapshot_.Text(option.Name))
          runner_.settings_.Set(option.Name, slot.settings->Text(option.Name));
      if (slot.visited) {
        switch (slot.result) {
          case RowResult::Saved:
            ++summary_.saved;
            break;
          case RowResult::Failed:
            ++summary_.failed;
            break;
          case RowResult::Skipped:
          case RowResult::NotStarted:
            ++summary_.skipped;
            break;
        }
        ++reached_;
      }
    }
    {
      std::lock_guard lock(mutex_);
      slot.record.reset();
      slot.settings.reset();
      ++released_;
    }
    changed_.notify_all();
  }
  Join();
  runner_.workpic.Params().Assign(carried_);
  runner_.workpic.IO().BackgroundColor = carriedBackground_;
  return true;
}

}  // namespace scalvo
