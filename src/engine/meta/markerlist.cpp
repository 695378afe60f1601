#include "engine/meta/markerlist.h"

#include <algorithm>

namespace scalvo {

namespace {
// Payload lengths are 16-bit in the file; longer data could never be written back.
constexpr int kMaxPayload = 65533;

std::vector<std::uint8_t> CopyPayload(const std::uint8_t* data, int length) {
  length = std::clamp(length, 0, kMaxPayload);
  if (!data) length = 0;
  return std::vector<std::uint8_t>(data, data + length);
}
}  // namespace

int TImMarkerList::IndexOf(std::uint8_t code) const {
  for (std::size_t i = 0; i < segments_.size(); ++i)
    if (segments_[i].code == code) return static_cast<int>(i);
  return -1;
}

void TImMarkerList::AddMarker(std::uint8_t code, const std::uint8_t* data, int length) {
  segments_.push_back({code, CopyPayload(data, length)});
}

void TImMarkerList::InsertMarker(int index, std::uint8_t code, const std::uint8_t* data,
                                 int length) {
  index = std::clamp(index, 0, GetCount());
  segments_.insert(segments_.begin() + index, {code, CopyPayload(data, length)});
}

void TImMarkerList::SetMarker(int index, std::uint8_t code, const std::uint8_t* data, int length) {
  if (index < 0 || index >= GetCount()) return;
  segments_[index] = {code, CopyPayload(data, length)};
}

void TImMarkerList::DeleteMarker(int index) {
  if (index < 0 || index >= GetCount()) return;
  segments_.erase(segments_.begin() + index);
}

void TImMarkerList::DeleteMarkerInstances(std::uint8_t code) {
  std::erase_if(segments_, [code](const Segment& s) { return s.code == code; });
}

}  // namespace scalvo
