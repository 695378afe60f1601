/*
 * Decides how many threads a banded operation gets and runs the bands. A per-thread count wins
 * over the process-wide atomic one, which wins over a default worked out once per process.
 * RunInBands starts bands 1 and up on a local pool, runs band 0 itself and then joins the rest.
 */
#include "engine/proc/workers.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace scalvo {

namespace {
std::atomic<int> g_workerCount{0};
thread_local int t_workerCount = 0;

// The processor count, or SCALVO_WORKERS from the environment when it holds a positive
// number (benchmarks compare one and two workers through it).
int DefaultCount() {
  static const int count = [] {
    const char* text = std::getenv("SCALVO_WORKERS");
    const int fromEnvironment = text ? std::atoi(text) : 0;
    return fromEnvironment > 0 ? fromEnvironment
                               : int(std::max(1u, std::thread::hardware_concurrency()));
  }();
  return count;
}
}  // namespace

int WorkerCount() {
  if (t_workerCount > 0) return t_workerCount;
  const int set = g_workerCount.load(std::memory_order_relaxed);
  return set > 0 ? set : DefaultCount();
}

void SetWorkerCount(int count) {
  g_workerCount.store(std::max(count, 0));
}

void SetThreadWorkerCount(int count) {
  t_workerCount = std::max(count, 0);
}

void RunInBands(int rows, int workers,
                const std::function<void(int band, int first, int end)>& work) {
  if (rows <= 0) return;
  // Clamping to rows gives every band at least one row; e.g. rows 10 and workers 3 give perBand 3
  // and bands [0,3), [3,6) and [6,10), with the last band taking the remainder.
  workers = std::clamp(workers, 1, rows);
  const int perBand = rows / workers;
  TImThreadPool pool;
  for (int band = 1; band < workers; ++band) {
    const int first = band * perBand;
    const int end = band == workers - 1 ? rows : first + perBand;
    pool.Add([&work, band, first, end] { work(band, first, end); });
  }
  work(0, 0, workers == 1 ? rows : perBand);
  pool.JoinAll();
}

}  // namespace scalvo
