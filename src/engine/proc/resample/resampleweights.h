// Weight lists of the separable convolution: for every destination column (or row), the
// source pixels it reads and their 8-bit fixed-point weights (256 = 1.0).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/proc/resamplefilter.h"

namespace scalvo {

// Kernel support (radius in source pixels) and value of the separable filters 1 to 8.
double KernelSupport(TResampleFilter filter);
double KernelValue(TResampleFilter filter, double x);

// The weights of one destination column or row, kept as a contiguous window of source
// indices: [first, first + count). Pairs that reflect onto the same source index are
// merged and dropped pairs read as weight 0, which leaves every sum unchanged.
struct TWeightWindow {
  int first = 0;
  int count = 0;
  int offset = 0;      // of the first weight in TWeightTable::weights
  int sum = 0;         // the weight sum the channel sums are divided by
  bool exact = false;  // sums stay below 2^24 and 1 <= sum < 2^15: a float division is exact
};

struct TWeightTable {
  std::vector<TWeightWindow> windows;  // one per destination index
  std::vector<std::int16_t> weights;
  int maxCount = 0;
  const std::int16_t* Weights(const TWeightWindow& w) const { return weights.data() + w.offset; }
};

// Builds the lists for resampling srcLen pixels to dstLen pixels with a filter of the
// separable family. A window whose weights all round to 0 (shrinking by hundreds of
// times) takes the source pixel nearest to the destination's centre instead. Returns an
// empty table when a weight would not fit 16 bits or the table cannot be had.
TWeightTable BuildWeightTable(TResampleFilter filter, int srcLen, int dstLen);

}  // namespace scalvo
