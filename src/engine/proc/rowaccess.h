// Row and pixel access shared by the processing families.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/image/imbitmap.h"

namespace scalvo {

// One row of a buffer held for the object's lifetime (in the temporary-file location a
// row fetched with ScanLine would be released by the next fetch).
class TRowRef {
 public:
  TRowRef(const TImBitmap& bitmap, int y) : bitmap_(bitmap), row_(bitmap.GetRow(y)) {}
  ~TRowRef() { bitmap_.FreeRow(row_); }
  TRowRef(const TRowRef&) = delete;
  TRowRef& operator=(const TRowRef&) = delete;
  std::uint8_t* get() const { return row_; }
  operator std::uint8_t*() const { return row_; }

 private:
  const TImBitmap& bitmap_;
  std::uint8_t* row_;
};

// Several rows of one buffer held at once, released together.
class THeldRows {
 public:
  explicit THeldRows(const TImBitmap& bitmap) : bitmap_(bitmap) {}
  ~THeldRows() { Clear(); }
  THeldRows(const THeldRows&) = delete;
  THeldRows& operator=(const THeldRows&) = delete;

  // Fetches row y and keeps it; the address stays valid until Clear.
  std::uint8_t* Hold(int y) {
    rows_.push_back(bitmap_.GetRow(y));
    return rows_.back();
  }
  std::uint8_t* operator[](std::size_t i) const { return rows_[i]; }
  void Clear() {
    for (std::uint8_t* row : rows_) bitmap_.FreeRow(row);
    rows_.clear();
  }

 private:
  const TImBitmap& bitmap_;
  std::vector<std::uint8_t*> rows_;
};

// Copies pixel sx of one row to pixel dx of another (Bytes 0: one bit).
template <int Bytes>
inline void CopyPixel(const std::uint8_t* s, int sx, std::uint8_t* d, int dx) {
  if constexpr (Bytes == 0) {
    const auto mask = std::uint8_t(0x80 >> (dx & 7));
    d[dx >> 3] = (s[sx >> 3] & (0x80 >> (sx & 7))) ? d[dx >> 3] | mask : d[dx >> 3] & ~mask;
  } else {
    std::memcpy(d + std::size_t(dx) * Bytes, s + std::size_t(sx) * Bytes, Bytes);
  }
}

// Calls f.template operator()<Bytes>() with the pixel size of bitCount (0 for one bit);
// false for sizes no format has.
template <typename F>
bool WithPixelBytes(int bitCount, F&& f) {
  switch (bitCount) {
    case 1:
      f.template operator()<0>();
      return true;
    case 8:
      f.template operator()<1>();
      return true;
    case 16:
      f.template operator()<2>();
      return true;
    case 24:
      f.template operator()<3>();
      return true;
    case 32:
      f.template operator()<4>();
      return true;
    case 48:
      f.template operator()<6>();
      return true;
    default:
      return false;
  }
}

// Random row reads: direct in memory; on disk a few fetched rows are kept.
class TRowCache {
 public:
  explicit TRowCache(const TImBitmap& image) : image_(image), onDisk_(image.Location() == imFile) {}
  ~TRowCache() {
    for (Slot& slot : slots_)
      if (slot.row) image_.FreeRow(slot.row);
  }
  TRowCache(const TRowCache&) = delete;
  TRowCache& operator=(const TRowCache&) = delete;

  const std::uint8_t* Row(int y) {
    if (!onDisk_) return image_.ScanLine(y);
    Slot& slot = slots_[std::size_t(y) % kSlots];
    if (slot.y != y) {
      if (slot.row) image_.FreeRow(slot.row);
      slot.row = image_.GetRow(y);
      slot.y = y;
    }
    return slot.row;
  }

 private:
  static constexpr std::size_t kSlots = 8;
  struct Slot {
    int y = -1;
    std::uint8_t* row = nullptr;
  };
  const TImBitmap& image_;
  bool onDisk_;
  Slot slots_[kSlots];
};

}  // namespace scalvo
