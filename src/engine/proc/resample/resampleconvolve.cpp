// Separable convolution: a horizontal pass into a work raster of DW x SH pixels, then a
// vertical pass into the target. Both passes keep 8 bits per channel in between.
//
// Speed: the horizontal pass transposes a strip of source rows so that every source
// column becomes a short contiguous vector (strip rows x channels bytes); a destination
// column is then the weighted sum of `count` such vectors, which the compiler turns into
// wide integer multiply-adds. The vertical pass multiply-adds whole work rows. The
// weight sum of a window is constant, so the final division is one float division per
// sample, exact for the magnitudes the windows allow (see TWeightWindow::exact).
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/proc/resample/resampleweights.h"
#include "engine/proc/resample/resampling.h"
#include "engine/proc/workers.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// ThreadSanitizer instruments the resolver that picks a clone, and the resolver runs while
// the program is being loaded, before the sanitizer's runtime is up: such a build keeps
// the plain versions.
#if defined(__SANITIZE_THREAD__)
#define SCALVO_CLONES
#else
#define SCALVO_CLONES [[gnu::target_clones("avx2", "default")]]
#endif

namespace scalvo {

namespace {

std::atomic<bool> g_plainKernelsOnly{false};
bool PlainKernelsOnly() {
  return g_plainKernelsOnly.load(std::memory_order_relaxed);
}

// What a zero weight sum does to a channel sum: the 24-bit horizontal pass divides by
// 256 instead; every other pass shifts the sum right by 8 as an unsigned 32-bit number.
enum class ZeroSum { Divide256, Shift8 };

inline std::uint8_t FinishSum(int sum, int weightSum, ZeroSum zero) {
  if (weightSum == 0 && zero == ZeroSum::Shift8) {
    const std::uint32_t v = std::uint32_t(sum) >> 8;
    return std::uint8_t(v > 255 ? 255 : v);
  }
  const int q = sum / (weightSum != 0 ? weightSum : 256);
  return std::uint8_t(std::clamp(q, 0, 255));
}

// out[k] = clamp(acc[k] / sum) for n samples sharing one window.
[[gnu::always_inline]] inline void FinishSamples(const std::int32_t* acc, std::uint8_t* out, int n,
                                                 const TWeightWindow& window, ZeroSum zero) {
  if (window.exact) {
    const float divisor = float(window.sum);
    for (int k = 0; k < n; ++k) {
      const float q = std::clamp(float(acc[k]) / divisor, 0.0f, 255.0f);
      out[k] = std::uint8_t(int(q));
    }
  } else {
    for (int k = 0; k < n; ++k) out[k] = FinishSum(acc[k], window.sum, zero);
  }
}

// One strip: `columns` holds the transposed strip (K bytes per source column), `out`
// receives K bytes per destination column. The sums go in groups of eight lanes, one
// vector register each, over the whole window.
template <int K>
[[gnu::always_inline]] inline void ConvolveStripBody(const std::uint8_t* columns,
                                                     const TWeightTable& table, std::uint8_t* out,
                                                     ZeroSum zero) {
  constexpr int kLanes = 16;
  static_assert(K % kLanes == 0);
  const int dw = int(table.windows.size());
  for (int i = 0; i < dw; ++i) {
    const TWeightWindow& window = table.windows[std::size_t(i)];
    const std::int16_t* weights = table.Weights(window);
    const std::uint8_t* column = columns + std::size_t(window.first) * K;
    std::int32_t acc[K];
    for (int g = 0; g < K; g += kLanes) {
      std::int32_t lanes[kLanes] = {};
      const std::uint8_t* c = column + g;
      for (int t = 0; t < window.count; ++t, c += K) {
        const std::int32_t w = weights[t];
        for (int k = 0; k < kLanes; ++k) lanes[k] += w * c[k];
      }
      std::memcpy(acc + g, lanes, sizeof lanes);
    }
    FinishSamples(acc, out + std::size_t(i) * K, K, window, zero);
  }
}

#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
// The same sums with AVX2's 16-bit multiply-add: two taps at a time, each lane's samples
// of the two columns side by side against the pair of weights. Integer sums are exact in
// any order, so the result is the plain body's to the bit.
template <int K>
[[gnu::target("avx2")]] void ConvolveStripAvx2(const std::uint8_t* columns,
                                               const TWeightTable& table, std::uint8_t* out,
                                               ZeroSum zero) {
  constexpr int kGroups = K / 16;
  static_assert(K % 16 == 0);
  const int dw = int(table.windows.size());
  for (int i = 0; i < dw; ++i) {
    const TWeightWindow& window = table.windows[std::size_t(i)];
    const std::int16_t* weights = table.Weights(window);
    const std::uint8_t* column = columns + std::size_t(window.first) * K;
    // Per group of 16 lanes: lanes 0-3 and 8-11 in lo, 4-7 and 12-15 in hi (the unpacks
    // work within each 128-bit half).
    __m256i lo[kGroups], hi[kGroups];
    for (int g = 0; g < kGroups; ++g) lo[g] = hi[g] = _mm256_setzero_si256();
    // An odd last tap pairs with a column of zeros.
    alignas(16) static const std::uint8_t kZeros[K] = {};
    for (int t = 0; t < window.count; t += 2) {
      const bool both = t + 1 < window.count;
      const std::uint8_t* a = column + std::size_t(t) * K;
      const std::uint8_t* b = both ? a + K : kZeros;
      const std::int16_t wb = both ? weights[t + 1] : 0;
      const __m256i pair = _mm256_set1_epi32(
          int(std::uint32_t(std::uint16_t(weights[t])) | std::uint32_t(std::uint16_t(wb)) << 16));
      for (int g = 0; g < kGroups; ++g) {
        const __m256i va =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + g * 16)));
        const __m256i vb =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + g * 16)));
        lo[g] = _mm256_add_epi32(lo[g], _mm256_madd_epi16(_mm256_unpacklo_epi16(va, vb), pair));
        hi[g] = _mm256_add_epi32(hi[g], _mm256_madd_epi16(_mm256_unpackhi_epi16(va, vb), pair));
      }
    }
    alignas(32) std::int32_t acc[K];
    for (int g = 0; g < kGroups; ++g) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(acc + g * 16),
                         _mm256_permute2x128_si256(lo[g], hi[g], 0x20));
      _mm256_store_si256(reinterpret_cast<__m256i*>(acc + g * 16 + 8),
                         _mm256_permute2x128_si256(lo[g], hi[g], 0x31));
    }
    FinishSamples(acc, out + std::size_t(i) * K, K, window, zero);
  }
}

