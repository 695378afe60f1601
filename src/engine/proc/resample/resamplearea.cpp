// Area bilinear and bicubic: every destination pixel covers a rectangle of the source;
// the rectangle is cut at source pixel borders and each piece adds its value times its
// area. Along a shrinking direction a piece's value is the source pixel itself; along a
// growing one it is interpolated at the piece's far end.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "engine/proc/resample/resampling.h"

namespace scalvo {

namespace {

constexpr double kSame = 1e-4;  // positions this close count as equal

struct TPiece {
  int k;          // source index
  double weight;  // length in source pixels
  double t;       // far end of the piece past pixel k, 0 < t <= 1
};

// The pieces of every destination index along one direction.
struct TAxis {
  bool grow = false;
  std::vector<int> first;  // dstLen + 1 offsets into pieces
  std::vector<TPiece> pieces;
};

TAxis CutAxis(int srcLen, int dstLen) {
  TAxis axis;
  const double ratio = double(srcLen) / dstLen;
  axis.grow = ratio < 1;
  axis.first.reserve(std::size_t(dstLen) + 1);
  for (int i = 0; i < dstLen; ++i) {
    axis.first.push_back(int(axis.pieces.size()));
    double pos = i * ratio;
    const double end = (i + 1) * ratio;
    // A start just below a border belongs to the next pixel, and an end just past one
    // adds its sliver to the last piece: no piece is shorter than kSame, and the pieces
    // still add up to the whole interval, so a flat picture stays exactly flat.
    for (;;) {
      const int k = std::min(int(std::floor(pos + kSame)), srcLen - 1);
      const double border = k + 1;
      if (end - border > kSame && k < srcLen - 1) {
        axis.pieces.push_back({k, border - pos, 1.0});
        pos = border;
        continue;
      }
      axis.pieces.push_back({k, end - pos, std::clamp(end - k, kSame, 1.0)});
      break;
    }
  }
  axis.first.push_back(int(axis.pieces.size()));
  return axis;
}

// The Keys cubic kernel with a = -1.
double Cubic(double d) {
  d = std::fabs(d);
  if (d < 1) return d * d * d - 2 * d * d + 1;
  if (d < 2) return -d * d * d + 5 * d * d - 8 * d + 4;
  return 0;
}

// Reads sample c of pixel x in a row of T samples with C channels, x clamped to the row.
template <typename T, int C>
struct TSamples {
  int width;
  double operator()(const std::uint8_t* row, int x, int c) const {
    x = std::clamp(x, 0, width - 1);
    return reinterpret_cast<const T*>(row)[x * C + c];
  }
};

template <typename T, int C>
class AreaResampler {
 public:
  static constexpr double kMax = T(~T(0));

  AreaResampler(const TImBitmap& src, const TImBitmap* alpha, TImBitmap& dst, bool bicubic)
      : src_(src),
        alpha_(alpha),
        dst_(dst),
        bicubic_(bicubic),
        x_(CutAxis(src.Width(), dst.Width())),
        y_(CutAxis(src.Height(), dst.Height())),
        norm_(1.0 / ((double(src.Width()) / dst.Width()) * (double(src.Height()) / dst.Height()))),
        sample_{src.Width()},
        rows_(src),
        alphaRows_(alpha ? *alpha : src) {}

  bool Run() {
    if (!x_.grow && !y_.grow) return RunShrinking();
    RunGeneral();
    return true;
  }

 private:
  T Finish(double sum) const { return T(std::clamp(std::nearbyint(sum * norm_), 0.0, kMax)); }

  // Interpolation along a growing direction at t past value b (a before, c, d after).
  double Along(double a, double b, double c, double d, double t) const {
    if (!bicubic_) return (1 - t) * b + t * c;
    const double v = Cubic(t + 1) * a + Cubic(t) * b + Cubic(t - 1) * c + Cubic(t - 2) * d;
    return std::clamp(v, 0.0, kMax);
  }

  // Both directions shrink: each piece is a source pixel, so the sum separates into a
  // horizontal sum per source row and a vertical sum of those.
  bool RunShrinking() {
    const int dw = dst_.Width(), n = dw * C;
    std::vector<double> rowSums(static_cast<std::size_t>(n)), acc(rowSums.size());
    int summedRow = -1;
    for (int j = 0; j < dst_.Height(); ++j) {
      std::fill(acc.begin(), acc.end(), 0.0);
      for (int p = y_.first[std::size_t(j)]; p < y_.first[std::size_t(j) + 1]; ++p) {
        const TPiece& py = y_.pieces[std::size_t(p)];
        if (py.k != summedRow) {
          TRowRef row(src_, py.k);
          const T* s = reinterpret_cast<const T*>(row.get());
          for (int i = 0; i < dw; ++i)
            for (int c = 0; c < C; ++c) {
              double sum = 0;
              for (int q = x_.first[std::size_t(i)]; q < x_.first[std::size_t(i) + 1]; ++q) {
                const TPiece& px = x_.pieces[std::size_t(q)];
                sum += px.weight * s[px.k * C + c];
              }
              rowSums[std::size_t(i * C + c)] = sum;
            }
          summedRow = py.k;
        }
        for (int k = 0; k < n; ++k) acc[std::size_t(k)] += py.weight * rowSums[std::size_t(k)];
      }
      TRowRef out(dst_, j);
      T* d = reinterpret_cast<T*>(out.get());
      for (int k = 0; k < n; ++k) d[k] = Finish(acc[std::size_t(k)]);
    }
    return true;
  }

