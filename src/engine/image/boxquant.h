// Palette builder that splits the colour cube into boxes, always cutting the box of the
// greatest error, in cells of 5 bits per component.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/image/imtypes.h"

namespace scalvo {

class TImBitmap;

class TBoxSplitPalette {
 public:
  // Builds up to min(numColors, 256) boxes for an im24RGB image.
  TBoxSplitPalette(const TImBitmap& image, int numColors);

  // One entry per box: its mean colour, each component a multiple of 8 (0..248).
  const std::vector<TRGB>& Palette() const { return palette_; }
  // The palette index of the box whose cell holds the colour.
  int IndexOf(TRGB color) const {
    return cellMap_[CellOf(color.r >> 3, color.g >> 3, color.b >> 3)];
  }

 private:
  static constexpr int kLevels = 32;  // cells per axis
  enum Axis { kRed, kGreen, kBlue };

  struct Box {
    double error = 0;
    std::array<double, 3> mean{};
    std::int64_t count = 0;
    std::array<std::array<std::int64_t, kLevels>, 3> projection{};  // per axis
    std::array<int, 3> low{0, 0, 0};                                // inclusive
    std::array<int, 3> high{kLevels, kLevels, kLevels};             // exclusive
  };

  static int CellOf(int r5, int g5, int b5) { return r5 * 1024 + g5 * 32 + b5; }
  void ComputeStatistics(Box& box) const;
  bool Cut(const Box& box, int axis, Box& left, Box& right) const;
  // Splits boxes_[index] into itself and a new box at the end.
  bool Split(int index);
  // Calls visit(cellIndex, r5, g5, b5) for every cell inside the box's bounds.
  template <class Visit>
  static void ForEachCell(const Box& box, Visit visit);

  std::vector<std::int64_t> cells_;  // pixel count of every cell
  std::vector<Box> boxes_;
  std::int64_t totalPixels_ = 0;
  std::vector<TRGB> palette_;
  std::vector<std::uint8_t> cellMap_;
};

}  // namespace scalvo
