// Colour reduction of a 12-megapixel photo: 256 colours by the neural net, 16 by box
// split, black and white by the ordered dither, and the palette conversion writers use.
// The photo is a camera picture of the corpus enlarged to 4000 x 3000 with a little
// sensor-like noise, made once by Pillow at start.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/image/imbitmap.h"
#include "engine/proc/imageproc.h"

namespace scalvo {
namespace {

constexpr int kWidth = 4000, kHeight = 3000;

const char* const kMakePhoto = R"(
import sys, numpy
from PIL import Image
photo = Image.open(sys.argv[1]).convert('RGB').resize((4000, 3000), Image.BICUBIC)
pixels = numpy.asarray(photo, dtype=numpy.int16)
noise = numpy.random.default_rng(7).normal(0, 3, pixels.shape).astype(numpy.int16)
sys.stdout.buffer.write(numpy.clip(pixels + noise, 0, 255).astype(numpy.uint8)[:, :, ::-1].tobytes())
)";

// The photo in im24RGB, or an empty image when Pillow could not make it.
const TImBitmap& Photo() {
  static const std::unique_ptr<TImBitmap> photo = [] {
    auto image = std::make_unique<TImBitmap>();
    const std::string command = "/usr/bin/python3 -c \"$SCALVO_MAKE_PHOTO\" '" +
                                std::string(SCALVO_SHARED_DIR) +
                                "/corpus/exif/exifsamples/jpg/gps/DSCN0010.jpg'";
    setenv("SCALVO_MAKE_PHOTO", kMakePhoto, 1);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return image;
    bool complete = image->Allocate(kWidth, kHeight, im24RGB);
    for (int y = 0; complete && y < kHeight; ++y)
      complete = std::fread(image->ScanLine(y), 1, kWidth * 3, pipe) == kWidth * 3;
    if (pclose(pipe) != 0 || !complete) image->FreeImage();
    return image;
  }();
  return *photo;
}

// Times operation on a fresh copy of the photo each iteration.
template <class Operation>
void OnPhoto(benchmark::State& state, Operation operation) {
  if (Photo().IsEmpty()) {
    state.SkipWithError("the photo could not be made (python3 with Pillow and numpy)");
    return;
  }
  TImBitmap image;
  for (auto _ : state) {
    state.PauseTiming();
    image.Assign(Photo());
    state.ResumeTiming();
    operation(image);
    benchmark::DoNotOptimize(image.ScanLine(0));
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  // The high-water mark of this process (the photo and its working copy take 69 MiB).
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MiB"] = double(usage.ru_maxrss) / 1024;
}

void BM_NeuralNet256(benchmark::State& state) {
  OnPhoto(state, [](TImBitmap& image) { TImageProc(&image).ConvertTo(256, imOrdered); });
}
void BM_BoxSplit16(benchmark::State& state) {
  OnPhoto(state, [](TImBitmap& image) { TImageProc(&image).ConvertTo(16, imOrdered); });
}
void BM_OrderedDither1Bit(benchmark::State& state) {
  OnPhoto(state, [](TImBitmap& image) { TImageProc(&image).ConvertTo(1, imOrdered); });
}
void BM_PaletteConversion256(benchmark::State& state) {
  OnPhoto(state, [](TImBitmap& image) { image.SetPixelFormat(im8p); });
}

BENCHMARK(BM_NeuralNet256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxSplit16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderedDither1Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaletteConversion256)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace scalvo

BENCHMARK_MAIN();
