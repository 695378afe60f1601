// Progress and abort state handed to every reader, writer and long processing step.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>

namespace scalvo {

class TImProgress {
 public:
  using Handler = std::function<void(int percent)>;

  TImProgress(bool& aborting, Handler handler = {})
      : Aborting(aborting), handler_(std::move(handler)) {}

  // Set when the operation failed or was cancelled; readers and writers test it once per row.
  bool& Aborting;

  // Reports done/total as a whole percentage, only when the rounded value changes.
  void Report(std::int64_t done, std::int64_t total) {
    if (!handler_ || total <= 0) return;
    const int percent = static_cast<int>(std::lround(100.0 * double(done) / double(total)));
    if (percent == last_) return;
    last_ = percent;
    handler_(percent);
  }
  // For steps that compute their own percentage.
  void ReportPercent(int percent) {
    if (!handler_ || percent == last_) return;
    last_ = percent;
    handler_(percent);
  }
  void Finish() {
    if (handler_) handler_(100);
    last_ = 100;
  }

 private:
  Handler handler_;
  int last_ = -1;
};

}  // namespace scalvo