// The AVX2 kernels, when the processor has them and the portable ones are not asked for.
bool UseAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has && !PlainKernelsOnly();
}
#endif

constexpr int kStripRows = 16;

SCALVO_CLONES void ConvolveStripPlain1(const std::uint8_t* columns, const TWeightTable& table,
                                       std::uint8_t* out, ZeroSum zero) {
  ConvolveStripBody<kStripRows>(columns, table, out, zero);
}

SCALVO_CLONES void ConvolveStripPlain3(const std::uint8_t* columns, const TWeightTable& table,
                                       std::uint8_t* out, ZeroSum zero) {
  ConvolveStripBody<kStripRows * 3>(columns, table, out, zero);
}

void ConvolveStrip1(const std::uint8_t* columns, const TWeightTable& table, std::uint8_t* out,
                    ZeroSum zero) {
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
  if (UseAvx2()) return ConvolveStripAvx2<kStripRows>(columns, table, out, zero);
#endif
  ConvolveStripPlain1(columns, table, out, zero);
}

void ConvolveStrip3(const std::uint8_t* columns, const TWeightTable& table, std::uint8_t* out,
                    ZeroSum zero) {
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
  if (UseAvx2()) return ConvolveStripAvx2<kStripRows * 3>(columns, table, out, zero);
#endif
  ConvolveStripPlain3(columns, table, out, zero);
}

