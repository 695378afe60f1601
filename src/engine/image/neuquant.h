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
  // The palette index of the nearest neuron (sum of component differences); of equally
  // near ones, the first met searching outward from the colour's green in both
  // directions. Not safe for calls from several threads at once.
  int IndexOf(TRGB color) const;

 private:
  struct Neuron {
    int b, g, r;
    int index;  // palette index, kept through the sort by green
  };

  void SortByGreen();
  void FindCandidates(int cell) const;

  std::vector<Neuron> net_;  // sorted by green
  std::array<int, 256> greenIndex_{};
  std::vector<TRGB> palette_;
  // For each cell of 8 x 8 x 8 levels, found on first use: the neurons that can be
  // nearest to some colour inside it, with their least distance to the cell.
  struct Candidate {
    std::uint16_t neuron, nearest;
  };
  struct Cell {
    std::uint32_t first, count;  // in candidates_
  };
  mutable std::vector<Cell> cells_;
  mutable std::vector<Candidate> candidates_;
};

}  // namespace scalvo