  // At least one direction grows: few pieces per pixel; evaluate each one.
  void RunGeneral() {
    const int sh = src_.Height();
    for (int j = 0; j < dst_.Height(); ++j) {
      const int p0 = y_.first[std::size_t(j)], p1 = y_.first[std::size_t(j) + 1];
      // Rows this destination row can read, neighbours of interpolation included.
      const int lo = std::max(y_.pieces[std::size_t(p0)].k - 1, 0);
      const int hi = std::min(y_.pieces[std::size_t(p1 - 1)].k + 2, sh - 1);
      rows_.Clear();
      alphaRows_.Clear();
      for (int y = lo; y <= hi; ++y) {
        rows_.Hold(y);
        if (alpha_) alphaRows_.Hold(y);
      }
      rowLo_ = lo;
      TRowRef out(dst_, j);
      T* d = reinterpret_cast<T*>(out.get());
      for (int i = 0; i < dst_.Width(); ++i) {
        double sum[C] = {};
        for (int p = p0; p < p1; ++p) {
          const TPiece& py = y_.pieces[std::size_t(p)];
          for (int q = x_.first[std::size_t(i)]; q < x_.first[std::size_t(i) + 1]; ++q) {
            const TPiece& px = x_.pieces[std::size_t(q)];
            double value[C];
            PieceValue(px, py, value);
            for (int c = 0; c < C; ++c) sum[c] += value[c] * px.weight * py.weight;
          }
        }
        for (int c = 0; c < C; ++c) d[i * C + c] = Finish(sum[c]);
      }
    }
  }

  const std::uint8_t* Row(int y) const {
    y = std::clamp(y, 0, src_.Height() - 1);
    return rows_[std::size_t(y - rowLo_)];
  }

  // Value of pixel row y interpolated along x (or the pixel itself when x shrinks).
  double RowValue(int y, const TPiece& px, int c) const {
    const std::uint8_t* row = Row(y);
    if (!x_.grow) return sample_(row, px.k, c);
    return Along(sample_(row, px.k - 1, c), sample_(row, px.k, c), sample_(row, px.k + 1, c),
                 sample_(row, px.k + 2, c), px.t);
  }

  void PieceValue(const TPiece& px, const TPiece& py, double* value) const {
    if (!y_.grow) {
      for (int c = 0; c < C; ++c) value[c] = RowValue(py.k, px, c);
      return;
    }
    if (!x_.grow) {
      for (int c = 0; c < C; ++c)
        value[c] = Along(RowValue(py.k - 1, px, c), RowValue(py.k, px, c),
                         RowValue(py.k + 1, px, c), RowValue(py.k + 2, px, c), py.t);
      return;
    }
    if (bicubic_) {
      // Rows first, each row result rounded, then across.
      for (int c = 0; c < C; ++c) {
        double r[4];
        for (int m = 0; m < 4; ++m) r[m] = std::nearbyint(RowValue(py.k - 1 + m, px, c));
        value[c] = Along(r[0], r[1], r[2], r[3], py.t);
      }
      return;
    }
    if (alpha_ && BilinearAlphaAware(px, py, value)) return;
    for (int c = 0; c < C; ++c)
      value[c] = Along(0, RowValue(py.k, px, c), RowValue(py.k + 1, px, c), 0, py.t);
  }

  // When the four neighbours' alphas differ, every neighbour takes the colour of the last
  // one (current, right, below, below-right) more opaque than the least opaque, so that
  // transparent pixels do not bleed their colour into opaque ones.
  bool BilinearAlphaAware(const TPiece& px, const TPiece& py, double* value) const {
    const int xs[4] = {px.k, px.k + 1, px.k, px.k + 1};
    const int ys[4] = {py.k, py.k, py.k + 1, py.k + 1};
    const int sw = src_.Width(), sh = src_.Height();
    int alpha[4];
    for (int m = 0; m < 4; ++m) {
      const int y = std::clamp(ys[m], 0, sh - 1);
      alpha[m] = alphaRows_[std::size_t(y - rowLo_)][std::clamp(xs[m], 0, sw - 1)];
    }
    const int least = *std::min_element(alpha, alpha + 4);
    if (std::all_of(alpha, alpha + 4, [&](int a) { return a == least; })) return false;
    int chosen = 0;
    for (int m = 0; m < 4; ++m)
      if (alpha[m] > least) chosen = m;
    for (int c = 0; c < C; ++c) value[c] = sample_(Row(ys[chosen]), xs[chosen], c);
    return true;
  }

  const TImBitmap& src_;
  const TImBitmap* alpha_;
  TImBitmap& dst_;
  bool bicubic_;
  TAxis x_, y_;
  double norm_;
  TSamples<T, C> sample_;
  THeldRows rows_, alphaRows_;
  int rowLo_ = 0;
};

template <typename T, int C>
bool Run(const TImBitmap& src, const TImBitmap* alpha, TImBitmap& dst, bool bicubic) {
  return AreaResampler<T, C>(src, alpha, dst, bicubic).Run();
}

}  // namespace

bool AreaResample(const TImBitmap& src, const TImBitmap* srcAlpha, TImBitmap& dst, bool bicubic) {
  const TImBitmap* alpha = !bicubic && src.PixelFormat() == im24RGB ? srcAlpha : nullptr;
  switch (src.PixelFormat()) {
    case im24RGB:
      return Run<std::uint8_t, 3>(src, alpha, dst, bicubic);
    case im8g:
      return Run<std::uint8_t, 1>(src, nullptr, dst, bicubic);
    case im48RGB:
      return Run<std::uint16_t, 3>(src, nullptr, dst, bicubic);
    case im16g:
      return Run<std::uint16_t, 1>(src, nullptr, dst, bicubic);
    default:
      return false;
  }
}

}  // namespace scalvo
