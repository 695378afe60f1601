// TImIPTCInfoList: IPTC records carried from a loaded file to the saved one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scalvo {

class TImIPTCInfoList {
 public:
  struct Item {
    int record = 2;  // 2 is the application record
    int dataset = 0;
    std::vector<std::uint8_t> data;
  };

  int GetCount() const { return static_cast<int>(items_.size()); }
  // Every change but a successful standard-buffer load sets this; it decides whether a
  // JPEG save rebuilds the APP13 segment.
  bool UserChanged = false;

  void Clear() {
    items_.clear();
    UserChanged = true;
  }
  void Assign(const TImIPTCInfoList& source) {
    items_ = source.items_;
    UserChanged = true;
  }

  const std::vector<Item>& Items() const { return items_; }

 protected:
  std::vector<Item> items_;
};

}  // namespace scalvo
