#include "engine/proc/neuquant.h"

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
// remainder: subtracting the pixel count once would leave a picture smaller than the
// step. Rows are read in order, each once, so a picture in a temporary file is not read
// back and forth.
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

}  // namespace

int NeuralNetSampleFactor(std::int64_t pixels, int quality) {
  if (quality == -1) {
    if (pixels < 2000) return 1;
    const double factor = std::nearbyint(double(pixels - 2000) * 13 / 148000 + 2);
    return int(std::clamp(factor, 1.0, 30.0));
  }
  return (100 - std::clamp(quality, 0, 100)) * 29 / 100 + 1;
}

TNeuralNetPalette::TNeuralNetPalette(const TImBitmap& image, int numColors, int quality) {
  const int n = std::max(numColors, 1);
  net_.resize(std::size_t(n));
  for (int i = 0; i < n; ++i) {
    const int level = (i << (kColorShift + 8)) / n;
    net_[i] = {level, level, level, i};
  }
  bias_.assign(std::size_t(n), 0);
  frequency_.assign(std::size_t(n), (1 << kBiasShift) / n);
  radiusPower_.assign(std::size_t(std::max(n >> 3, 1)), 0);

  const std::int64_t pixels = std::int64_t(image.Width()) * image.Height();
  const int sampleFactor = NeuralNetSampleFactor(pixels, quality);
  if (pixels > 0) Learn(GatherSamples(image, std::size_t(pixels / sampleFactor)), sampleFactor);

  palette_.resize(std::size_t(n));
  for (Neuron& neuron : net_) {
    for (int* c : {&neuron.b, &neuron.g, &neuron.r})
      *c = std::min((*c + (1 << (kColorShift - 1))) >> kColorShift, 255);
    palette_[neuron.index] = {std::uint8_t(neuron.b), std::uint8_t(neuron.g),
                              std::uint8_t(neuron.r)};
  }
  BuildGreenIndex();
}

void TNeuralNetPalette::Learn(const std::vector<TRGB>& samples, int sampleFactor) {
  const int n = int(net_.size());
  const int alphaDecrement = 30 + (sampleFactor - 1) / 3;
  const std::int64_t delta = std::max<std::int64_t>(std::int64_t(samples.size()) / kCycles, 1);
  int alpha = kInitialAlpha;
  int radius = (n >> 3) << kRadiusShift;
  int rad = 0;
  const auto shrinkRadius = [&] {
    rad = radius < (2 << kRadiusShift) ? 0 : radius >> kRadiusShift;
    for (int j = 0; j < rad; ++j)
      radiusPower_[j] = alpha * (((rad * rad - j * j) * 256) / (rad * rad));
  };
  shrinkRadius();
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const int b = samples[i].b << kColorShift;
    const int g = samples[i].g << kColorShift;
    const int r = samples[i].r << kColorShift;
    const int winner = Contest(b, g, r);
    Neuron& w = net_[winner];
    w.b -= (w.b - b) * alpha / kInitialAlpha;
    w.g -= (w.g - g) * alpha / kInitialAlpha;
    w.r -= (w.r - r) * alpha / kInitialAlpha;
    if (rad) MoveNeighbours(rad, winner, b, g, r);
    if (std::int64_t(i + 1) % delta == 0) {
      alpha -= alpha / alphaDecrement;
      radius -= radius / kRadiusDecrement;
      shrinkRadius();
    }
  }
}

// Finds the neuron nearest to the colour, less its bias (which favours neurons that
// rarely win), and rewards the plainly nearest one.
int TNeuralNetPalette::Contest(int b, int g, int r) {
  int bestDistance = INT_MAX, bestBiasedDistance = INT_MAX;
  int best = 0, bestBiased = 0;
  for (int i = 0; i < int(net_.size()); ++i) {
    const Neuron& neuron = net_[i];
    const int distance = std::abs(neuron.b - b) + std::abs(neuron.g - g) + std::abs(neuron.r - r);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
    const int biased = distance - (bias_[i] >> (kBiasShift - kColorShift));
    if (biased < bestBiasedDistance) {
      bestBiasedDistance = biased;
      bestBiased = i;
    }
    const int decay = frequency_[i] >> kBetaShift;
    frequency_[i] -= decay;
    bias_[i] += decay << kBetaShift;
  }
  frequency_[best] += kBeta;
  bias_[best] -= kBetaGamma;
  return bestBiased;
}

void TNeuralNetPalette::MoveNeighbours(int radius, int winner, int b, int g, int r) {
  const int low = std::max(winner - radius, -1);
  const int high = std::min(winner + radius, int(net_.size()));
  const auto move = [&](Neuron& neuron, std::int64_t power) {
    neuron.b -= int((neuron.b - b) * power / kNeighbourBias);
    neuron.g -= int((neuron.g - g) * power / kNeighbourBias);
    neuron.r -= int((neuron.r - r) * power / kNeighbourBias);
  };
  for (int j = winner + 1, k = winner - 1, m = 1; j < high || k > low; ++m) {
    const int power = radiusPower_[m];
    if (j < high) move(net_[j++], power);
    if (k > low) move(net_[k--], power);
  }
}

// Sorts the neurons by green and records, for every green level, where the search for
// a colour of that green should start.
void TNeuralNetPalette::BuildGreenIndex() {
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

// Searches outward from the colour's green in both directions, stopping each way once
// the green difference alone is no better than the best so far.
int TNeuralNetPalette::IndexOf(TRGB color) const {
  const int n = int(net_.size());
  int bestDistance = 1000, best = -1;
  const auto consider = [&](const Neuron& neuron, int greenDistance) {
    int distance = greenDistance + std::abs(neuron.b - color.b);
    if (distance >= bestDistance) return;
    distance += std::abs(neuron.r - color.r);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = neuron.index;
    }
  };
  for (int up = greenIndex_[color.g], down = up - 1; up < n || down >= 0;) {
    if (up < n) {
      const int greenDistance = net_[up].g - color.g;
      if (greenDistance >= bestDistance) {
        up = n;
      } else {
        consider(net_[up++], std::abs(greenDistance));
      }
    }
    if (down >= 0) {
      const int greenDistance = color.g - net_[down].g;
      if (greenDistance >= bestDistance) {
        down = -1;
      } else {
        consider(net_[down--], std::abs(greenDistance));
      }
    }
  }
  return best;
}

}  // namespace scalvo
