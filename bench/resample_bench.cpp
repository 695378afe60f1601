// Resampling speed on a camera-size picture, in source megapixels per second, with one and
// two workers. SCALVO_BENCH_PHOTO may name a binary PPM (P6) to use; otherwise a
// 6000 x 4000 picture with photo-like detail is made up.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "benchphoto.h"
#include "engine/image/imbitmap.h"
#include "engine/proc/imageproc.h"
#include "engine/proc/resample/resampling.h"
#include "engine/proc/workers.h"

namespace scalvo {
namespace {

// The photo is made or read once and shared. Without a PPM it is 6000 x 4000, which is 24 source
// megapixels per iteration.
const TImBitmap& Photo() {
  static const std::unique_ptr<TImBitmap> photo = LoadBenchPhoto(6000, 4000);
  return *photo;
}

// HalfPhoto is the source for the enlarge case, made once by halving the photo, so the enlarge
// lands back at about the photo's size: 3000 x 2000 becomes 6000 x 4000.
const TImBitmap& HalfPhoto() {
  static const std::unique_ptr<TImBitmap> half = [] {
    auto image = std::make_unique<TImBitmap>();
    TImageProc proc(const_cast<TImBitmap*>(&Photo()));
    proc.ResampleTo(*image, Photo().Width() / 2, Photo().Height() / 2, rfNone, false);
    return image;
  }();
  return *half;
}

void Resample(benchmark::State& state, const TImBitmap& source, int width, int height,
              TResampleFilter filter) {
  // The argument sets the worker count. It is reset to 0 afterwards, so later benchmarks do not
  // inherit it.
  SetWorkerCount(int(state.range(0)));
  TImageProc proc(const_cast<TImBitmap*>(&source));
  for (auto _ : state) {
    // A fresh target each iteration keeps its allocation in the timing.
    TImBitmap target;
    proc.ResampleTo(target, width, height, filter, false);
    benchmark::DoNotOptimize(target.ScanLine(0));
  }
  SetWorkerCount(0);
  const double megapixels = double(source.Width()) * source.Height() / 1e6;
  // The rate counts source megapixels, so shrink and enlarge figures read against the size of
  // their input.
  state.counters["src_MP/s"] =
      benchmark::Counter(megapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

void Shrink(benchmark::State& state, TResampleFilter filter) {
  const TImBitmap& photo = Photo();
  // 6000 x 4000 fits 1600 x 1067.
  const int height = int(std::lround(photo.Height() * 1600.0 / photo.Width()));
  Resample(state, photo, 1600, height, filter);
}

void BM_ShrinkLanczos3(benchmark::State& s) {
  Shrink(s, rfLanczos3);
}
// The same on the portable kernels, to show what the wider instructions bring.
void BM_ShrinkLanczos3Plain(benchmark::State& s) {
  // Plain kernels are switched on just for this run and switched off after, so the other cases use
  // the wider kernels.
  SetPlainKernelsOnly(true);
  Shrink(s, rfLanczos3);
  SetPlainKernelsOnly(false);
}
void BM_ShrinkMitchell(benchmark::State& s) {
  Shrink(s, rfMitchell);
}
void BM_ShrinkTriangle(benchmark::State& s) {
  Shrink(s, rfTriangle);
}
void BM_ShrinkFastLinear(benchmark::State& s) {
  Shrink(s, rfFastLinear);
}
void BM_ShrinkBilinear(benchmark::State& s) {
  Shrink(s, rfBilinear);
}
void BM_EnlargeLanczos3(benchmark::State& s) {
  const TImBitmap& half = HalfPhoto();
  Resample(s, half, half.Width() * 2, half.Height() * 2, rfLanczos3);
}

// These options are shared by every case: arguments 1 and 2 labelled "workers", wall time, and
// milliseconds.
#define SCALVO_WORKERS \
  ->ArgName("workers")->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond)
BENCHMARK(BM_ShrinkLanczos3) SCALVO_WORKERS;
BENCHMARK(BM_ShrinkLanczos3Plain) SCALVO_WORKERS;
BENCHMARK(BM_ShrinkMitchell) SCALVO_WORKERS;
BENCHMARK(BM_ShrinkTriangle) SCALVO_WORKERS;
BENCHMARK(BM_ShrinkFastLinear) SCALVO_WORKERS;
BENCHMARK(BM_ShrinkBilinear) SCALVO_WORKERS;
BENCHMARK(BM_EnlargeLanczos3) SCALVO_WORKERS;

}  // namespace
}  // namespace scalvo

BENCHMARK_MAIN();
