// The EXIF fields of the file parameters record, with their unset values.
#pragma once

#include <memory>
#include <vector>

namespace scalvo {

class TImBitmap;

// An optional picture held by value: copying the holder copies the pixels, so records
// that carry one stay plainly copyable.
class TOwnedBitmap {
 public:
  TOwnedBitmap();
  ~TOwnedBitmap();
  TOwnedBitmap(const TOwnedBitmap& other);
  TOwnedBitmap& operator=(const TOwnedBitmap& other);
  TOwnedBitmap(TOwnedBitmap&&) noexcept;
  TOwnedBitmap& operator=(TOwnedBitmap&&) noexcept;

  TImBitmap* get() const { return bitmap_.get(); }
  TImBitmap* operator->() const { return bitmap_.get(); }
  TImBitmap& operator*() const { return *bitmap_; }
  explicit operator bool() const { return bitmap_ != nullptr; }
  // True when there is no picture or it is empty.
  bool IsEmpty() const;
  void reset(std::unique_ptr<TImBitmap> bitmap = nullptr);
  // The held picture, created empty when there is none.
  TImBitmap& Ensure();

 private:
  std::unique_ptr<TImBitmap> bitmap_;
};

struct TExifFields {
  bool EXIF_HasEXIFData = false;  // the block is written only when set
  std::vector<int> EXIF_Tags;     // presence list of the Exif sub-directory tags
  TOwnedBitmap EXIF_Bitmap;       // thumbnail; none when empty
  int EXIF_Orientation = 0;
  double EXIF_XResolution = 0;
  double EXIF_YResolution = 0;
  int EXIF_ResolutionUnit = 0;
};

}  // namespace scalvo
