/*
 * Keeps a JPEG's APP and COM segments as pairs of code and payload, with helpers that recognise
 * EXIF, XMP and ICC segments by their identifiers. Sort uses those helpers to put the segments in
 * writing order. SaveToStream and LoadFromStream move the list through a small length-prefixed
 * layout.
 */
#include "engine/meta/markerlist.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/stream/byteorder.h"
#include "engine/stream/imstream.h"

namespace scalvo {

namespace {
std::vector<std::uint8_t> CopyPayload(const std::uint8_t* data, int length) {
  // For example, 70000 becomes 65533 and a negative length becomes 0; a null pointer gives an
  // empty payload whatever the length.
  length = std::clamp(length, 0, kMaxSegmentPayload);
  if (!data) length = 0;
  return std::vector<std::uint8_t>(data, data + length);
}

// The payload's bytes up to its first NUL (all of them without one) equal the word.
bool IdentifierIs(const TImMarkerList::Segment& segment, std::string_view word) {
  const auto& data = segment.data;
  // For example, "Exif" followed by two NULs matches "Exif"; a payload with no NUL must equal the
  // word exactly.
  const auto nul = std::find(data.begin(), data.end(), 0);
  return std::string_view(reinterpret_cast<const char*>(data.data()), nul - data.begin()) == word;
}

int IccChunkNumber(const TImMarkerList::Segment& segment) {
  // The chunk number follows the 11-letter identifier and its NUL. An APP2 that is not ICC counts
  // as 0, so it sorts ahead of chunk 1.
  return IsIccSegment(segment) ? segment.data[12] : 0;
}
}  // namespace

bool IsExifSegment(const TImMarkerList::Segment& segment) {
  return segment.code == kMarkerAPP1 && IdentifierIs(segment, "Exif");
}

bool IsXmpSegment(const TImMarkerList::Segment& segment) {
  return segment.code == kMarkerAPP1 && segment.data.size() >= 30 &&
         std::memcmp(segment.data.data(), kXmpIdentifier, 24) == 0;
}

bool IsIccSegment(const TImMarkerList::Segment& segment) {
  return segment.code == kMarkerAPP2 && segment.data.size() >= kIccHeaderLength &&
         IdentifierIs(segment, "ICC_PROFILE");
}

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
  // For example, -3 inserts at the front and any index past the end appends.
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

void TImMarkerList::Sort() {
  std::stable_sort(segments_.begin(), segments_.end(), [](const Segment& a, const Segment& b) {
    // Among APP1s only EXIF-before-other is ordered. Two EXIF segments, or two other APP1
    // segments, compare equal, so stable_sort keeps their file order.
    if (a.code != b.code) return a.code < b.code;
    if (a.code == kMarkerAPP2) return IccChunkNumber(a) < IccChunkNumber(b);
    if (a.code == kMarkerAPP1) return IsExifSegment(a) && !IsExifSegment(b);
    return false;
  });
}

void TImMarkerList::SaveToStream(TImStream& stream) const {
  // The leading zero byte is written here, but LoadFromStream reads it without checking it.
  std::vector<std::uint8_t> out{0};
  AppendLE32(out, std::uint32_t(segments_.size()));
  for (const Segment& segment : segments_) {
    out.push_back(segment.code);
    AppendLE32(out, std::uint32_t(segment.data.size()));
    out.insert(out.end(), segment.data.begin(), segment.data.end());
  }
  stream.WriteAll(out.data(), out.size());
}

bool TImMarkerList::LoadFromStream(TImStream& stream) {
  segments_.clear();
  std::uint8_t header[5];
  if (!stream.ReadExact(header, sizeof header)) return false;
  const std::uint32_t count = GetLE32(header + 1);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t head[5];
    if (!stream.ReadExact(head, sizeof head)) return false;
    const std::uint32_t length = GetLE32(head + 1);
    // The length is checked against the bytes left before the buffer is made, so a corrupt length
    // allocates nothing large. Segments read before a failure stay in the list.
    if (length > kMaxSegmentPayload || std::int64_t(length) > stream.Remaining()) return false;
    Segment segment{head[0], std::vector<std::uint8_t>(length)};
    if (!stream.ReadExact(segment.data.data(), length)) return false;
    segments_.push_back(std::move(segment));
  }
  return true;
}

}  // namespace scalvo
