// Worker threads for the operations that split an image into bands of rows.
#pragma once

#include <functional>
#include <thread>
#include <vector>

namespace scalvo {

// Number of workers a banded operation uses: the calling thread's own count
// (SetThreadWorkerCount), else the value set with SetWorkerCount, else a
// positive SCALVO_WORKERS in the environment, else the number of logical processors
// (counted once per process; 1 when unknown).
int WorkerCount();
// Sets the process-wide worker count; 0 or less returns to the default.
void SetWorkerCount(int count);
// Sets the worker count of the calling thread only, ahead of the process-wide one; 0 or
// less returns the thread to the process-wide count. Lets files processed side by side
// share the processors instead of each taking all of them.
void SetThreadWorkerCount(int count);

// Threads that start when added and are all joined, in order, by JoinAll or on destruction.
class TImThreadPool {
 public:
  TImThreadPool() = default;
  ~TImThreadPool() { JoinAll(); }
  TImThreadPool(const TImThreadPool&) = delete;
  TImThreadPool& operator=(const TImThreadPool&) = delete;

  void Add(std::function<void()> work) { threads_.emplace_back(std::move(work)); }
  void JoinAll() {
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

 private:
  std::vector<std::thread> threads_;
};

// Splits rows [0, rows) into `workers` consecutive bands (the first workers - 1 get
// rows / workers rows each, the last one the rest) and runs work(band, first, end) for
// each: band 0 on the calling thread, the others on their own threads. Returns when
// every band is done.
void RunInBands(int rows, int workers,
                const std::function<void(int band, int first, int end)>& work);

}  // namespace scalvo