// Copies n pixels of C bytes between two strides. With spillOk, 24-bit pixels move as
// 4-byte words whose extra byte lands on a byte written later (the next pixel, or the
// next strip row); the last pixel moves alone so nothing is read or written past the ends.
template <int C>
[[gnu::always_inline]] inline void CopyPixels(const std::uint8_t* s, int sStride, std::uint8_t* d,
                                              int dStride, int n, bool spillOk) {
  if (C == 3 && spillOk) {
    for (int x = 0; x < n - 1; ++x, s += sStride, d += dStride) std::memcpy(d, s, 4);
    if (n > 0) std::memcpy(d, s, 3);
  } else {
    for (int x = 0; x < n; ++x, s += sStride, d += dStride) std::memcpy(d, s, C);
  }
}

// Transposes `count` rows of sw pixels into the strip's columns (K bytes per column), in
// blocks of columns, so that the lines being filled stay in the first-level cache.
template <int C, typename RowAt>
[[gnu::always_inline]] inline void TransposeStrip(RowAt rowAt, int count, int sw,
                                                  std::uint8_t* columns) {
  constexpr int K = kStripRows * C;
  constexpr int kBlock = 64;
  for (int x = 0; x < sw; x += kBlock) {
    const int n = std::min(kBlock, sw - x);
    for (int r = 0; r < count; ++r)
      CopyPixels<C>(rowAt(r) + x * C, C, columns + std::size_t(x) * K + r * C, K, n,
                    r * C + 4 <= K);
  }
}

// Rows [first, end) of src through the column windows into the same rows of work.
template <int C>
bool HorizontalBand(const TImBitmap& src, const TImBitmap& work, const TWeightTable& table,
                    int first, int end, ZeroSum zero, TImProgress* progress, double percentPerRow,
                    int bands) {
  constexpr int K = kStripRows * C;
  const int sw = src.Width(), dw = work.Width();
  std::unique_ptr<std::uint8_t[]> columns(new (std::nothrow) std::uint8_t[std::size_t(sw) * K]);
  std::unique_ptr<std::uint8_t[]> out(new (std::nothrow) std::uint8_t[std::size_t(dw) * K]);
  if (!columns || !out) return false;
  THeldRows rowsIn(src);
  for (int y = first; y < end; y += kStripRows) {
    const int rows = std::min(kStripRows, end - y);
    rowsIn.Clear();
    for (int r = 0; r < rows; ++r) rowsIn.Hold(y + r);
    TransposeStrip<C>([&](int r) { return rowsIn[std::size_t(r)]; }, rows, sw, columns.get());
    if constexpr (C == 3)
      ConvolveStrip3(columns.get(), table, out.get(), zero);
    else
      ConvolveStrip1(columns.get(), table, out.get(), zero);
    for (int r = 0; r < rows; ++r) {
      TRowRef row(work, y + r);
      CopyPixels<C>(out.get() + r * C, K, row, C, dw, true);
    }
    if (progress) progress->ReportPercent(int((double(y - first) * bands + 1) * percentPerRow));
  }
  return true;
}

// Multiply-adds whole work rows into the target rows.
SCALVO_CLONES void AccumulateRow(std::int32_t* acc, const std::uint8_t* row, int n,
                                 std::int32_t w) {
  for (int k = 0; k < n; ++k) acc[k] += w * row[k];
}

// Two rows at a time: acc[k] += wa * a[k] + wb * b[k].
SCALVO_CLONES void AccumulateRowPairPlain(std::int32_t* acc, const std::uint8_t* a,
                                          const std::uint8_t* b, int n, std::int32_t wa,
                                          std::int32_t wb) {
  for (int k = 0; k < n; ++k) acc[k] += wa * a[k] + wb * b[k];
}

#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
[[gnu::target("avx2")]] void AccumulateRowPairAvx2(std::int32_t* acc, const std::uint8_t* a,
                                                   const std::uint8_t* b, int n, std::int32_t wa,
                                                   std::int32_t wb) {
  const __m256i pair = _mm256_set1_epi32(
      int(std::uint32_t(std::uint16_t(wa)) | std::uint32_t(std::uint16_t(wb)) << 16));
  int k = 0;
  for (; k + 16 <= n; k += 16) {
    const __m256i va =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k)));
    const __m256i vb =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k)));
    // lo: samples 0-3 and 8-11, hi: 4-7 and 12-15 (the unpacks work per 128-bit half).
    const __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(va, vb), pair);
    const __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(va, vb), pair);
    auto* out = reinterpret_cast<__m256i*>(acc + k);
    _mm256_storeu_si256(
        out, _mm256_add_epi32(_mm256_loadu_si256(out), _mm256_permute2x128_si256(lo, hi, 0x20)));
    _mm256_storeu_si256(out + 1, _mm256_add_epi32(_mm256_loadu_si256(out + 1),
                                                  _mm256_permute2x128_si256(lo, hi, 0x31)));
  }
  for (; k < n; ++k) acc[k] += wa * a[k] + wb * b[k];
}
#endif

