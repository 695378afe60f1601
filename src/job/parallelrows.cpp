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
// decoding, stages and encoding of different files overlap. A row whose source is the
// target of an earlier row loads only after that row is done, and rows with the same
// target replace it in row order.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/proc/workers.h"
#include "job/batchrunner.h"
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

void BatchRunner::RunInParallel(int last, const std::function<bool(int row)>& visited,
                                RunSummary& summary) {
  if (last < 0) return;
  const int count = last + 1;
  struct TRowSlot {
    FileRow file;
    bool present = false;  // the row was still listed when the run began
    bool visited = false;
    int number = 0;        // visited rows before this one
    int loadAfter = -1;    // the last earlier row that writes this row's source
    int commitAfter = -1;  // the last earlier row that writes this row's target
    std::unique_ptr<TRowRecord> record;
    std::unique_ptr<JobSettings> settings;
    RowResult result = RowResult::Skipped;
    bool finished = false;
  };
  std::vector<TRowSlot> slots(count);

  // The options as they stand now; a worker's caption stage may write to its copy.
  JobSettings snapshot = settings_;
  snapshot.OnChanged = nullptr;
  {
    TImageHolder scratch, scratchFrame;
    TQuietHost quiet;
    std::map<std::string, int> lastWriter;
    int number = 0;
    for (int r = 0; r < count; ++r) {
      TRowSlot& slot = slots[r];
      slot.present = r < files_.Count();
      if (slot.present) slot.file = files_.Row(r);
      slot.visited = visited(r);
      slot.number = number;
      number += slot.visited;
      if (!slot.present) continue;
      const std::string source = slot.file.Col_FilePath + slot.file.Col_Filename;
      if (const auto at = lastWriter.find(PathKey(source)); at != lastWriter.end())
        slot.loadAfter = at->second;
      if (!slot.visited) continue;
      try {
        TStageContext ctx{snapshot, scratch, scratchFrame, r, slot.file, quiet};
        const std::string target =
            PathKey(JoinOutputPath(ResolveOutputFolder(ctx), BuildOutputName(ctx, source)));
        if (const auto at = lastWriter.find(target); at != lastWriter.end())
          slot.commitAfter = at->second;
        lastWriter[target] = r;
      } catch (...) {
        // The row's own save fails the same way and writes nothing.
      }
    }
  }

  const int threads = std::min(jobs, count);
  const int window = 2 * threads;  // rows taken beyond the oldest one not yet shown
  const int workersPerFile = std::max(1, WorkerCount() / jobs);
  const bool keepPictures = host_.ShowsPictures();

  std::mutex mutex;
  std::condition_variable changed;
  int next = 0;      // the next row a worker takes
  int loadTurn = 0;  // the row whose load is next
  int released = 0;  // rows shown so far
  // What the last load left in the record, handed to the next load; starts as the work
  // image's own, and goes back to it at the end, so that runs go on from each other.
  TFileParams carried = workpic.Params();
  TColor carriedBackground = workpic.IO().BackgroundColor;

  auto takeTurn = [&](int r) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] {
      return loadTurn == r && (slots[r].loadAfter < 0 || slots[slots[r].loadAfter].finished);
    });
  };
  auto passTurn = [&](bool& passed) {
    passed = true;
    {
      std::lock_guard lock(mutex);
      ++loadTurn;
    }
    changed.notify_all();
  };
  // The load of row r into a worker's pictures, in its turn.
  auto loadInTurn = [&](int r, const std::string& source, TImageHolder& picture,
                        TImageHolder& frame) {
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) return LoadResult::Missing;
    picture.Params().Assign(carried);
    picture.IO().BackgroundColor = carriedBackground;
    const bool loaded = LoadWorkImage(picture, frame, source);
    carried.Assign(picture.Params());
    carriedBackground = picture.IO().BackgroundColor;
    if (AfterLoad) AfterLoad(r);
    return loaded ? LoadResult::Loaded : LoadResult::Failed;
  };

  auto worker = [&] {
    SetThreadWorkerCount(workersPerFile);
    TImageHolder picture, frame;
    TQuietHost quiet;
    for (;;) {
      int r = 0;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return next >= count || next < released + window; });
        if (next >= count) break;
        r = next++;
      }
      TRowSlot& slot = slots[r];
      auto record = std::make_unique<TRowRecord>(keepPictures);
      auto settings = std::make_unique<JobSettings>(snapshot);
      bool turnTaken = false, turnPassed = false;
      RowResult result = RowResult::Skipped;
      try {
        const std::string source = slot.file.Col_FilePath + slot.file.Col_Filename;
        if (!slot.visited) {
          takeTurn(r);
          turnTaken = true;
          if (!tostop_ && slot.present) {
            record->ProcessMessages();
            loadInTurn(r, source, picture, frame);
            picture.FreeImage();
          }
          passTurn(turnPassed);
        } else if (slot.present) {
          TRowWork work{*settings, picture, frame, quiet, *record, {}, {}};
          work.load = [&](int row, const std::string& path) {
            takeTurn(row);
            turnTaken = true;
            const LoadResult loaded =
                tostop_ ? LoadResult::NotStarted : loadInTurn(row, path, picture, frame);
            passTurn(turnPassed);
            return loaded;
          };
          work.beforeCommit = [&] {
            std::unique_lock lock(mutex);
            changed.wait(lock,
                         [&] { return slot.commitAfter < 0 || slots[slot.commitAfter].finished; });
          };
          result = ProcessRow(r, slot.file, slot.number, summary.rows, work);
        }
      } catch (...) {
        // Only an allocation fails here; the file is abandoned like one that did not load.
        result = RowResult::Failed;
        record->LogTop("Error Loading Image");
      }
      // Every row passes the turn once, whatever happened to it.
      if (!turnPassed) {
        if (!turnTaken) takeTurn(r);
        if (!turnTaken && slot.visited && tostop_) result = RowResult::NotStarted;
        passTurn(turnPassed);
      }
      picture.FreeImage();
      frame.FreeImage();
      {
        std::lock_guard lock(mutex);
        slot.record = std::move(record);
        slot.settings = std::move(settings);
        slot.result = result;
        slot.finished = true;
      }
      changed.notify_all();
    }
  };

  std::vector<std::thread> pool;
  for (int k = 0; k < threads; ++k) pool.emplace_back(worker);

  // Releases the rows in order, letting the host process its messages while it waits.
  TDirectRowSink direct(host_, log_);
  int reached = 0;
  bool stopShown = false;
  for (int r = 0; r < count; ++r) {
    {
      std::unique_lock lock(mutex);
      while (!slots[r].finished) {
        changed.wait_for(lock, std::chrono::milliseconds(20));
        if (slots[r].finished) break;
        lock.unlock();
        host_.ProcessMessages();
        lock.lock();
      }
    }
    TRowSlot& slot = slots[r];
    if (!stopShown && slot.visited && slot.result == RowResult::NotStarted) {
      host_.ShowMessage("Process Stopped");
      summary.stopped = true;
      summary.skipped += summary.rows - reached;
      stopShown = true;
    } else if (!stopShown) {
      slot.record->ReplayTo(direct);
      // A stage may have changed an option in its copy (the caption's white font colour).
      for (const TOptionInfo& option : JobSettings::Options())
        if (slot.settings->Text(option.Name) != snapshot.Text(option.Name))
          settings_.Set(option.Name, slot.settings->Text(option.Name));
      if (slot.visited) {
        switch (slot.result) {
          case RowResult::Saved:
            ++summary.saved;
            break;
          case RowResult::Failed:
            ++summary.failed;
            break;
          case RowResult::Skipped:
          case RowResult::NotStarted:
            ++summary.skipped;
            break;
        }
        ++reached;
      }
    }
    {
      std::lock_guard lock(mutex);
      slot.record.reset();
      slot.settings.reset();
      released = r + 1;
    }
    changed.notify_all();
  }
  for (std::thread& thread : pool) thread.join();
  workpic.Params().Assign(carried);
  workpic.IO().BackgroundColor = carriedBackground;
}

}  // namespace scalvo
