/*
 * Builds a palette of up to 256 colours for an im24RGB picture by splitting a 32 x 32 x 32
 * histogram of 5-bit colour cells into boxes. The constructor counts the pixels per cell and per
 * axis. It then keeps handing the box of greatest error to Split, which tries Cut on each axis and
 * keeps the cut whose two halves have the least summed error. Each final box gives one palette
 * entry, and cellMap_ maps the cells inside it to that entry for IndexOf.
 */
#include "engine/image/boxquant.h"

#include <cmath>

#include "engine/image/imbitmap.h"

namespace scalvo {

namespace {

// Score of an axis whose cut failed; larger than any real error.
constexpr double kNoCut = 17523.6;

// Rounds to the nearest whole number, halves to even.
int RoundEven(double v) {
  // Under the default rounding mode, 2.5 gives 2 and 3.5 gives 4.
  return int(std::nearbyint(v));
}

}  // namespace

template <class Visit>
void TBoxSplitPalette::ForEachCell(const Box& box, Visit visit) {
  for (int r = box.low[kRed]; r < box.high[kRed]; ++r)
    for (int g = box.low[kGreen]; g < box.high[kGreen]; ++g)
      for (int b = box.low[kBlue]; b < box.high[kBlue]; ++b) visit(CellOf(r, g, b), r, g, b);
}

TBoxSplitPalette::TBoxSplitPalette(const TImBitmap& image, int numColors)
    : cells_(kLevels * kLevels * kLevels, 0), cellMap_(kLevels * kLevels * kLevels, 0) {
  const int wanted = std::min(numColors, 256);
  if (wanted < 1) return;
  boxes_.reserve(std::size_t(wanted));
  Box& all = boxes_.emplace_back();
  for (int y = 0; y < image.Height(); ++y) {
    std::uint8_t* row = image.GetRow(y);
    for (int x = 0; x < image.Width(); ++x) {
      // Bytes come blue, green, red. Each keeps its top five bits, so 200 falls in level 25.
      const int b = row[x * 3] >> 3, g = row[x * 3 + 1] >> 3, r = row[x * 3 + 2] >> 3;
      ++cells_[CellOf(r, g, b)];
      ++all.projection[kRed][r];
      ++all.projection[kGreen][g];
      ++all.projection[kBlue][b];
    }
    image.FreeRow(row);
  }
  totalPixels_ = std::int64_t(image.Width()) * image.Height();
  all.count = totalPixels_;
  ComputeStatistics(all);

  while (int(boxes_.size()) < wanted) {
    int worst = -1;
    // Boxes with error 0 are never picked, and a failed Split sets the error to 0. The loop
    // therefore ends when the palette is full or no box can be split.
    for (int i = 0; i < int(boxes_.size()); ++i)
      if (boxes_[i].error > 0 && (worst < 0 || boxes_[i].error > boxes_[worst].error)) worst = i;
    if (worst < 0) break;
    if (!Split(worst)) boxes_[worst].error = 0;
  }

  for (int i = 0; i < int(boxes_.size()); ++i) {
    const Box& box = boxes_[i];
    palette_.push_back({std::uint8_t(RoundEven(box.mean[kBlue]) * 8),
                        std::uint8_t(RoundEven(box.mean[kGreen]) * 8),
                        std::uint8_t(RoundEven(box.mean[kRed]) * 8)});
    // Cells outside every box keep index 0 from the initial fill.
    ForEachCell(box, [&](int cell, int, int, int) { cellMap_[cell] = std::uint8_t(i); });
  }
}

// Squared levels times counts pass 2^31 on pictures of a few megapixels: sum in 64 bits.
void TBoxSplitPalette::ComputeStatistics(Box& box) const {
  // The error is the sum over the axes of count times variance, divided by the image's pixel
  // count.
  box.error = 0;
  if (box.count == 0) return;
  for (int axis = kRed; axis <= kBlue; ++axis) {
    std::int64_t sum = 0, squares = 0;
    for (int v = box.low[axis]; v < box.high[axis]; ++v) {
      sum += v * box.projection[axis][v];
      squares += std::int64_t(v) * v * box.projection[axis][v];
    }
    const double mean = double(sum) / double(box.count);
    box.mean[axis] = mean;
    box.error += double(squares) - mean * mean * double(box.count);
  }
  box.error /= double(totalPixels_);
}

bool TBoxSplitPalette::Cut(const Box& box, int axis, Box& left, Box& right) const {
  const int low = box.low[axis], high = box.high[axis];
  if (low + 1 >= high) return false;
  const auto& h = box.projection[axis];
  const std::int64_t n = box.count;
  const double mean = box.mean[axis];
  // The search runs between the midpoint of low and mean and the midpoint of mean and high: low 0,
  // high 32 and mean 10 try levels 5 to 21.
  const int first = RoundEven((low + mean) / 2);
  const int last = std::min(RoundEven((high + mean) / 2), high - 1);
  std::int64_t inside = 0;
  for (int v = low; v < first; ++v) inside += h[v];
  double partialMean = 0, best = -1;
  int cut = first;
  std::int64_t leftCount = n;
  for (int v = first; v <= last; ++v) {
    inside += h[v];
    // The loop stops before the right half would be empty, which would also divide by zero.
    if (inside == n) break;
    partialMean += double(v) * double(h[v]) / double(n);
    const double gap = mean - partialMean;
    const double score = double(inside) / double(n - inside) * gap * gap;
    if (score > best) {
      best = score;
      cut = v;
      leftCount = inside;
    }
  }
  if (leftCount == 0 || leftCount == n) return false;

  left = box;
  left.count = leftCount;
  left.high[axis] = cut + 1;
  right = box;
  right.count = n - leftCount;
  right.low[axis] = cut + 1;
  left.projection = {};
  // Left's projections are rebuilt from its own cells; right's are the parent's minus left's.
  ForEachCell(left, [&](int cell, int r, int g, int b) {
    const std::int64_t c = cells_[cell];
    if (c == 0) return;
    const int at[3] = {r, g, b};
    for (int a = kRed; a <= kBlue; ++a) {
      left.projection[a][at[a]] += c;
      right.projection[a][at[a]] -= c;
    }
  });
  // Bounds shrink to the slices that still hold pixels, so later cuts and ForEachCell skip empty
  // ends.
  for (Box* half : {&left, &right}) {
    for (int a = kRed; a <= kBlue; ++a) {
      const auto& p = half->projection[a];
      int lo = half->low[a], hi = half->high[a];
      while (lo < hi && p[lo] == 0) ++lo;
      while (hi > lo && p[hi - 1] == 0) --hi;
      half->low[a] = lo;
      half->high[a] = hi;
    }
    ComputeStatistics(*half);
  }
  return true;
}

bool TBoxSplitPalette::Split(int index) {
  const Box& box = boxes_[index];
  if (box.error == 0 || box.count == 0) return false;
  Box halves[3][2];
  double score[3];
  for (int a = kRed; a <= kBlue; ++a)
    score[a] =
        Cut(box, a, halves[a][0], halves[a][1]) ? halves[a][0].error + halves[a][1].error : kNoCut;
  int axis;
  // Ties go to red, then green, then blue.
  if (score[kRed] < kNoCut && score[kRed] <= score[kGreen] && score[kRed] <= score[kBlue])
    axis = kRed;
  else if (score[kGreen] < kNoCut && score[kGreen] <= score[kRed] && score[kGreen] <= score[kBlue])
    axis = kGreen;
  else if (score[kBlue] < kNoCut)
    axis = kBlue;
  else
    return false;
  // The reserve in the constructor keeps this push_back within capacity, since at most wanted
  // boxes are made.
  boxes_[index] = halves[axis][0];
  boxes_.push_back(halves[axis][1]);
  return true;
}

}  // namespace scalvo
