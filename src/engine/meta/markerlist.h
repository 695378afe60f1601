// TImMarkerList: the application and comment segments of a JPEG file, in file order.
#pragma once

#include <cstdint>
#include <vector>

namespace scalvo {

class TImMarkerList {
 public:
  struct Segment {
    std::uint8_t code = 0;           // 0xE0..0xEF for APP0..APP15, 0xFE for COM
    std::vector<std::uint8_t> data;  // payload after the 2-byte length, at most 65533 bytes
  };

  int GetCount() const { return static_cast<int>(segments_.size()); }
  std::uint8_t GetMarkerType(int index) const { return segments_[index].code; }
  int GetMarkerLength(int index) const { return static_cast<int>(segments_[index].data.size()); }
  const std::uint8_t* GetMarkerData(int index) const { return segments_[index].data.data(); }
  // First index holding the code, or -1.
  int IndexOf(std::uint8_t code) const;
  void AddMarker(std::uint8_t code, const std::uint8_t* data, int length);
  void InsertMarker(int index, std::uint8_t code, const std::uint8_t* data, int length);
  void SetMarker(int index, std::uint8_t code, const std::uint8_t* data, int length);
  void DeleteMarker(int index);
  void DeleteMarkerInstances(std::uint8_t code);
  void Clear() { segments_.clear(); }
  void Assign(const TImMarkerList& source) { segments_ = source.segments_; }

  const std::vector<Segment>& Segments() const { return segments_; }
  std::vector<Segment>& Segments() { return segments_; }

 private:
  std::vector<Segment> segments_;
};

}  // namespace scalvo
