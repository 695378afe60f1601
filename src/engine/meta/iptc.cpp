/*
 * Keeps IPTC data as a list of record, dataset and byte-string items and converts it to and from
 * two forms: the standard stream of 0x1C-tagged records, optionally wrapped in a Photoshop 3.0
 * image-resource header, and a little-endian stream of counts and lengths. Setters, inserts and
 * the private loader clamp record and dataset to 0..255, so each fits the single byte the standard
 * form stores. Every editing method sets UserChanged; LoadFromStandardBuffer clears it at the end,
 * while LoadFromStream leaves it set by its opening Clear.
 */
#include "engine/meta/iptc.h"

#include <algorithm>
#include <cstring>

#include "engine/meta/photoshop.h"
#include "engine/stream/byteorder.h"
#include "engine/stream/imstream.h"

namespace scalvo {

namespace {
constexpr std::uint8_t kRecordMarker = 0x1C;
constexpr char kPhotoshopSignature[] = "Photoshop 3.0";  // followed by a NUL in the buffer
constexpr std::uint8_t kIptcResourceHeader[] = {'8', 'B', 'I', 'M', 0x04, 0x04};
// Lengths from this on take the extended form (0x80 0x04 and a 32-bit length).
constexpr std::size_t kExtendedLength = 32768;

std::vector<std::uint8_t> TextBytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace

// An index that Valid rejects gives 0 here, nullptr or 0 from the data getters and an empty string
// from GetStrings; the setters then do nothing.
int TImIPTCInfoList::GetRecordNumber(int index) const {
  return Valid(index) ? items_[index].record : 0;
}

void TImIPTCInfoList::SetRecordNumber(int index, int record) {
  if (!Valid(index)) return;
  // A record of 300 is stored as 255 and -1 as 0.
  items_[index].record = std::clamp(record, 0, 255);
  UserChanged = true;
}

int TImIPTCInfoList::GetDataSet(int index) const {
  return Valid(index) ? items_[index].dataset : 0;
}

void TImIPTCInfoList::SetDataSet(int index, int dataset) {
  if (!Valid(index)) return;
  items_[index].dataset = std::clamp(dataset, 0, 255);
  UserChanged = true;
}

const std::uint8_t* TImIPTCInfoList::GetItemData(int index) const {
  return Valid(index) ? items_[index].data.data() : nullptr;
}

int TImIPTCInfoList::GetItemLength(int index) const {
  return Valid(index) ? static_cast<int>(items_[index].data.size()) : 0;
}

std::string TImIPTCInfoList::GetStrings(int index) const {
  if (!Valid(index)) return {};
  const auto& data = items_[index].data;
  return std::string(data.begin(), data.end());
}

void TImIPTCInfoList::SetStrings(int index, const std::string& text) {
  if (!Valid(index)) return;
  items_[index].data = TextBytes(text);
  UserChanged = true;
}

// The dataset goes last because InsertStringItem takes index, record, text, dataset in that order.
int TImIPTCInfoList::AddStringItem(int record, int dataset, const std::string& text) {
  return InsertStringItem(GetCount(), record, text, dataset);
}

int TImIPTCInfoList::AddBufferItem(int record, int dataset, int length, const std::uint8_t* bytes) {
  // A null pointer or a length of 0 or less gives an item with no bytes, which
  // SaveToStandardBuffer skips.
  const std::size_t n = bytes && length > 0 ? std::size_t(length) : 0;
  items_.push_back({std::clamp(record, 0, 255), std::clamp(dataset, 0, 255),
                    std::vector<std::uint8_t>(bytes, bytes + n)});
  UserChanged = true;
  return GetCount() - 1;
}

int TImIPTCInfoList::InsertStringItem(int index, int record, const std::string& text, int dataset) {
  // An out-of-range index is pulled into range: index 10 in a list of 3 appends at 3 and returns
  // 3.
  index = std::clamp(index, 0, GetCount());
  items_.insert(items_.begin() + index,
                {std::clamp(record, 0, 255), std::clamp(dataset, 0, 255), TextBytes(text)});
  UserChanged = true;
  return index;
}

// Gives the first matching item, or -1 when none matches.
int TImIPTCInfoList::IndexOf(int record, int dataset) const {
  for (int i = 0; i < GetCount(); ++i)
    if (items_[i].record == record && items_[i].dataset == dataset) return i;
  return -1;
}

void TImIPTCInfoList::DeleteItem(int index) {
  if (!Valid(index)) return;
  items_.erase(items_.begin() + index);
  UserChanged = true;
}

void TImIPTCInfoList::Clear() {
  items_.clear();
  UserChanged = true;
}

void TImIPTCInfoList::Assign(const TImIPTCInfoList& source) {
  items_ = source.items_;
  UserChanged = true;
}

std::vector<std::uint8_t> TImIPTCInfoList::SaveToStandardBuffer(bool withHeader) const {
  std::vector<std::uint8_t> out;
  if (withHeader) {
    out.assign(std::begin(kPhotoshopSignature), std::end(kPhotoshopSignature));  // with NUL
    out.insert(out.end(), std::begin(kIptcResourceHeader), std::end(kIptcResourceHeader));
    // The last four of these bytes are the resource size, filled in once the records are written.
    out.insert(out.end(), {0, 0, 0, 0, 0, 0});  // empty name, size filled in below
  }
  const std::size_t recordsStart = out.size();
  for (const Item& item : items_) {
    // Items with no bytes, and record 2 dataset 0, are never written.
    if ((item.record == 2 && item.dataset == 0) || item.data.empty()) continue;
    out.insert(out.end(), {kRecordMarker, std::uint8_t(item.record), std::uint8_t(item.dataset)});
    // A 40000-byte item takes the extended form: 0x80 0x04, then 00 00 9C 40.
    if (item.data.size() < kExtendedLength) {
      AppendBE16(out, std::uint16_t(item.data.size()));
    } else {
      out.insert(out.end(), {0x80, 0x04});
      AppendBE32(out, std::uint32_t(item.data.size()));
    }
    out.insert(out.end(), item.data.begin(), item.data.end());
  }
  // With no records written the result is empty, header or not.
  if (out.size() == recordsStart) return {};
  // The size counts only the records, and it is written before the padding byte, so the pad is not
  // included.
  if (withHeader) PutBE32(out.data() + recordsStart - 4, std::uint32_t(out.size() - recordsStart));
  // The total is padded to an even length.
  if (out.size() % 2) out.push_back(0);
  return out;
}

bool TImIPTCInfoList::LoadFromStandardBuffer(const std::uint8_t* bytes, std::size_t length) {
  Clear();
  if (!bytes || length == 0) return false;
  std::size_t pos = 0;
  // The signature is compared without its NUL.
  const std::size_t signature = sizeof kPhotoshopSignature - 1;
  if (length >= signature && std::memcmp(bytes, kPhotoshopSignature, signature) == 0) {
    const auto resource = FindPhotoshopResource(bytes, length, kIptcResource);
    // With a signature but no IPTC resource, pos becomes length, so nothing is read and false is
    // returned.
    pos = resource ? resource->offset : length;
  }
  while (pos < length && bytes[pos] != kRecordMarker) ++pos;
  while (pos + 1 < length && bytes[pos + 1] == kRecordMarker) ++pos;

  // A record needs five bytes at least: the marker, record, dataset and a 16-bit length.
  while (pos < length && bytes[pos] == kRecordMarker && length - pos >= 5) {
    Item item{bytes[pos + 1], bytes[pos + 2], {}};
    std::size_t dataLength = ReadBE16(bytes + pos + 3);
    std::size_t dataStart = pos + 5;
    // When the high bit of the length is set, the next four bytes are read as the real length,
    // whatever the low bits hold.
    if (bytes[pos + 3] & 0x80) {
      if (length - dataStart < 4) break;
      dataLength = ReadBE32(bytes + dataStart);
      dataStart += 4;
    }
    // A length running past the buffer stops the parse and keeps the items already read.
    if (dataLength > length - dataStart) break;
    item.data.assign(bytes + dataStart, bytes + dataStart + dataLength);
    items_.push_back(std::move(item));
    // Parsing ends at the first byte after a record that is not 0x1C, such as the padding byte.
    pos = dataStart + dataLength;
  }
  UserChanged = false;
  return !items_.empty();
}

void TImIPTCInfoList::SaveToStream(TImStream& stream) const {
  std::vector<std::uint8_t> out;
  // The layout is a zero word, the item count, then for each item its record, dataset and length
  // as 32-bit words followed by its bytes.
  AppendLE32(out, 0);
  AppendLE32(out, std::uint32_t(items_.size()));
  for (const Item& item : items_) {
    AppendLE32(out, std::uint32_t(item.record));
    AppendLE32(out, std::uint32_t(item.dataset));
    AppendLE32(out, std::uint32_t(item.data.size()));
    out.insert(out.end(), item.data.begin(), item.data.end());
  }
  stream.WriteAll(out.data(), out.size());
}

bool TImIPTCInfoList::LoadFromStream(TImStream& stream) {
  Clear();
  std::uint8_t header[8];
  if (!stream.ReadExact(header, sizeof header)) return false;
  // The first header word is not checked.
  const std::uint32_t count = GetLE32(header + 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t head[12];
    if (!stream.ReadExact(head, sizeof head)) return false;
    const std::uint32_t length = GetLE32(head + 8);
    // A damaged length fails here, before the buffer is allocated.
    if (std::int64_t(length) > stream.Remaining()) return false;
    Item item{std::clamp<int>(GetLE32(head), 0, 255), std::clamp<int>(GetLE32(head + 4), 0, 255),
              std::vector<std::uint8_t>(length)};
    // On a short read, false is returned and the items already read stay in the list.
    if (!stream.ReadExact(item.data.data(), length)) return false;
    items_.push_back(std::move(item));
  }
  return true;
}

}  // namespace scalvo
