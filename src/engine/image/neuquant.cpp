#include "engine/image/neuquant.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "engine/image/imbitmap.h"

namespace scalvo {

namespace {

constexpr int kColorShift = 4;  // levels are learned in 1/16 units
constexpr int kCycles = 100;    // alpha and radius shrink this many times
constexpr int kBiasShift = 16;  // bias and frequency in units of 1/65536
constexpr int kBetaShift = 10;  // frequency decay 1/1024 per contest
constexpr int kBeta = (1 << kBiasShift) >> kBetaShift;
constexpr int kBetaGamma = 1 << kBiasShift;
constexpr int kInitialAlpha = 1024;
constexpr int kRadiusShift = 6;  // radius in units of 1/64
constexpr int kRadiusDecrement = 30;
constexpr int kNeighbourBias = 1 << 18;  // alpha (1024) times the radius power scale (256)

// Steps through the picture in pixels; the first prime that does not divide the byte
// count, so that the walk visits distinct pixels.
std::int64_t SampleStep(std::int64_t pixels) {
  for (std::int64_t prime : {499, 491, 487})
    if (pixels * 3 % prime != 0) return prime;
  return 503;
}

// The pixels the net learns from, in the order of the walk. The walk wraps with the
// remainder: on a picture of fewer pixels than the step, subtracting the pixel count once
// would leave the position outside it. Rows are read in order, each once, so a picture in
// a temporary file is not read back and forth.
std::vector<TRGB> GatherSamples(const TImBitmap& image, std::size_t count) {
  const int width = image.Width(), height = image.Height();
  const std::int64_t pixels = std::int64_t(width) * height;
  const std::int64_t step = SampleStep(pixels);
  // Samples by row: rowStart[y] .. rowStart[y + 1] - 1 index picks of row y.
  struct Pick {
    std::size_t sample;
    int column;
  };
  std::vector<std::size_t> rowStart(static_cast<std::size_t>(height) + 1, 0);
  std::int64_t position = 0;
  for (std::size_t i = 0; i < count; ++i, position = (position + step) % pixels)
    ++rowStart[std::size_t(position / width) + 1];
  for (int y = 0; y < height; ++y) rowStart[y + 1] += rowStart[y];
  std::vector<Pick> picks(count);
  std::vector<std::size_t> next(rowStart.begin(), rowStart.end() - 1);
  position = 0;
  for (std::size_t i = 0; i < count; ++i, position = (position + step) % pixels)
    picks[next[std::size_t(position / width)]++] = {i, int(position % width)};
  std::vector<TRGB> samples(count);
  for (int y = 0; y < height; ++y) {
    if (rowStart[y] == rowStart[y + 1]) continue;
    std::uint8_t* row = image.GetRow(y);
    const auto* rowPixels = reinterpret_cast<const TRGB*>(row);
    for (std::size_t k = rowStart[y]; k < rowStart[y + 1]; ++k)
      samples[picks[k].sample] = rowPixels[picks[k].column];
    image.FreeRow(row);
  }
  return samples;
}

// The learning state, components in 1/16 of a level, kept as separate arrays so that the
// contest over all neurons runs in wide registers.
class TNetTrainer {
 public:
  explicit TNetTrainer(int size)
      : size_(size),
        bias_(std::size_t(size), 0),
        frequency_(std::size_t(size), (1 << kBiasShift) / size),
        distance_(std::size_t(size)),
        biased_(std::size_t(size)),
        radiusPower_(std::size_t(std::max(size >> 3, 1)), 0) {
    for (auto& component : color_) component.resize(std::size_t(size));
    for (int i = 0; i < size; ++i)
      for (auto& component : color_) component[i] = (i << (kColorShift + 8)) / size;
  }

  void Learn(const std::vector<TRGB>& samples, int sampleFactor);
  // Component c (0 blue, 1 green, 2 red) of neuron i in levels.
  int Level(int c, int i) const {
    return std::min((color_[c][i] + (1 << (kColorShift - 1))) >> kColorShift, 255);
  }

 private:
  int Contest(const int* sample);
  void MoveNeighbours(int radius, int winner, const int* sample);

