// Palette builder by a self-organising neural net: one neuron per colour, trained on a
// bounded sample of the picture's pixels.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/image/imtypes.h"

namespace scalvo {

class TImBitmap;

// How many pixels the net skips per sample: with quality -1 from the picture size (1
// below 2000 pixels, 30 from about 315,000), otherwise from quality 0..100 (100 gives 1).
int NeuralNetSampleFactor(std::int64_t pixels, int quality);

class TNeuralNetPalette {
 public:
  // Learns numColors colours (at least 1) from an im24RGB image.
  TNeuralNetPalette(const TImBitmap& image, int numColors, int quality);

  // numColors entries in neuron order.
  const std::vector<TRGB>& Palette() const { return palette_; }
  // The palette index of the nearest neuron.
  int IndexOf(TRGB color) const;

 private:
  struct Neuron {
    int b, g, r;  // in 1/16 of a colour level while learning, then in levels
    int index;    // palette index, kept through the sort by green
  };

  void Learn(const std::vector<TRGB>& samples, int sampleFactor);
  int Contest(int b, int g, int r);
  void MoveNeighbours(int radius, int winner, int b, int g, int r);
  void BuildGreenIndex();

  std::vector<Neuron> net_;
  std::vector<int> bias_;
  std::vector<int> frequency_;
  std::vector<int> radiusPower_;
  std::array<int, 256> greenIndex_{};
  std::vector<TRGB> palette_;
};

}  // namespace scalvo