void AccumulateRowPair(std::int32_t* acc, const std::uint8_t* a, const std::uint8_t* b, int n,
                       std::int32_t wa, std::int32_t wb) {
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
  if (UseAvx2()) return AccumulateRowPairAvx2(acc, a, b, n, wa, wb);
#endif
  AccumulateRowPairPlain(acc, a, b, n, wa, wb);
}

SCALVO_CLONES void FinishRow(const std::int32_t* acc, std::uint8_t* out, int n,
                             const TWeightWindow& window) {
  FinishSamples(acc, out, n, window, ZeroSum::Shift8);
}

bool VerticalPass(const TImBitmap& work, const TImBitmap& dst, const TWeightTable& table,
                  int channels, TImProgress& progress) {
  // Rows are summed in chunks whose sums stay in the first-level cache.
  constexpr int kChunk = 2048;
  const int n = dst.Width() * channels;
  const int dh = dst.Height();
  std::int32_t acc[kChunk];
  std::vector<std::int32_t> weights;
  THeldRows rows(work);
  for (int j = 0; j < dh; ++j) {
    const TWeightWindow& window = table.windows[std::size_t(j)];
    const std::int16_t* w = table.Weights(window);
    rows.Clear();
    weights.clear();
    for (int t = 0; t < window.count; ++t)
      if (w[t] != 0) {
        rows.Hold(window.first + t);
        weights.push_back(w[t]);
      }
    TRowRef out(dst, j);
    for (int x = 0; x < n; x += kChunk) {
      const int length = std::min(kChunk, n - x);
      std::fill_n(acc, length, 0);
      std::size_t t = 0;
      for (; t + 1 < weights.size(); t += 2)
        AccumulateRowPair(acc, rows[t] + x, rows[t + 1] + x, length, weights[t], weights[t + 1]);
      if (t < weights.size()) AccumulateRow(acc, rows[t] + x, length, weights[t]);
      FinishRow(acc, out + x, length, window);
    }
    progress.ReportPercent(50 + int(50.0 * (j + 1) / dh));
  }
  return true;
}

}  // namespace

void SetPlainKernelsOnly(bool plain) {
  g_plainKernelsOnly.store(plain, std::memory_order_relaxed);
}

struct TRowFedResample::TState {
  int channels = 3;
  int sw = 0, sh = 0, y = 0, rows = 0;  // rows: of the current strip, held in strip
  TWeightTable columnTable, rowTable;
  TImBitmap work;
  // The strip's rows as they came, then transposed into columns in cache-sized blocks:
  // transposing each row as it comes would sweep the whole column buffer once per row.
  std::unique_ptr<std::uint8_t[]> strip, columns, out;
};

TRowFedResample::TRowFedResample(int sw, int sh, int dw, int dh, TResampleFilter filter,
                                 int channels)
    : state_(std::make_unique<TState>()) {
  TState& s = *state_;
  if (channels != 1 && channels != 3) return;
  s.channels = channels;
  s.sw = sw;
  s.sh = sh;
  s.columnTable = BuildWeightTable(filter, sw, dw);
  s.rowTable = BuildWeightTable(filter, sh, dh);
  if (s.columnTable.windows.empty() || s.rowTable.windows.empty()) return;
  if (!s.work.Allocate(dw, sh, channels == 3 ? im24RGB : im8g)) return;
  const std::size_t k = std::size_t(kStripRows) * channels;
  s.strip.reset(new (std::nothrow) std::uint8_t[std::size_t(sw) * k]);
  s.columns.reset(new (std::nothrow) std::uint8_t[std::size_t(sw) * k]);
  s.out.reset(new (std::nothrow) std::uint8_t[std::size_t(dw) * k]);
  ok_ = s.strip && s.columns && s.out;
}