  int size_;
  std::array<std::vector<int>, 3> color_;  // blue, green, red
  std::vector<int> bias_, frequency_, distance_, biased_, radiusPower_;
};

void TNetTrainer::Learn(const std::vector<TRGB>& samples, int sampleFactor) {
  const int alphaDecrement = 30 + (sampleFactor - 1) / 3;
  const std::int64_t delta = std::max<std::int64_t>(std::int64_t(samples.size()) / kCycles, 1);
  int alpha = kInitialAlpha;
  int radius = (size_ >> 3) << kRadiusShift;
  int rad = 0;
  const auto shrinkRadius = [&] {
    rad = radius < (2 << kRadiusShift) ? 0 : radius >> kRadiusShift;
    for (int j = 0; j < rad; ++j)
      radiusPower_[j] = alpha * (((rad * rad - j * j) * 256) / (rad * rad));
  };
  shrinkRadius();
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const int sample[3] = {samples[i].b << kColorShift, samples[i].g << kColorShift,
                           samples[i].r << kColorShift};
    const int winner = Contest(sample);
    for (int c = 0; c < 3; ++c)
      color_[c][winner] -= (color_[c][winner] - sample[c]) * alpha / kInitialAlpha;
    if (rad) MoveNeighbours(rad, winner, sample);
    if (std::int64_t(i + 1) % delta == 0) {
      alpha -= alpha / alphaDecrement;
      radius -= radius / kRadiusDecrement;
      shrinkRadius();
    }
  }
}

// Distances of every neuron to the sample, plain and less the neuron's bias, with the
// decay of frequency and bias that every contest brings. Returns the two least distances.
// A free function of restrict-qualified arrays, so that the compiler takes them as apart
// and uses wide registers.
std::pair<int, int> ScoreNeurons(int n, const int* sample, const int* __restrict b,
                                 const int* __restrict g, const int* __restrict r,
                                 int* __restrict bias, int* __restrict frequency,
                                 int* __restrict distance, int* __restrict biased) {
  const int sb = sample[0], sg = sample[1], sr = sample[2];
  int least = INT_MAX, leastBiased = INT_MAX;
  for (int i = 0; i < n; ++i) {
    const int d = std::abs(b[i] - sb) + std::abs(g[i] - sg) + std::abs(r[i] - sr);
    const int db = d - (bias[i] >> (kBiasShift - kColorShift));
    distance[i] = d;
    biased[i] = db;
    least = std::min(least, d);
    leastBiased = std::min(leastBiased, db);
    const int decay = frequency[i] >> kBetaShift;
    frequency[i] -= decay;
    bias[i] += decay << kBetaShift;
  }
  return {least, leastBiased};
}

// Finds the neuron nearest to the sample less its bias (which favours neurons that rarely
// win), and rewards the plainly nearest one; ties go to the lower index.
int TNetTrainer::Contest(const int* sample) {
  const auto [least, leastBiased] =
      ScoreNeurons(size_, sample, color_[0].data(), color_[1].data(), color_[2].data(),
                   bias_.data(), frequency_.data(), distance_.data(), biased_.data());
  const int best = int(std::find(distance_.begin(), distance_.end(), least) - distance_.begin());
  frequency_[best] += kBeta;
  bias_[best] -= kBetaGamma;
  return int(std::find(biased_.begin(), biased_.end(), leastBiased) - biased_.begin());
}

void TNetTrainer::MoveNeighbours(int radius, int winner, const int* sample) {
  const int low = std::max(winner - radius, -1);
  const int high = std::min(winner + radius, size_);
  const auto move = [&](int i, std::int64_t power) {
    for (int c = 0; c < 3; ++c)
      color_[c][i] -= int((color_[c][i] - sample[c]) * power / kNeighbourBias);
  };
  for (int j = winner + 1, k = winner - 1, m = 1; j < high || k > low; ++m) {
    if (j < high) move(j++, radiusPower_[m]);
    if (k > low) move(k--, radiusPower_[m]);
  }
}

// Cells of the colour cube searched for nearest neurons: 8 levels a side, so that the
// table of cells stays in the processor's cache.
constexpr int kCellShift = 3;
constexpr int kCellSize = 1 << kCellShift;
constexpr int kCellBits = 8 - kCellShift;  // per axis
constexpr int kCellMask = (1 << kCellBits) - 1;
constexpr std::uint32_t kNotFound = UINT32_MAX;

int CellOf(TRGB c) {
  return (c.r >> kCellShift) << 2 * kCellBits | (c.g >> kCellShift) << kCellBits |
         c.b >> kCellShift;
}

}  // namespace

int NeuralNetSampleFactor(std::int64_t pixels, int quality) {
  if (quality == -1) {
    if (pixels < 2000) return 1;
    const double factor = std::nearbyint(double(pixels - 2000) * 13 / 148000 + 2);
    return int(std::clamp(factor, 1.0, 30.0));
  }
  return (100 - std::clamp(quality, 0, 100)) * 29 / 100 + 1;
}

