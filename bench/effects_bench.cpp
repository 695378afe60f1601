// Effect filters on a camera-size picture with one and two workers: the Gaussian blur of
// radius 8 ("Blur More") and a 3 x 3 convolution, in megapixels per second.
// SCALVO_BENCH_PHOTO may name a binary PPM (P6) to use; otherwise a 4000 x 3000 picture
// with photo-like detail is made up. Times are wall-clock; the CPU column is the whole
// process, workers included.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include "benchphoto.h"
#include "engine/image/imbitmap.h"
#include "engine/proc/imageproc.h"
#include "engine/proc/workers.h"

namespace scalvo {
namespace {

const TImBitmap& Photo() {
  static const std::unique_ptr<TImBitmap> photo = LoadBenchPhoto(4000, 3000);
  return *photo;
}

// Runs op on a fresh copy of the photo per iteration; the copy is not timed.
template <typename Op>
void OnPhoto(benchmark::State& state, Op op) {
  SetWorkerCount(int(state.range(0)));
  TImBitmap work;
  for (auto _ : state) {
    state.PauseTiming();
    work.Assign(Photo());
    state.ResumeTiming();
    TImageProc proc(&work);
    op(proc);
    benchmark::DoNotOptimize(work.ScanLine(0));
  }
  SetWorkerCount(0);
  const double megapixels = double(Photo().Width()) * Photo().Height() / 1e6;
  state.counters["MP/s"] =
      benchmark::Counter(megapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Blur8(benchmark::State& state) {
  OnPhoto(state, [](TImageProc& proc) { proc.Blur(8.0); });
}

void BM_Convolve3x3(benchmark::State& state) {
  static const double kSharpen[] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
  OnPhoto(state, [](TImageProc& proc) { proc.Convolve(kSharpen, 3, 3, 1.0); });
}

BENCHMARK(BM_Blur8)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_Convolve3x3)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace
}  // namespace scalvo

BENCHMARK_MAIN();
