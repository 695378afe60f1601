// Pieces shared by the effect families: progress in whole percent, and a window of row
// copies that lets a neighbourhood filter write its results straight back into the image.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/image/imbitmap.h"
#include "engine/proc/rowaccess.h"

namespace scalvo {

// Passes a percentage on only when it differs from the last one passed.
class TPercentReporter {
 public:
  explicit TPercentReporter(const std::function<void(int)>& report) : report_(report) {}
  void Report(int percent) {
    if (percent == last_) return;
    last_ = percent;
    if (report_) report_(percent);
  }

 private:
  const std::function<void(int)>& report_;
  int last_ = -1;
};

// Copies of the rows y - reach .. y + reach around the row y being computed, as they were
// before anything was written. Rows are visited from the top, so each row is copied before
// its result overwrites it; the window then stands for the separate source image the
// filters are defined on, at the cost of 2 x reach + 1 rows.
class TRowWindow {
 public:
  TRowWindow(const TImBitmap& image, int reach)
      : image_(image),
        slots_(std::min(2 * reach + 1, image.Height())),
        reach_(reach),
        bytes_(std::size_t(image.Rowlen())),
        rows_(std::size_t(slots_) * bytes_) {}

  // Makes the rows up to y + reach available; y goes up by one from 0.
  void MoveTo(int y) {
    y_ = y;
    const int last = std::min(image_.Height() - 1, y + reach_);
    for (; loaded_ < last; ++loaded_) {
      TRowRef row(image_, loaded_ + 1);
      std::memcpy(Slot(loaded_ + 1), row.get(), bytes_);
    }
  }
  // Row y + dy, clamped to the image (borders repeat outward).
  const std::uint8_t* Row(int dy) const {
    return Slot(std::clamp(y_ + dy, 0, image_.Height() - 1));
  }

 private:
  std::uint8_t* Slot(int y) const {
    return const_cast<std::uint8_t*>(rows_.data()) + std::size_t(y % slots_) * bytes_;
  }

  const TImBitmap& image_;
  int slots_;
  int reach_;
  std::size_t bytes_;
  std::vector<std::uint8_t> rows_;
  int y_ = 0;
  int loaded_ = -1;
};

}  // namespace scalvo
