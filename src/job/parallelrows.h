// TParallelRun: a BatchRunner run over several files at once, on threads of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "job/batchrunner.h"

namespace scalvo {

class TParallelRun {
 public:
  // Starts the workers on the rows 0 to last; summary holds what the run counted so far.
  // The list, the options and the output targets are read here, on the caller's thread.
  TParallelRun(BatchRunner& runner, int last, const std::function<bool(int row)>& visited,
               const RunSummary& summary);
  // Without a finished Release: no further file starts, the files in hand are finished
  // unseen, and the workers are joined.
  ~TParallelRun();
  TParallelRun(const TParallelRun&) = delete;
  TParallelRun& operator=(const TParallelRun&) = delete;

  // Shows the finished rows in row order on the caller's thread, waiting up to `wait` for
  // the next one. True once every row has been shown (the workers are joined then).
  bool Release(std::chrono::milliseconds wait);
  const RunSummary& Summary() const { return summary_; }

 private:
  struct TRowSlot;
  void Work();
  void ProcessSlot(int r, TImageHolder& picture, TImageHolder& frame);
  void TakeTurn(int r);
  void PassTurn();
  // Loads row r's source in its turn, calling passTurn once what the load leaves for the
  // next row is known. Without settings only that record is wanted, and the picture may
  // stay undecoded; with the settings and the row, a JPEG may be decoded reduced or
  // resampled while decoding (fastjpegshrink.h).
  BatchRunner::LoadResult LoadInTurn(int r, const std::string& source, TImageHolder& picture,
                                     TImageHolder& frame, const std::function<void()>& passTurn,
                                     const JobSettings* settings = nullptr,
                                     const FileRow* file = nullptr);
  void Join();

  BatchRunner& runner_;
  RunSummary summary_;
  std::vector<TRowSlot> slots_;
  JobSettings snapshot_;  // the options as the run began; each row works on a copy
  int workersPerFile_ = 1;
  bool keepPictures_ = true;

  std::mutex mutex_;
  std::condition_variable changed_;
  int next_ = 0;          // the next row a worker takes
  int loadTurn_ = 0;      // the row whose load is next
  int released_ = 0;      // rows shown so far
  int window_ = 2;        // rows taken beyond the oldest one not yet shown
  bool abandon_ = false;  // the run is being torn down: nobody waits for the release
  // What the last load left in the record, handed to the next load (see the .cpp).
  TFileParams carried_;
  TColor carriedBackground_ = 0xFFFFFF;

  TDirectRowSink direct_;
  int reached_ = 0;
  bool stopShown_ = false;
  std::vector<std::thread> pool_;
};

}  // namespace scalvo