TRowFedResample::~TRowFedResample() = default;

void TRowFedResample::AddRow(const std::uint8_t* row) {
  TState& s = *state_;
  if (!ok_ || s.y + s.rows >= s.sh) return;
  const std::size_t rowBytes = std::size_t(s.sw) * s.channels;
  std::uint8_t* slot = s.strip.get() + std::size_t(s.rows) * rowBytes;
  if (row != slot) std::memcpy(slot, row, rowBytes);
  ++s.rows;
  if (s.rows < kStripRows && s.y + s.rows < s.sh) return;
  const std::uint8_t* strip = s.strip.get();
  const auto rowAt = [&](int r) { return strip + std::size_t(r) * rowBytes; };
  const int dw = s.work.Width();
  // The zero-sum rules are those of the whole-picture passes for the same format.
  if (s.channels == 3) {
    TransposeStrip<3>(rowAt, s.rows, s.sw, s.columns.get());
    ConvolveStrip3(s.columns.get(), s.columnTable, s.out.get(), ZeroSum::Divide256);
    for (int i = 0; i < s.rows; ++i) {
      TRowRef target(s.work, s.y + i);
      CopyPixels<3>(s.out.get() + i * 3, kStripRows * 3, target, 3, dw, true);
    }
  } else {
    TransposeStrip<1>(rowAt, s.rows, s.sw, s.columns.get());
    ConvolveStrip1(s.columns.get(), s.columnTable, s.out.get(), ZeroSum::Shift8);
    for (int i = 0; i < s.rows; ++i) {
      TRowRef target(s.work, s.y + i);
      CopyPixels<1>(s.out.get() + i, kStripRows, target, 1, dw, true);
    }
  }
  s.y += s.rows;
  s.rows = 0;
}

std::uint8_t* TRowFedResample::NextRow() {
  TState& s = *state_;
  if (!ok_ || s.y + s.rows >= s.sh) return nullptr;
  return s.strip.get() + std::size_t(s.rows) * s.sw * s.channels;
}

bool TRowFedResample::Finish(TImBitmap& dst, TImProgress& progress) {
  TState& s = *state_;
  if (!ok_ || s.y != s.sh) return false;
  return VerticalPass(s.work, dst, s.rowTable, s.channels, progress);
}

bool ConvolveResample(const TImBitmap& src, TImBitmap& dst, TResampleFilter filter,
                      TImProgress& progress) {
  const bool colour = src.PixelFormat() == im24RGB;
  const int channels = colour ? 3 : 1;
  const int sw = src.Width(), sh = src.Height(), dw = dst.Width(), dh = dst.Height();
  const TWeightTable columns = BuildWeightTable(filter, sw, dw);
  const TWeightTable rows = BuildWeightTable(filter, sh, dh);
  if (columns.windows.empty() || rows.windows.empty()) return false;

  TImBitmap work;
  work.MinFileSize = src.MinFileSize;
  if (!work.Allocate(dw, sh, src.PixelFormat())) return false;

  bool ok = true;
  if (colour) {
    // Workers read and write rows concurrently, which the file location cannot take.
    const bool onDisk = src.Location() == imFile || work.Location() == imFile;
    const int workers = onDisk ? 1 : std::min(WorkerCount(), sh);
    std::vector<char> done(static_cast<std::size_t>(std::max(workers, 1)), 0);
    RunInBands(sh, workers, [&](int band, int first, int end) {
      done[std::size_t(band)] =
          HorizontalBand<3>(src, work, columns, first, end, ZeroSum::Divide256,
                            band == 0 ? &progress : nullptr, 50.0 / sh, workers);
    });
    ok = std::all_of(done.begin(), done.end(), [](char d) { return d != 0; });
  } else {
    ok = HorizontalBand<1>(src, work, columns, 0, sh, ZeroSum::Shift8, &progress, 50.0 / sh, 1);
  }
  return ok && VerticalPass(work, dst, rows, channels, progress);
}

}  // namespace scalvo
