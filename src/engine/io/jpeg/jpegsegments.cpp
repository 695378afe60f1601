/*
 * Moves metadata between TFileParams fields and the JPEG segment list the record carries. On load,
 * ReadSegmentMetadata takes the ICC profile from numbered APP2 chunks, IPTC from APP13 and EXIF
 * and XMP from APP1, with the Photoshop resolution as a fallback. Before a save, RebuildSegments
 * patches the Photoshop resolution and replaces the IPTC, EXIF and XMP segments from the record.
 * EmbedIccProfile then splits the input profile into APP2 chunks. Reads are ordered so that a JFIF
 * resolution wins over EXIF, and both win over Photoshop.
 */
#include "engine/io/jpeg/jpegsegments.h"

#include <algorithm>
#include <cstring>

#include "engine/io/fileparams.h"
#include "engine/io/jpeg/jpegthumbnail.h"
#include "engine/io/tiff/tiffthumbnail.h"
#include "engine/meta/exifblock.h"
#include "engine/meta/photoshop.h"
#include "engine/stream/byteorder.h"

namespace scalvo {

namespace {
using Segment = TImMarkerList::Segment;

// Profile bytes per APP2 chunk, leaving room under the 16-bit segment length for the 14-byte chunk
// header.
constexpr std::size_t kIccChunkBytes = 32000;
// Length of an ICC profile header, which is the shortest profile IsValidIccProfile accepts.
constexpr std::size_t kIccHeaderBytes = 128;

// Fills the EXIF_ fields from one EXIF segment; false when the block is not usable.
bool ReadExifSegment(const Segment& segment, TFileParams& params) {
  // The two decoders let a thumbnail inside the EXIF block be decoded whether it is stored as JPEG
  // or TIFF.
  if (!ReadExifBlock(segment.data.data(), segment.data.size(), params, DecodeJpegThumbnail,
                     DecodeTiffThumbnail))
    return false;
  params.ApplyEXIFFields();
  return true;
}

// The APP1 payload for the record's EXIF fields; empty when there is nothing to write.
std::vector<std::uint8_t> BuildExifSegment(const TFileParams& params) {
  return WriteExifBlock(params, params.TIFF_Orientation, EncodeJpegThumbnail);
}

// Points into the record's segment vector, so it stays good only until the list is changed.
const Segment* FirstSegment(const TFileParams& params, bool (*matches)(const Segment&)) {
  const auto& segments = params.JPEG_MarkerList.Segments();
  const auto found = std::find_if(segments.begin(), segments.end(), matches);
  return found == segments.end() ? nullptr : &*found;
}

int FirstIndex(const TFileParams& params, bool (*matches)(const Segment&)) {
  const Segment* segment = FirstSegment(params, matches);
  // The index is the pointer's distance from the vector start; -1 when nothing matches.
  return segment ? int(segment - params.JPEG_MarkerList.Segments().data()) : -1;
}

bool IsPhotoshopSegment(const Segment& segment) {
  return segment.code == kMarkerAPP13;
}

// A resolution as whole dots per inch; nonsense values give 0 (and so the default).
int TruncatedDpi(double value) {
  return value > 0 && value < 1e6 ? int(value) : 0;
}

void ReadIccProfile(TFileParams& params) {
  std::vector<const Segment*> chunks;
  for (const Segment& segment : params.JPEG_MarkerList.Segments())
    if (IsIccSegment(segment)) chunks.push_back(&segment);
  if (chunks.empty()) return;
  // After the 12-byte identifier, byte 12 is the chunk's sequence number and byte 13 the chunk
  // count. The stable sort keeps repeated numbers in file order.
  std::stable_sort(chunks.begin(), chunks.end(),
                   [](const Segment* a, const Segment* b) { return a->data[12] < b->data[12]; });
  // Chunks 1..count, each once; a profile with a chunk missing would be garbage.
  const int count = chunks.front()->data[13];
  std::vector<std::uint8_t> profile;
  int next = 1;
  // Chunks are taken as 1, 2, ... in turn and a repeated number is skipped. E.g. with count 3 and
  // chunks 1 and 3, next stays 2 after chunk 1, so chunk 3 is skipped.
  for (const Segment* chunk : chunks) {
    if (next > count) break;
    if (chunk->data[12] != next) continue;
    profile.insert(profile.end(), chunk->data.begin() + kIccHeaderLength, chunk->data.end());
    ++next;
  }
  // The profile is kept only when every number up to the count, read from the lowest-numbered
  // chunk, was found; e.g. chunks 1, 2 and 3 of 3 leave next at 4.
  if (count > 0 && next == count + 1) params.InputICCProfile.data = std::move(profile);
}

// The first APP13 segment whose IPTC block loads wins, and later ones are ignored.
void ReadIptc(TFileParams& params) {
  for (const Segment& segment : params.JPEG_MarkerList.Segments())
    if (IsPhotoshopSegment(segment) &&
        params.IPTC_Info.LoadFromStandardBuffer(segment.data.data(), segment.data.size()))
      return;
}

void ReadExif(TFileParams& params) {
  // The header's resolution is saved before the EXIF block is applied, so it can be put back
  // afterwards.
  const int dpiX = params.DpiX, dpiY = params.DpiY;
  bool accepted = false;
  for (const Segment& segment : params.JPEG_MarkerList.Segments())
    if (IsExifSegment(segment) && ReadExifSegment(segment, params)) {
      accepted = true;
      break;
    }
  if (!accepted) return;
  // The EXIF resolution (already in dots per inch) counts only where the JFIF header
  // gave none.
  if (dpiX < 2 && dpiY < 2) {
    // E.g. a JFIF 0/0 with EXIF 300.5 gives 300, while a JFIF 72/72 keeps 72 whatever EXIF says.
    params.DpiX = TruncatedDpi(params.EXIF_XResolution);
    params.DpiY = TruncatedDpi(params.EXIF_YResolution);
  } else {
    params.DpiX = dpiX;
    params.DpiY = dpiY;
  }
}

// Photoshop keeps the resolution as 16.16 fixed-point pixels per inch, whatever unit it
// shows.
void ReadPhotoshopResolution(TFileParams& params) {
  // Runs after ReadExif, so it fills in a resolution only when neither JFIF nor EXIF gave a value
  // of 2 or more.
  if (params.DpiX >= 2 || params.DpiY >= 2) return;
  const Segment* segment = FirstSegment(params, IsPhotoshopSegment);
  if (!segment) return;
  const auto& data = segment->data;
  const auto resource = FindPhotoshopResource(data.data(), data.size(), kResolutionResource);
  if (!resource || resource->size < 16 || data.size() - resource->offset < 16) return;
  // Keeps the integer part of the 16.16 value: 0x012C0000 >> 16 is 300. The vertical value sits 8
  // bytes after the horizontal one.
  params.DpiX = int(ReadBE32(data.data() + resource->offset) >> 16);
  params.DpiY = int(ReadBE32(data.data() + resource->offset + 8) >> 16);
}

void ReadXmp(TFileParams& params) {
  const Segment* segment = FirstSegment(params, IsXmpSegment);
  if (!segment) return;
  const auto& data = segment->data;
  // The packet follows a NUL-terminated identifier; when there is no NUL, nothing is taken.
  const auto nul = std::find(data.begin(), data.end(), 0);
  if (nul != data.end()) params.XMP_Info.assign(nul + 1, data.end());
}

void PatchPhotoshopResolution(TFileParams& params) {
  // Only the first APP13 segment is patched, and only when it holds a resolution resource of at
  // least 16 bytes.
  const int index = params.JPEG_MarkerList.IndexOf(kMarkerAPP13);
  if (index < 0) return;
  auto& data = params.JPEG_MarkerList.Segments()[index].data;
  const auto resource = FindPhotoshopResource(data.data(), data.size(), kResolutionResource);
  if (!resource || resource->size < 16 || data.size() - resource->offset < 16) return;
  std::uint8_t* info = data.data() + resource->offset;
  // Clamping keeps the shift within 32 bits: 300 becomes 0x012C0000, and 70000 becomes 65535 <<
  // 16.
  const auto fixed = [](int dpi) { return std::uint32_t(std::clamp(dpi, 0, 65535)) << 16; };
  PutBE32(info, fixed(params.DpiX));
  PutBE16(info + 4, 1);  // shown in pixels per inch
  PutBE16(info + 6, 1);  // width shown in inches
  PutBE32(info + 8, fixed(params.DpiY));
  PutBE16(info + 12, 1);
  PutBE16(info + 14, 1);
}

// The IPTC block for one APP13 segment; records that do not fit are left out, last first.
std::vector<std::uint8_t> IptcPayload(const TImIPTCInfoList& iptc) {
  std::vector<std::uint8_t> payload = iptc.SaveToStandardBuffer(true);
  if (payload.size() <= std::size_t(kMaxSegmentPayload)) return payload;
  TImIPTCInfoList fitting;
  fitting.Assign(iptc);
  // Drops the last record and serialises again until the buffer fits; with every record dropped,
  // the result is empty.
  while (fitting.GetCount() > 0) {
    fitting.DeleteItem(fitting.GetCount() - 1);
    payload = fitting.SaveToStandardBuffer(true);
    if (payload.size() <= std::size_t(kMaxSegmentPayload)) return payload;
  }
  return {};
}

void RebuildIptc(TFileParams& params) {
  TImMarkerList& list = params.JPEG_MarkerList;
  const TImIPTCInfoList& iptc = params.IPTC_Info;
  // Rebuilt when the user changed the records, or when records exist but the list holds no
  // segments at all; otherwise the APP13 as read is kept.
  if (!iptc.UserChanged && !(iptc.GetCount() > 0 && list.GetCount() == 0)) return;
  const std::vector<std::uint8_t> payload = IptcPayload(iptc);
  const int index = list.IndexOf(kMarkerAPP13);
  // An empty payload removes the existing APP13 segment.
  if (payload.empty())
    list.DeleteMarker(index);
  else if (index >= 0)
    list.SetMarker(index, kMarkerAPP13, payload.data(), int(payload.size()));
  else
    list.AddMarker(kMarkerAPP13, payload.data(), int(payload.size()));
}

void RebuildExif(TFileParams& params) {
  if (!params.EXIF_HasEXIFData) return;
  const std::vector<std::uint8_t> payload = BuildExifSegment(params);
  if (payload.empty()) return;
  // The first EXIF APP1 is replaced and the new one appended; the writer sorts the list before
  // writing it out.
  params.JPEG_MarkerList.DeleteMarker(FirstIndex(params, IsExifSegment));
  params.JPEG_MarkerList.AddMarker(kMarkerAPP1, payload.data(), int(payload.size()));
}

void RebuildXmp(TFileParams& params) {
  // The old XMP segment goes even when no new one is written, so an emptied packet clears it.
  params.JPEG_MarkerList.DeleteMarker(FirstIndex(params, IsXmpSegment));
  const std::string& xmp = params.XMP_Info;
  // A packet too long for one segment is not written rather than written cut.
  if (xmp.empty() || xmp.size() > std::size_t(kMaxSegmentPayload - kXmpIdentifierLength)) return;
  std::vector<std::uint8_t> payload(kXmpIdentifier, kXmpIdentifier + kXmpIdentifierLength);
  payload.insert(payload.end(), xmp.begin(), xmp.end());
  params.JPEG_MarkerList.AddMarker(kMarkerAPP1, payload.data(), int(payload.size()));
}

bool IsValidIccProfile(const std::vector<std::uint8_t>& profile) {
  // The first four bytes are the profile's big-endian length, which must equal the vector size,
  // and bytes 36 to 39 must hold "acsp".
  return profile.size() >= kIccHeaderBytes && ReadBE32(profile.data()) == profile.size() &&
         std::memcmp(profile.data() + 36, "acsp", 4) == 0;
}
}  // namespace

void ReadSegmentMetadata(TFileParams& params) {
  ReadIccProfile(params);
  ReadIptc(params);
  ReadExif(params);
  ReadPhotoshopResolution(params);
  ReadXmp(params);
}

void RebuildSegments(TFileParams& params) {
  // The resolution is patched before RebuildIptc, which may replace the APP13 payload with a
  // freshly built one.
  PatchPhotoshopResolution(params);
  RebuildIptc(params);
  RebuildExif(params);
  RebuildXmp(params);
}

void EmbedIccProfile(TFileParams& params) {
  const std::vector<std::uint8_t>& profile = params.InputICCProfile.data;
  // Rounded up: a 70000-byte profile needs 3 chunks of 32000, 32000 and 6000 bytes.
  const std::size_t chunks = (profile.size() + kIccChunkBytes - 1) / kIccChunkBytes;
  // The sequence number and count are single bytes, hence at most 255 chunks. An empty or invalid
  // profile leaves the segments as they are.
  if (!IsValidIccProfile(profile) || chunks > 255) return;
  TImMarkerList& list = params.JPEG_MarkerList;
  // Every APP2 segment is removed, not only earlier ICC chunks.
  list.DeleteMarkerInstances(kMarkerAPP2);
  for (std::size_t i = 0; i < chunks; ++i) {
    std::vector<std::uint8_t> payload = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
    // Numbering starts at 1, which is what ReadIccProfile expects.
    payload.push_back(std::uint8_t(i + 1));
    payload.push_back(std::uint8_t(chunks));
    const auto from = profile.begin() + std::ptrdiff_t(i * kIccChunkBytes);
    const auto to =
        profile.begin() + std::ptrdiff_t(std::min(profile.size(), (i + 1) * kIccChunkBytes));
    payload.insert(payload.end(), from, to);
    list.AddMarker(kMarkerAPP2, payload.data(), int(payload.size()));
  }
}

}  // namespace scalvo
