// TImBitmap: the raster every reader, operation and writer works on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/image/imtypes.h"

namespace scalvo {

class TPlatformBitmap;
class TImTempFile;

// Geometry of one pixel format: bits per pixel and channels.
int BitCountOf(TImPixelFormat format);
int ChannelCountOf(TImPixelFormat format);

// A raster image in one of the eleven pixel formats, held in memory, in a temporary
// file or in a platform bitmap. Row 0 is the top row; always fetch rows through
// ScanLine/GetRow, since successive rows are not at a fixed stride in general.
// Errors are reported by results (Allocate) or by leaving the buffer empty; nothing throws.
class TImBitmap {
 public:
  TImBitmap();
  // Allocates at once; the buffer is empty when that fails.
  TImBitmap(int width, int height, TImPixelFormat format);
  ~TImBitmap();
  TImBitmap(const TImBitmap&) = delete;
  TImBitmap& operator=(const TImBitmap&) = delete;

  // A buffer marked as an alpha channel: im8g, filled with 255 (Full). imTBitmap is
  // taken as imMemory.
  static std::unique_ptr<TImBitmap> CreateAsAlphaChannel(int width, int height,
                                                         TImLocation location);

  // Gives the buffer a new geometry with undefined contents; the same geometry without a
  // pending full reallocation keeps the pixels. Returns false and leaves the buffer empty
  // when the size is not positive, the format is imnull, or no storage can be had.
  bool Allocate(int width, int height, TImPixelFormat format);
  // Releases pixels and palette, and the alpha channel when freeAlpha is set.
  void FreeImage(bool freeAlpha = true);
  bool IsEmpty() const;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Change one side keeping the top-left content; new pixels are undefined. The alpha
  // channel changes the same way.
  void SetWidth(int width);
  void SetHeight(int height);

  TImPixelFormat PixelFormat() const { return format_; }
  // Converts the pixels to another format; writing the current format does nothing. In
  // the imTBitmap location a format that location cannot hold leaves the image empty.
  void SetPixelFormat(TImPixelFormat format);
  // Translates every pixel of source into this buffer, which already has source's size
  // and the new format; source's alpha channel (if any) is copied. Does nothing when the
  // sizes differ, this buffer is in imTBitmap or source is empty. Source is not changed.
  void CopyAndConvertFormat(TImBitmap& source);
  int BitCount() const { return bitCount_; }
  int ChannelCount() const { return channelCount_; }
  std::int64_t Rowlen() const { return rowlen_; }
  std::int64_t ImageSize() const { return rowlen_ * height_; }

  TImLocation Location() const { return location_; }
  // Moves the rows to another location (imMemory and imFile follow the MinFileSize rule).
  void SetLocation(TImLocation location);

  // Address of row y (0 = top). In the file location the address stays valid only until
  // the next ScanLine call on this buffer; use GetRow/FreeRow to hold several rows.
  std::uint8_t* ScanLine(int y) const;
  std::uint8_t* GetRow(int y) const;
  void FreeRow(std::uint8_t* row) const;

  // Palette (im8p: 256 slots of TRGB). Out-of-range indexes are ignored; reads give black.
  int PaletteLength() const { return static_cast<int>(palette_.size()); }
  TRGB* PaletteBuffer() { return palette_.empty() ? nullptr : palette_.data(); }
  const TRGB* PaletteBuffer() const { return palette_.empty() ? nullptr : palette_.data(); }
  TRGB Palette(int index) const;
  void SetPalette(int index, TRGB color);
  int PaletteUsed() const { return paletteUsed_; }
  void SetPaletteUsed(int used) { paletteUsed_ = used; }
  void CopyPaletteTo(TImBitmap& dest) const;

  // Alpha channel: a separate im8g buffer of the same size, 0 transparent .. 255 opaque.
  // AlphaChannel() creates a fully opaque one on first use (not on an alpha channel itself).
  TImBitmap& AlphaChannel();
  TImBitmap* AlphaChannelOpt() const { return alpha_.get(); }
  bool HasAlphaChannel() const { return alpha_ != nullptr; }
  bool IsAlphaChannel() const { return isAlpha_; }
  // Installs (or with nullptr removes) the alpha channel; one of another size is ignored.
  void ReplaceAlphaChannel(std::unique_ptr<TImBitmap> alpha);
  std::unique_ptr<TImBitmap> DetachAlphaChannel();
  // Drops the alpha channel; with merge and an im24RGB image each colour byte is first
  // blended towards the background: c := bg + floor((c - bg) * a / 256).
  void RemoveAlphaChannel(bool merge = false, TColor background = 0);

