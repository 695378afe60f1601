// Neighbourhood filters: the general convolution on worker bands, the 3 x 3 integer
// presets and the sharpen.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/image/imbitmap.h"
#include "engine/proc/effectrows.h"
#include "engine/proc/imageproc.h"
#include "engine/proc/rowaccess.h"
#include "engine/proc/workers.h"

namespace scalvo {

namespace {

// clang-format off
const TGraphFilter kPresets[kFilterPresetCount] = {
    {{0, 0, 0, 0, 1, 0, 0, 0, 0}, 0},
    {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 9},
    {{1, 1, 1, 1, -8, 1, 1, 1, 1}, 1},
    {{-1, 0, 1, -1, 1, 1, -1, 0, 1}, 1},
    {{0, -1, 0, -1, 5, -1, 0, -1, 0}, 1},
    {{-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1},
    {{1, -2, 1, -2, 5, -2, 1, -2, 1}, 1},
    {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 10},
    {{1, 2, 1, 2, 4, 2, 1, 2, 1}, 16},
};
const char* const kPresetNames[kFilterPresetCount] = {
    "None", "Blur", "Edges", "Emboss", "High Pass 1", "High Pass 2", "High Pass 3",
    "Low Pass 1", "Low Pass 2",
};
// clang-format on

// Round to nearest, halves to even, without a library call per component: adding and
// taking away 1.5 x 2^52 leaves the nearest whole number in the default rounding mode.
inline double RoundEven(double v) {
  constexpr double kMagic = 6755399441055744.0;
  return std::abs(v) < 4503599627370496.0 ? (v + kMagic) - kMagic : v;
}

inline std::uint8_t ClampByte(double v) {
  return v <= 0 ? 0 : v >= 255 ? 255 : std::uint8_t(v);
}

// The kernel as every worker sees it: entry j at row offset dy[j] and column offset dx[j].
struct TConvolveSharedFields {
  std::vector<double> kernel;
  std::vector<int> coXMap, coYMap;
  double factor;
  int hx, hy;
  const TImBitmap* bitmap;
  TImBitmap* newbmp;
};

// Computes rows first..end-1 of newbmp. Each source row is turned into doubles once,
// padded by repeating its border pixels, and kept while the kernel's rows need it.
void ConvolveBand(const TConvolveSharedFields& f, int first, int end, TPercentReporter* progress) {
  const TImBitmap& src = *f.bitmap;
  const int w = src.Width(), h = src.Height(), n = w * 3;
  const int slots = std::min(2 * f.hy + 1, h);
  const std::size_t padded = std::size_t(w + 2 * f.hx) * 3;
  std::vector<double> ring(std::size_t(slots) * padded);
  std::vector<int> slotRow(std::size_t(slots), -1);
  std::vector<double> sums(static_cast<std::size_t>(n));
  const auto rowAt = [&](int y) {
    y = std::clamp(y, 0, h - 1);
    double* dst = ring.data() + std::size_t(y % slots) * padded;
    if (slotRow[std::size_t(y % slots)] != y) {
      TRowRef row(src, y);
      for (int x = -f.hx; x < w + f.hx; ++x) {
        const std::uint8_t* p = row.get() + std::size_t(std::clamp(x, 0, w - 1)) * 3;
        double* d = dst + std::size_t(x + f.hx) * 3;
        d[0] = p[0], d[1] = p[1], d[2] = p[2];
      }
      slotRow[std::size_t(y % slots)] = y;
    }
    return static_cast<const double*>(dst);
  };
  const int span = std::max(end - 1 - first, 1);
  for (int y = first; y < end; ++y) {
    std::fill(sums.begin(), sums.end(), 0.0);
    for (std::size_t j = 0; j < f.kernel.size(); ++j) {
      const double k = f.kernel[j];
      const double* s = rowAt(y + f.coYMap[j]) + std::size_t(f.coXMap[j] + f.hx) * 3;
      for (int i = 0; i < n; ++i) sums[i] += k * s[i];
    }
    TRowRef out(*f.newbmp, y);
    for (int i = 0; i < n; ++i) out.get()[i] = ClampByte(RoundEven(sums[i] * f.factor));
    if (progress) progress->Report(int(std::int64_t(y - first) * 100 / span));
  }
}

// Replaces image's rows by those of result (same size and format).
void CopyBack(const TImBitmap& result, TImBitmap& image) {
  const std::size_t bytes = std::size_t(image.Rowlen());
  for (int y = 0; y < image.Height(); ++y) {
    TRowRef from(result, y), to(image, y);
    std::memcpy(to.get(), from.get(), bytes);
  }
}

}  // namespace

const TGraphFilter& FilterPreset(int index) {
  return kPresets[std::clamp(index, 0, kFilterPresetCount - 1)];
}

const char* FilterPresetName(int index) {
  return index >= 0 && index < kFilterPresetCount ? kPresetNames[index] : "";
}

void TImageProc::Convolve(std::span<const double> kernel, int filterWidth, int filterHeight,
                          double factor) {
  if (factor == 0 || filterWidth < 1 || filterHeight < 1) return;
  const std::size_t ksize = std::size_t(filterWidth) * std::size_t(filterHeight);
  if (kernel.size() < ksize || !MakeConsistentBitmap({im24RGB})) return;
  TImBitmap& image = *image_;
  const int h = image.Height();
  TImBitmap newbmp;
  newbmp.MinFileSize = image.MinFileSize;
  if (!newbmp.Allocate(image.Width(), h, im24RGB)) return;

  TConvolveSharedFields shared{{kernel.begin(), kernel.begin() + std::ptrdiff_t(ksize)},
                               {},
                               {},
                               factor,
                               filterWidth / 2,
                               filterHeight / 2,
                               &image,
                               &newbmp};
  for (std::size_t j = 0; j < ksize; ++j) {
    shared.coXMap.push_back(int(j % std::size_t(filterWidth)) - shared.hx);
    shared.coYMap.push_back(int(j / std::size_t(filterWidth)) - shared.hy);
  }
  // Rows in a temporary file are fetched one at a time, which workers cannot share; only
  // rows in memory are plain addresses.
  const bool inMemory = image.Location() == imMemory && newbmp.Location() == imMemory;
  const int workers = inMemory ? std::clamp(WorkerCount(), 1, h) : 1;
  const int perBand = (h - 1) / workers + 1;
  TPercentReporter progress(OnProgress);
  {
    TImThreadPool pool;
    for (int band = 1; band < workers; ++band) {
      const int first = band * perBand, end = std::min(h, first + perBand);
      if (first < h) pool.Add([&shared, first, end] { ConvolveBand(shared, first, end, nullptr); });
    }
    // The first band runs here, so its progress reaches the caller on the caller's thread.
    ConvolveBand(shared, 0, std::min(h, perBand), &progress);
  }
  CopyBack(newbmp, image);
}

void TImageProc::ApplyFilterPreset(int filter) {
  // An index outside the table names no filter: nothing to do.
  if (filter < 0 || filter >= kFilterPresetCount) return;
  ApplyFilter(kPresets[filter]);
}

void TImageProc::ApplyFilter(const TGraphFilter& filter) {
  if (!MakeConsistentBitmap({im24RGB})) return;
  TImBitmap& image = *image_;
  const int w = image.Width(), h = image.Height();
  const int divisor = filter.Divisor == 0 ? 1 : filter.Divisor;
  // The products of each weight with every component value.
  std::vector<std::array<int, 256>> products(9);
  for (int j = 0; j < 9; ++j)
    for (int v = 0; v < 256; ++v) products[j][v] = filter.Values[j] * v;
  TRowWindow window(image, 1);
  TPercentReporter progress(OnProgress);
  for (int y = 0; y < h; ++y) {
    window.MoveTo(y);
    const std::uint8_t* rows[3] = {window.Row(-1), window.Row(0), window.Row(1)};
    TRowRef out(image, y);
    for (int x = 0; x < w; ++x) {
      const std::size_t cols[3] = {std::size_t(std::max(x - 1, 0)) * 3, std::size_t(x) * 3,
                                   std::size_t(std::min(x + 1, w - 1)) * 3};
      for (int c = 0; c < 3; ++c) {
        int m = 0;
        for (int j = 0; j < 9; ++j) m += products[j][rows[j / 3][cols[j % 3] + c]];
        out.get()[std::size_t(x) * 3 + c] = std::uint8_t(std::clamp(std::abs(m) / divisor, 0, 255));
      }
    }
    progress.Report(int(std::int64_t(y + 1) * 100 / h));
  }
}

void TImageProc::Sharpen(int Intensity, int Neighbourhood) {
  if (!MakeConsistentBitmap({im24RGB})) return;
  TImBitmap& image = *image_;
  const int w = image.Width(), h = image.Height(), n = w * 3;
  const int reach = std::clamp(Neighbourhood / 2, 0, std::max(w, h));
  const double gain = Intensity / 10.0;
  TRowWindow window(image, reach);
  // Per column, the sum over the rows of the window but the centre one; then running
  // sums along the row give each window's total.
  std::vector<int> columns(static_cast<std::size_t>(n));
  std::vector<std::int64_t> running(std::size_t(w + 1) * 3);
  TPercentReporter progress(OnProgress);
  for (int y = 0; y < h; ++y) {
    window.MoveTo(y);
    const int top = std::max(y - reach, 0), bottom = std::min(y + reach, h - 1);
    const int rowsUsed = bottom - top;
    std::fill(columns.begin(), columns.end(), 0);
    for (int r = top; r <= bottom; ++r) {
      if (r == y) continue;
      const std::uint8_t* row = window.Row(r - y);
      for (int i = 0; i < n; ++i) columns[i] += row[i];
    }
    for (int i = 0; i < n; ++i) running[i + 3] = running[i] + columns[i];
    const std::uint8_t* centre = window.Row(0);
    TRowRef out(image, y);
    for (int x = 0; x < w; ++x) {
      const int left = std::max(x - reach, 0), right = std::min(x + reach, w - 1);
      const int count = (right - left) * rowsUsed;
      for (int c = 0; c < 3; ++c) {
        const std::size_t i = std::size_t(x) * 3 + c;
        const int p = centre[i];
        if (count == 0) {
          // No neighbours (a one-pixel strip, or no reach): nothing to sharpen against.
          out.get()[i] = std::uint8_t(p);
          continue;
        }
        const std::int64_t sum = running[std::size_t(right + 1) * 3 + c] -
                                 running[std::size_t(left) * 3 + c] - columns[i];
        const int average = int(sum / count);
        out.get()[i] = ClampByte(std::trunc(p + (p - average) * gain));
      }
    }
    progress.Report(int(std::int64_t(y + 1) * 100 / h));
  }
}

}  // namespace scalvo
