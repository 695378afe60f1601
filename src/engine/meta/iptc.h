// TImIPTCInfoList: IPTC records carried from a loaded file to the saved one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace scalvo {

class TImStream;

// An ordered list of IPTC records (record number, dataset number, data). Index arguments
// outside the list are ignored by setters and give empty answers from getters.
class TImIPTCInfoList {
 public:
  struct Item {
    int record = 2;  // 2 is the application record
    int dataset = 0;
    std::vector<std::uint8_t> data;
  };

  // Every change but a standard-buffer load sets this; it decides whether a JPEG save
  // rebuilds the APP13 segment.
  bool UserChanged = false;

  int GetCount() const { return static_cast<int>(items_.size()); }
  int GetRecordNumber(int index) const;
  void SetRecordNumber(int index, int record);
  int GetDataSet(int index) const;
  void SetDataSet(int index, int dataset);
  // Null and 0 outside the list.
  const std::uint8_t* GetItemData(int index) const;
  int GetItemLength(int index) const;
  // The data as 8-bit text; empty outside the list.
  std::string GetStrings(int index) const;
  void SetStrings(int index, const std::string& text);

  // Append or insert a copy; they return the new item's index.
  int AddStringItem(int record, int dataset, const std::string& text);
  int AddBufferItem(int record, int dataset, int length, const std::uint8_t* bytes);
  int InsertStringItem(int index, int record, const std::string& text, int dataset);
  // First index holding both numbers, or -1.
  int IndexOf(int record, int dataset) const;
  void DeleteItem(int index);
  void Clear();
  void Assign(const TImIPTCInfoList& source);

  // The records as IPTC IIM bytes, optionally inside a Photoshop image-resource header
  // (what a JPEG APP13 holds), padded to an even length. Records 2:00 and records
  // without data are left out; no records give an empty buffer.
  std::vector<std::uint8_t> SaveToStandardBuffer(bool withHeader) const;
  // Replaces the list with the records in the bytes (with or without the Photoshop
  // header). Reading ends at the first byte that does not start a record or at a record
  // that runs past the end; the records before it are kept. Returns whether any record
  // was read; clears UserChanged for a non-empty buffer.
  bool LoadFromStandardBuffer(const std::uint8_t* bytes, std::size_t length);

  // Layout: a 32-bit zero, the 32-bit item count, then per item record, dataset and
  // length (each 32-bit little-endian) and the data.
  void SaveToStream(TImStream& stream) const;
  // Replaces the list; stops at the first item cut short, keeping those before it.
  // Returns whether the whole list was read.
  bool LoadFromStream(TImStream& stream);

  const std::vector<Item>& Items() const { return items_; }

 private:
  bool Valid(int index) const { return index >= 0 && index < GetCount(); }

  std::vector<Item> items_;
};

}  // namespace scalvo