TNeuralNetPalette::TNeuralNetPalette(const TImBitmap& image, int numColors, int quality)
    : cells_(1 << 3 * kCellBits, Cell{kNotFound, 0}) {
  const int n = std::max(numColors, 1);
  TNetTrainer trainer(n);
  const std::int64_t pixels = std::int64_t(image.Width()) * image.Height();
  const int sampleFactor = NeuralNetSampleFactor(pixels, quality);
  if (pixels > 0)
    trainer.Learn(GatherSamples(image, std::size_t(pixels / sampleFactor)), sampleFactor);
  net_.resize(std::size_t(n));
  palette_.resize(std::size_t(n));
  for (int i = 0; i < n; ++i) {
    net_[i] = {trainer.Level(0, i), trainer.Level(1, i), trainer.Level(2, i), i};
    palette_[i] = {std::uint8_t(net_[i].b), std::uint8_t(net_[i].g), std::uint8_t(net_[i].r)};
  }
  SortByGreen();
}

// Sorts the neurons by green (selection sort, the first smallest first) and records, for
// every green level, where the search for a colour of that green starts.
void TNeuralNetPalette::SortByGreen() {
  const int n = int(net_.size());
  int previous = 0, start = 0;
  for (int i = 0; i < n; ++i) {
    int smallest = i;
    for (int j = i + 1; j < n; ++j)
      if (net_[j].g < net_[smallest].g) smallest = j;
    std::swap(net_[i], net_[smallest]);
    const int green = net_[i].g;
    if (green != previous) {
      greenIndex_[previous] = (start + i) >> 1;
      for (int j = previous + 1; j < green; ++j) greenIndex_[j] = i;
      previous = green;
      start = i;
    }
  }
  greenIndex_[previous] = (start + n - 1) >> 1;
  for (int j = previous + 1; j < 256; ++j) greenIndex_[j] = n - 1;
}

// A neuron is a candidate for a cell when its least distance to the cell is no more than
// the greatest distance of the best-placed neuron: every neuron nearest to some colour in
// the cell, ties included, passes. They are kept nearest first.
void TNeuralNetPalette::FindCandidates(int cell) const {
  const int low[3] = {(cell & kCellMask) << kCellShift,
                      (cell >> kCellBits & kCellMask) << kCellShift,
                      (cell >> 2 * kCellBits) << kCellShift};
  const auto distances = [&](const Neuron& n) {
    int nearest = 0, farthest = 0;
    for (const int c : {0, 1, 2}) {
      const int v = c == 0 ? n.b : c == 1 ? n.g : n.r;
      const int below = low[c] - v, above = v - (low[c] + kCellSize - 1);
      nearest += std::max({0, below, above});
      farthest += std::max(std::abs(below), std::abs(above));
    }
    return std::pair{nearest, farthest};
  };
  int bound = INT_MAX;
  for (const Neuron& n : net_) bound = std::min(bound, distances(n).second);
  const auto first = candidates_.size();
  for (int i = 0; i < int(net_.size()); ++i)
    if (const int nearest = distances(net_[i]).first; nearest <= bound)
      candidates_.push_back({std::uint16_t(i), std::uint16_t(nearest)});
  std::stable_sort(candidates_.begin() + std::ptrdiff_t(first), candidates_.end(),
                   [](const Candidate& a, const Candidate& b) { return a.nearest < b.nearest; });
  cells_[cell] = {std::uint32_t(first), std::uint32_t(candidates_.size() - first)};
}

// Equal to searching outward from the green index, alternately up and down, and keeping
// the first nearest: of equally near candidates the one that search would meet first.
int TNeuralNetPalette::IndexOf(TRGB color) const {
  const int cell = CellOf(color);
  if (cells_[cell].first == kNotFound) FindCandidates(cell);
  const int start = greenIndex_[color.g];
  const auto searchOrder = [start](int i) {
    return i >= start ? 2 * (i - start) : 2 * (start - i) - 1;
  };
  const Candidate* candidate = candidates_.data() + cells_[cell].first;
  const Candidate* end = candidate + cells_[cell].count;
  int best = candidate->neuron;
  int bestDistance = INT_MAX;
  for (; candidate < end && candidate->nearest <= bestDistance; ++candidate) {
    const Neuron& n = net_[candidate->neuron];
    const int distance =
        std::abs(n.b - color.b) + std::abs(n.g - color.g) + std::abs(n.r - color.r);
    if (distance < bestDistance ||
        (distance == bestDistance && searchOrder(candidate->neuron) < searchOrder(best))) {
      best = candidate->neuron;
      bestDistance = distance;
    }
  }
  return net_[best].index;
}

}  // namespace scalvo
