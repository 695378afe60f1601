// TImMarkerList: the application and comment segments of a JPEG file, in file order.
#pragma once

#include <cstdint>
#include <vector>

namespace scalvo {

class TImStream;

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
  // Payloads are copied and cut to 65533 bytes, the most a segment can hold.
  void AddMarker(std::uint8_t code, const std::uint8_t* data, int length);
  void InsertMarker(int index, std::uint8_t code, const std::uint8_t* data, int length);
  void SetMarker(int index, std::uint8_t code, const std::uint8_t* data, int length);
  void DeleteMarker(int index);
  void DeleteMarkerInstances(std::uint8_t code);
  void Clear() { segments_.clear(); }
  void Assign(const TImMarkerList& source) { segments_ = source.segments_; }

  // Orders the segments by code, ICC chunks by chunk number, and puts an EXIF segment
  // first among the APP1 segments (readers look for EXIF in the first APP1). Otherwise
  // the order of equal codes is kept.
  void Sort();

  // Layout: one byte (0), the 32-bit little-endian count, then per segment its code, a
  // 32-bit little-endian length and the payload.
  void SaveToStream(TImStream& stream) const;
  // Replaces the list with the segments in the stream. Stops at the first segment that
  // is cut short or longer than a segment can be, keeping those before it; returns
  // whether the whole list was read.
  bool LoadFromStream(TImStream& stream);

  const std::vector<Segment>& Segments() const { return segments_; }
  std::vector<Segment>& Segments() { return segments_; }

 private:
  std::vector<Segment> segments_;
};

// Segment lengths are 16-bit in the file and count their own two bytes.
constexpr int kMaxSegmentPayload = 65533;

// Segment kinds the codecs rebuild from the file parameters.
constexpr std::uint8_t kMarkerAPP0 = 0xE0;
constexpr std::uint8_t kMarkerAPP1 = 0xE1;
constexpr std::uint8_t kMarkerAPP2 = 0xE2;
constexpr std::uint8_t kMarkerAPP13 = 0xED;
constexpr std::uint8_t kMarkerAPP14 = 0xEE;
constexpr std::uint8_t kMarkerCOM = 0xFE;

// The XMP namespace identifier that opens an XMP APP1 payload, with its NUL.
constexpr char kXmpIdentifier[] = "http://ns.adobe.com/xap/1.0/";
constexpr int kXmpIdentifierLength = sizeof(kXmpIdentifier);  // 29
// "ICC_PROFILE", NUL, chunk number, chunk count.
constexpr int kIccHeaderLength = 14;

// An APP1 whose bytes up to the first NUL spell "Exif".
bool IsExifSegment(const TImMarkerList::Segment& segment);
// An APP1 of at least 30 bytes opening with the first 24 bytes of the XMP identifier.
bool IsXmpSegment(const TImMarkerList::Segment& segment);
// An APP2 whose bytes up to the first NUL spell "ICC_PROFILE", with its two chunk bytes.
bool IsIccSegment(const TImMarkerList::Segment& segment);

}  // namespace scalvo
