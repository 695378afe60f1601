// The picture the kernel benchmarks work on.
#pragma once

#include <memory>

#include "engine/image/imbitmap.h"

namespace scalvo {

// The binary PPM (P6) named by SCALVO_BENCH_PHOTO when it reads; otherwise a made-up
// width x height picture with photo-like detail (smooth shapes plus sensor-like noise),
// the same on every run.
std::unique_ptr<TImBitmap> LoadBenchPhoto(int width, int height);

}  // namespace scalvo
