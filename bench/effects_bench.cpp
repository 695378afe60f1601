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

#include "engine/image/imbitmap.h"
#include "engine/proc/imageproc.h"
#include "engine/proc/workers.h"

namespace scalvo {
namespace {

std::unique_ptr<TImBitmap> ReadPpm(const char* path) {
  std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path, "rb"), &std::fclose);
  int width = 0, height = 0, maxValue = 0;
  if (!file || std::fscanf(file.get(), "P6 %d %d %d", &width, &height, &maxValue) != 3 ||
      maxValue != 255 || std::fgetc(file.get()) == EOF)
    return nullptr;
  auto image = std::make_unique<TImBitmap>(width, height, im24RGB);
  for (int y = 0; y < height && !image->IsEmpty(); ++y) {
    std::uint8_t* row = image->ScanLine(y);
    if (std::fread(row, 3, std::size_t(width), file.get()) != std::size_t(width)) return nullptr;
    for (int x = 0; x < width; ++x) std::swap(row[3 * x], row[3 * x + 2]);  // RGB to BGR
  }
  return image;
}

std::unique_ptr<TImBitmap> MakePhoto(int width, int height) {
  auto image = std::make_unique<TImBitmap>(width, height, im24RGB);
  std::mt19937 random(42);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image->ScanLine(y);
    for (int x = 0; x < width; ++x) {
      const int base = (x * 255 / width + y * 255 / height) / 2;
      const int n = int(random() % 32) - 16;
      row[3 * x] = std::uint8_t(std::clamp(base + n, 0, 255));
      row[3 * x + 1] = std::uint8_t(std::clamp(255 - base + n, 0, 255));
      row[3 * x + 2] = std::uint8_t(std::clamp(((x ^ y) & 0xFF) + n, 0, 255));
    }
  }
  return image;
}

const TImBitmap& Photo() {
  static const std::unique_ptr<TImBitmap> photo = [] {
    const char* path = std::getenv("SCALVO_BENCH_PHOTO");
    auto image = path && *path ? ReadPpm(path) : nullptr;
    return image ? std::move(image) : MakePhoto(4000, 3000);
  }();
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