  // True when every pixel holds the format's maximum (for an alpha channel: all opaque).
  bool Full() const { return full_; }
  void SetFull(bool full) { full_ = full; }
  // Recomputes Full by scanning every row (without padding) for bytes other than FFh.
  void SyncFull();

  // Full copy: geometry, Full, BitAlignment, pixels, palette, dither method, alpha channel.
  void Assign(const TImBitmap& source);
  // Like Assign but keeps this buffer's own alpha channel; Full becomes false. A kept
  // alpha channel of another size follows the new size (new area opaque).
  // An empty source changes nothing.
  void AssignImage(const TImBitmap& source);
  // Hands the whole image to target (whose previous image is freed); this becomes empty.
  void SwitchTo(TImBitmap& target);

  // Copies a rectangle clipped to both images: same format byte-wise (bit-wise for im1g),
  // im1g into im24RGB as black/white; other pairs copy nothing. Alpha is not touched.
  void CopyRectTo(TImBitmap& dest, int srcX, int srcY, int dstX, int dstY, int rectWidth,
                  int rectHeight) const;

  // Sets every pixel (or those of an inclusive rectangle); the value is read per format:
  // a level for grey formats, a colour 00BBGGRR for the colour formats.
  void Fill(double value);
  void FillRect(int x1, int y1, int x2, int y2, double value);

  // The platform bitmap of the imTBitmap location; obtaining it moves the image there.
  // When the image cannot live there (im32f, imCMYK, im48RGB, imCIELab, or no memory) it
  // stays where it was and an empty platform bitmap is returned.
  TPlatformBitmap& VclBitmap();
  // Makes a platform bitmap that another object also keeps the storage of this image:
  // location imTBitmap, geometry and palette taken from it, EncapsulatedFromTBitmap set.
  // Ownership is shared, so freeing or moving the image only lets go of the bitmap.
  void AttachVclBitmap(std::shared_ptr<TPlatformBitmap> bitmap);

  // Set while the platform bitmap was attached from outside; the shared ownership above
  // already keeps such a bitmap alive, so the flag only records where it came from.
  bool EncapsulatedFromTBitmap = false;
  TImDataAccess Access = imdReadWrite;
  TImDitherMethod DefaultDitherMethod = imThreshold;
  // Display range of grey sources converted into this im24RGB buffer: when the two
  // differ, levels are clamped to [black, white] and stretched to 0..255; both return to
  // 0 after that conversion.
  double BlackValue = 0;
  double WhiteValue = 0;
  TImBitmapOrigin Origin = imboBOTTOMLEFT;
  TImMemoryAllocator MemoryAllocator = immaAuto;
  std::int64_t MinFileSize;  // images larger than this go to a temporary file

  int BitAlignment() const { return bitAlignment_; }
  void SetBitAlignment(int bits);

  // Process-wide settings. MinFileSize of new buffers: a byte count, or automatic (< 0):
  // physical memory / 1.1, or 32 MiB when that cannot be learned.
  static void SetDefaultMinFileSize(std::int64_t bytes);
  static std::int64_t DefaultMinFileSize();
  // Folder for temporary image files; empty means the system's temporary folder.
  static void SetTempDirectory(const std::string& folder);
  static std::string TempDirectory();
  // When the contiguous pixel block cannot be had: try fragments, then a temporary file.
  // Both on by default.
  static void SetFragmentedAllocation(bool enabled);
  static void SetFileFallback(bool enabled);

 private:
  struct Storage;

  // ScanLine with the file access mode given (bulk copies read and write without Access).
  std::uint8_t* Row(int y, TImDataAccess access) const;
  bool AllocateMemoryRows(Storage& storage, std::int64_t rowlen, int height) const;
  // Copies the leading bytes of each of the first rows rows of source; whole files
  // directly when both images are in temporary files of the same layout.
  void CopyRowsFrom(const TImBitmap& source, int rows, std::int64_t bytes);
  void ChangeSides(int width, int height);

  int width_ = 0;
  int height_ = 0;
  TImPixelFormat format_ = imnull;
  int bitCount_ = 0;
  int channelCount_ = 0;
  std::int64_t rowlen_ = 0;
  int bitAlignment_ = 32;
  TImLocation location_ = imFile;
  bool full_ = false;
  bool isAlpha_ = false;
  bool needFullRealloc_ = false;
  int paletteUsed_ = 256;
  std::vector<TRGB> palette_;
  std::unique_ptr<TImBitmap> alpha_;
  std::unique_ptr<Storage> storage_;
  std::unique_ptr<TPlatformBitmap> noPlatformBitmap_;  // what VclBitmap gives on failure
};

}  // namespace scalvo
