/*
 * Holds the pixels of a TImBitmap, whose rows live in one of four stores chosen at allocation: one
 * memory block, memory fragments, a temporary file or a platform bitmap. Allocate picks memory or
 * file by comparing the image size with MinFileSize, and it falls back from one to the other.
 * Changes of sides, format or location move the current storage into a local holder with SwitchTo,
 * allocate anew and copy the rows back through Row. An optional alpha channel is a child im8g
 * bitmap kept at the same sides, and full_ records whether every pixel is known to be at its
 * maximum. Process-wide defaults for the file threshold, temporary folder and fallbacks sit in
 * atomics and a mutex.
 */
#include "engine/image/imbitmap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>

#include "engine/image/colorspace.h"
#include "engine/image/immemory.h"
#include "engine/image/imtempfile.h"
#include "engine/image/platformbitmap.h"

namespace scalvo {

// An unknown format gives 0, which Allocate refuses.
int BitCountOf(TImPixelFormat format) {
  switch (format) {
    case im1g:
      return 1;
    case im8p:
    case im8g:
      return 8;
    case im16g:
      return 16;
    case im24RGB:
    case imCIELab:
      return 24;
    case im32f:
    case imCMYK:
    case im32RGB:
      return 32;
    case im48RGB:
      return 48;
    default:
      return 0;
  }
}

// The palette format counts as one channel, since its byte is an index.
int ChannelCountOf(TImPixelFormat format) {
  switch (format) {
    case im1g:
    case im8p:
    case im8g:
    case im16g:
    case im32f:
      return 1;
    case im24RGB:
    case im48RGB:
    case imCIELab:
      return 3;
    case imCMYK:
    case im32RGB:
      return 4;
    default:
      return 0;
  }
}

// Exactly one of the four forms holds the rows.
struct TImBitmap::Storage {
  TImMemoryBlock block;                   // memory: one block, rows bottom-up
  std::vector<TImMemoryBlock> fragments;  // memory, fragmented: rows top-down
  // This is the row count of every fragment but possibly the last; Row finds a row's fragment by
  // dividing by it.
  int rowsPerFragment = 0;
  std::unique_ptr<TImTempFile> file;          // temporary file: rows top-down
  std::shared_ptr<TPlatformBitmap> platform;  // imTBitmap
};

namespace {

// After the first try with four fragments, a fragment smaller than this ends the search.
constexpr std::int64_t kSmallestFragment = 10485760;
// This is the file threshold used when the physical memory size is unknown.
constexpr std::int64_t kFallbackMinFileSize = 33554432;

// The value is -1 until SetDefaultMinFileSize stores one. While it is negative, the threshold
// comes from physical memory.
std::atomic<std::int64_t> g_defaultMinFileSize{-1};
std::atomic<bool> g_fragmentedAllocation{true};
std::atomic<bool> g_fileFallback{true};
std::mutex g_tempDirectoryMutex;
std::string g_tempDirectory;

// Fill values arrive as doubles; NaN and values beyond 64 bits must not reach a cast.
std::int64_t TruncateValue(double value) {
  // The cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
  if (std::isnan(value)) return 0;
  if (value >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// Writes count copies of one pixel, doubling the filled part with each block move.
void FillSpan(std::uint8_t* dst, const std::uint8_t* pixel, int pixelBytes, std::int64_t count) {
  // count must be at least 1. With 3-byte pixels and count 5, one pixel is written, then copies of
  // 3, 6 and 3 bytes fill the 15 bytes. Each copy reads only the part already filled, so source
  // and destination never overlap.
  const std::int64_t total = count * pixelBytes;
  std::memcpy(dst, pixel, std::size_t(pixelBytes));
  for (std::int64_t done = pixelBytes; done < total;) {
    const std::int64_t n = std::min(done, total - done);
    std::memcpy(dst + done, dst, std::size_t(n));
    done += n;
  }
}

void FillBits(std::uint8_t* row, int x1, int x2, bool set) {
  // x1..x2 are inclusive, with the leftmost pixel in the top bit. For x1 = 3 and x2 = 10, head
  // 0x1F covers pixels 3..7 of byte 0 and tail 0xE0 covers pixels 8..10 of byte 1, with no whole
  // byte between them.
  const int first = x1 >> 3, last = x2 >> 3;
  const auto apply = [set](std::uint8_t& byte, std::uint8_t mask) {
    byte = set ? std::uint8_t(byte | mask) : std::uint8_t(byte & ~mask);
  };
  const std::uint8_t head = std::uint8_t(0xFF >> (x1 & 7));
  const std::uint8_t tail = std::uint8_t(0xFF << (7 - (x2 & 7)));
  if (first == last) {
    apply(row[first], head & tail);
    return;
  }
  apply(row[first], head);
  if (last > first + 1) std::memset(row + first + 1, set ? 0xFF : 0, std::size_t(last - first - 1));
  apply(row[last], tail);
}

bool BitAt(const std::uint8_t* row, int x) {
  return row[x >> 3] & (0x80 >> (x & 7));
}

void SetBit(std::uint8_t* row, int x, bool set) {
  const std::uint8_t mask = std::uint8_t(0x80 >> (x & 7));
  row[x >> 3] = set ? std::uint8_t(row[x >> 3] | mask) : std::uint8_t(row[x >> 3] & ~mask);
}

}  // namespace

void TImBitmap::SetDefaultMinFileSize(std::int64_t bytes) {
  // The constructor reads this value, so only bitmaps made afterwards take it. A negative value
  // restores the size derived from physical memory.
  g_defaultMinFileSize = bytes;
}

std::int64_t TImBitmap::DefaultMinFileSize() {
  const std::int64_t bytes = g_defaultMinFileSize;
  if (bytes >= 0) return bytes;
  const std::int64_t physical = PhysicalMemoryBytes();
  // By default only images above about 91 % of physical memory (1 / 1.1) go to a file.
  return physical > 0 ? std::int64_t(double(physical) / 1.1) : kFallbackMinFileSize;
}

void TImBitmap::SetTempDirectory(const std::string& folder) {
  // The folder is a string, so a mutex guards it rather than an atomic, and TempDirectory returns
  // a copy.
  std::lock_guard lock(g_tempDirectoryMutex);
  g_tempDirectory = folder;
}

std::string TImBitmap::TempDirectory() {
  std::lock_guard lock(g_tempDirectoryMutex);
  return g_tempDirectory;
}

void TImBitmap::SetFragmentedAllocation(bool enabled) {
  g_fragmentedAllocation = enabled;
}
void TImBitmap::SetFileFallback(bool enabled) {
  g_fileFallback = enabled;
}

// Each bitmap takes the threshold once, when it is made; later changes to the default do not reach
// it.
TImBitmap::TImBitmap() : MinFileSize(DefaultMinFileSize()) {}

TImBitmap::TImBitmap(int width, int height, TImPixelFormat format) : TImBitmap() {
  Allocate(width, height, format);
}

TImBitmap::~TImBitmap() = default;

std::unique_ptr<TImBitmap> TImBitmap::CreateAsAlphaChannel(int width, int height,
                                                           TImLocation location) {
  auto alpha = std::make_unique<TImBitmap>();
  alpha->isAlpha_ = true;
  // The alpha channel is made in memory instead of on the platform bitmap. If allocation fails, an
  // empty bitmap is returned, not null.
  alpha->location_ = location == imTBitmap ? imMemory : location;
  if (alpha->Allocate(width, height, im8g)) alpha->Fill(255);
  return alpha;
}

// ---------------------------------------------------------------------------------------
// Allocation

// The small bookkeeping allocations could still throw; the buffer then stays empty.
bool TImBitmap::Allocate(int width, int height, TImPixelFormat format) try {
  // Same sides and format keep the present rows, unless a change of bit alignment or location
  // asked for a rebuild.
  if (!needFullRealloc_ && !IsEmpty() && width == width_ && height == height_ && format == format_)
    return true;
  needFullRealloc_ = false;
  // The old rows, palette and alpha are freed before anything new is tried, so a failure below
  // leaves the image empty.
  FreeImage(true);
  if (width <= 0 || height <= 0 || BitCountOf(format) == 0) return false;
  // The platform bitmap holds no 16-bit grey, so it gets 8-bit grey instead.
  if (location_ == imTBitmap && format == im16g) format = im8g;
  const int bits = BitCountOf(format);
  // Rows are padded to bitAlignment_ bits: 10 pixels of im1g with 32-bit alignment take (10 + 31)
  // / 32 * 4 = 4 bytes.
  std::int64_t rowlen =
      (std::int64_t(width) * bits + bitAlignment_ - 1) / bitAlignment_ * (bitAlignment_ / 8);
  // Sizes whose product with the height would overflow 64 bits are refused.
  if (rowlen > std::numeric_limits<std::int64_t>::max() / height) return false;
  const std::int64_t size = rowlen * height;

  auto storage = std::make_unique<Storage>();
  TImLocation location = location_;
  if (location == imTBitmap) {
    const std::int64_t physical = PhysicalMemoryBytes();
    // A negative physical size means unknown and does not block the attempt.
    if (physical >= 0 && physical < size) return false;
    storage->platform = std::make_shared<TPlatformBitmap>();
    if (!storage->platform->Allocate(width, height, format)) return false;
    rowlen = storage->platform->Rowlen();
  } else {
    // Here location_ only tells the platform bitmap apart from the other stores; between memory
    // and file, the size rule decides afresh on each allocation.
    location = size > MinFileSize ? imFile : imMemory;
    const bool wantedFile = location == imFile;
    if (wantedFile) {
      storage->file = TImTempFile::Create(TempDirectory(), rowlen, height);
      // A file that cannot be made falls back to memory.
      if (!storage->file) location = imMemory;
    }
    if (location == imMemory && !AllocateMemoryRows(*storage, rowlen, height)) {
      // Neither a block nor fragments: a temporary file is the last resort.
      if (wantedFile || !g_fileFallback) return false;
      storage->file = TImTempFile::Create(TempDirectory(), rowlen, height);
      if (!storage->file) return false;
      location = imFile;
    }
  }
  // The members change only once the storage exists.
  storage_ = std::move(storage);
  location_ = location;
  width_ = width;
  height_ = height;
  format_ = format;
  bitCount_ = bits;
  channelCount_ = ChannelCountOf(format);
  rowlen_ = rowlen;
  // A palette image starts with 256 default entries.
  if (format == im8p) palette_.assign(256, TRGB{});
  full_ = false;
  return true;
} catch (const std::exception&) {
  FreeImage(true);
  return false;
}

bool TImBitmap::AllocateMemoryRows(Storage& storage, std::int64_t rowlen, int height) const {
  const std::int64_t size = rowlen * height;
  // One block from MemoryAllocator is tried first. Then, if allowed, the rows are split into 4, 8,
  // 16, ... fragments from the system allocator: height 1000 tries 250 rows each, then 125, and so
  // on.
  storage.block = TImMemoryBlock::Allocate(std::uint64_t(size), MemoryAllocator);
  if (storage.block) return true;
  if (!g_fragmentedAllocation) return false;
  for (std::int64_t k = 4;; k *= 2) {
    const std::int64_t rowsPer = (height + k - 1) / k;
    if (k > 4 && rowsPer * rowlen < kSmallestFragment) return false;
    bool complete = true;
    for (std::int64_t first = 0; first < height && complete; first += rowsPer) {
      const std::int64_t rows = std::min<std::int64_t>(rowsPer, height - first);
      storage.fragments.push_back(
          TImMemoryBlock::Allocate(std::uint64_t(rows * rowlen), immaSystem));
      complete = bool(storage.fragments.back());
    }
    if (complete) {
      storage.rowsPerFragment = int(rowsPer);
      return true;
    }
    // A partly made set is dropped before the next, finer try. Once k reaches the height, each
    // fragment would hold one row, and the search ends.
    storage.fragments.clear();
    if (k >= height) return false;
  }
}

void TImBitmap::FreeImage(bool freeAlpha) {
  // location_, MinFileSize, bitAlignment_ and Origin survive, so the next Allocate reuses them.
  // The alpha channel survives unless freeAlpha is set.
  storage_.reset();
  palette_.clear();
  paletteUsed_ = 256;
  width_ = height_ = 0;
  bitCount_ = channelCount_ = 0;
  rowlen_ = 0;
  format_ = imnull;
  full_ = false;
  if (freeAlpha) alpha_.reset();
}

bool TImBitmap::IsEmpty() const {
  return width_ == 0 || height_ == 0 || rowlen_ == 0 || bitCount_ == 0;
}

void TImBitmap::SetBitAlignment(int bits) {
  // Only multiples of 8 are taken. The present rows keep their layout, but the next Allocate
  // rebuilds even when the sides are equal.
  if (bits <= 0 || bits % 8 != 0 || bits == bitAlignment_) return;
  bitAlignment_ = bits;
  needFullRealloc_ = true;
}

// ---------------------------------------------------------------------------------------
// Rows

std::uint8_t* TImBitmap::Row(int y, TImDataAccess access) const {
  if (!storage_ || y < 0 || y >= height_) return nullptr;
  // y counts from the top or the bottom as Origin says, and imboTOPLEFT flips it. The block then
  // reverses the count again, while fragments, file and platform bitmap use it as it stands.
  if (Origin == imboTOPLEFT) y = height_ - 1 - y;
  const Storage& s = *storage_;
  if (s.block) return s.block.Data() + std::int64_t(height_ - 1 - y) * rowlen_;
  if (!s.fragments.empty())
    return s.fragments[y / s.rowsPerFragment].Data() +
           std::int64_t(y % s.rowsPerFragment) * rowlen_;
  if (s.file) return s.file->CurrentRow(y, access);
  if (s.platform) return s.platform->ScanLine(y);
  return nullptr;
}

std::uint8_t* TImBitmap::ScanLine(int y) const {
  return Row(y, Access);
}

std::uint8_t* TImBitmap::GetRow(int y) const {
  // Rows from a temporary file are held until FreeRow gives them back, so each GetRow needs a
  // FreeRow. For the other stores FreeRow does nothing, and GetRow is ScanLine.
  if (!storage_ || !storage_->file) return ScanLine(y);
  if (y < 0 || y >= height_) return nullptr;
  return storage_->file->HoldRow(Origin == imboTOPLEFT ? height_ - 1 - y : y, Access);
}

void TImBitmap::FreeRow(std::uint8_t* row) const {
  if (storage_ && storage_->file) storage_->file->ReleaseRow(row);
}

void TImBitmap::CopyRowsFrom(const TImBitmap& source, int rows, std::int64_t bytes) {
  // Two files of identical geometry and origin are copied as a whole. If that copy fails, the rows
  // are copied one by one below, and rows whose pointer is missing are skipped.
  if (storage_->file && source.storage_ && source.storage_->file && rows == height_ &&
      rows == source.height_ && bytes == rowlen_ && bytes == source.rowlen_ &&
      Origin == source.Origin && storage_->file->CopyFrom(*source.storage_->file))
    return;
  for (int y = 0; y < rows; ++y) {
    std::uint8_t* dst = Row(y, imdWrite);
    const std::uint8_t* src = source.Row(y, imdRead);
    if (dst && src) std::memcpy(dst, src, std::size_t(bytes));
  }
}

// ---------------------------------------------------------------------------------------
// Geometry and location changes

void TImBitmap::SetWidth(int width) {
  ChangeSides(width, height_);
}
void TImBitmap::SetHeight(int height) {
  ChangeSides(width_, height);
}

void TImBitmap::ChangeSides(int width, int height) {
  // The alpha channel changes first, so it keeps the image's sides.
  if (alpha_) alpha_->ChangeSides(width, height);
  // An empty image only records the new sides; no rows are allocated.
  if (format_ == imnull || IsEmpty()) {
    width_ = width;
    height_ = height;
    return;
  }
  if (width == width_ && height == height_) return;
  TImBitmap holder;
  SwitchTo(holder);
  // If the new rows cannot be allocated, the image stays empty and the old rows go with holder.
  if (!Allocate(width, height, holder.format_)) return;
  // Only the overlap of the old and new sides is copied, row by row in Origin's order.
  CopyRowsFrom(holder, std::min(height_, holder.height_), std::min(rowlen_, holder.rowlen_));
  holder.CopyPaletteTo(*this);
  alpha_ = std::move(holder.alpha_);
  // An alpha channel that could not be resized is dropped.
  if (alpha_ && alpha_->IsEmpty()) alpha_.reset();
  full_ = false;
}

void TImBitmap::SetPixelFormat(TImPixelFormat format) {
  if (format == format_) return;
  if (location_ == imTBitmap) {
    // Converted in memory and moved back. A format the platform bitmap cannot hold fails
    // there as its allocation would: the image ends empty.
    SetLocation(imMemory);
    // A 16-bit grey request becomes 8-bit grey, the only grey the platform bitmap holds.
    SetPixelFormat(format == im16g ? im8g : format);
    SetLocation(imTBitmap);
    // When the move back fails, the converted rows are freed, and the empty image is set to the
    // platform location.
    if (location_ != imTBitmap) {
      FreeImage(true);
      SetLocation(imTBitmap);
    }
    return;
  }
  TImBitmap holder;
  const TImLocation location = location_;
  SwitchTo(holder);
  location_ = location;
  if (!Allocate(holder.Width(), holder.Height(), format)) return;
  // The alpha channel passes to the new rows before the pixels are converted.
  ReplaceAlphaChannel(holder.DetachAlphaChannel());
  CopyAndConvertFormat(holder);
}

void TImBitmap::SetLocation(TImLocation location) {
  // Locations after imTBitmap in the enum are ignored.
  if (location == location_ || location > imTBitmap) return;
  // An empty image just records the location, and the next Allocate uses it.
  if (IsEmpty()) {
    location_ = location;
    needFullRealloc_ = true;
    return;
  }
  // Between memory and file the size rule decides; it may keep the rows where they are.
  if (location != imTBitmap && location_ != imTBitmap &&
      (ImageSize() > MinFileSize ? imFile : imMemory) == location_)
    return;
  TImBitmap holder;
  SwitchTo(holder);
  location_ = location;
  needFullRealloc_ = true;
  // Allocate applies the size rule again, so the rows may end up where they were. In that case, or
  // on failure, holder goes back unchanged.
  if (!Allocate(holder.width_, holder.height_, holder.format_) || location_ == holder.location_) {
    // A location that cannot hold the image leaves it where it was, never lost.
    holder.SwitchTo(*this);
    return;
  }
  if (holder.format_ == im16g && format_ == im8g) {
    // The platform bitmap keeps 16-bit grey as its high byte.
    for (int y = 0; y < height_; ++y) {
      std::uint8_t* dst = Row(y, imdWrite);
      const std::uint8_t* src = holder.Row(y, imdRead);
      // src[2 * x + 1] is the upper byte of each 16-bit sample, stored low byte first as FillRect
      // writes it.
      for (int x = 0; dst && src && x < width_; ++x) dst[x] = src[2 * x + 1];
    }
  } else {
    CopyRowsFrom(holder, height_, std::min(rowlen_, holder.rowlen_));
  }
  holder.CopyPaletteTo(*this);
  // The platform bitmap has its own colour table, which must match palette_.
  if (location_ == imTBitmap && format_ == im8p) storage_->platform->ColorTable() = palette_;
  alpha_ = std::move(holder.alpha_);
  full_ = holder.full_;
}

void TImBitmap::SwitchTo(TImBitmap& target) {
  // Moves the rows, palette, alpha and layout fields into target, whose own image is freed first,
  // and leaves this bitmap empty. location_ remains set on both, and isAlpha_ and MinFileSize stay
  // with each.
  if (&target == this) return;
  target.FreeImage(true);
  target.width_ = width_;
  target.height_ = height_;
  target.format_ = format_;
  target.bitCount_ = bitCount_;
  target.channelCount_ = channelCount_;
  target.rowlen_ = rowlen_;
  target.bitAlignment_ = bitAlignment_;
  target.location_ = location_;
  target.Origin = Origin;  // the rows were laid out under it
  target.full_ = full_;
  target.needFullRealloc_ = needFullRealloc_;
  target.paletteUsed_ = paletteUsed_;
  target.palette_ = std::move(palette_);
  target.alpha_ = std::move(alpha_);
  target.storage_ = std::move(storage_);
  FreeImage(true);
}

TPlatformBitmap& TImBitmap::VclBitmap() {
  SetLocation(imTBitmap);
  if (location_ == imTBitmap && storage_ && storage_->platform) {
    if (format_ == im8p) storage_->platform->ColorTable() = palette_;
    return *storage_->platform;
  }
  // If the move fails, the caller still gets a bitmap: an empty one owned by this object and
  // reused on each failure.
  if (!noPlatformBitmap_) noPlatformBitmap_ = std::make_unique<TPlatformBitmap>();
  noPlatformBitmap_->Free();
  return *noPlatformBitmap_;
}

void TImBitmap::AttachVclBitmap(std::shared_ptr<TPlatformBitmap> bitmap) {
  // The platform bitmap is shared, not copied. A null or empty bitmap leaves an empty image at the
  // platform location.
  FreeImage(true);
  location_ = imTBitmap;
  needFullRealloc_ = false;
  EncapsulatedFromTBitmap = true;
  if (!bitmap || bitmap->IsEmpty()) return;
  format_ = bitmap->PixelFormat();
  width_ = bitmap->Width();
  height_ = bitmap->Height();
  bitCount_ = BitCountOf(format_);
  channelCount_ = ChannelCountOf(format_);
  rowlen_ = bitmap->Rowlen();
  if (format_ == im8p) palette_ = bitmap->ColorTable();
  storage_ = std::make_unique<Storage>();
  storage_->platform = std::move(bitmap);
}

// ---------------------------------------------------------------------------------------
// Palette

TRGB TImBitmap::Palette(int index) const {
  // An index outside the palette reads as a default colour; SetPalette ignores such an index.
  if (index < 0 || index >= PaletteLength()) return {};
  return palette_[index];
}

void TImBitmap::SetPalette(int index, TRGB color) {
  if (index < 0 || index >= PaletteLength()) return;
  palette_[index] = color;
  if (storage_ && storage_->platform && format_ == im8p)
    storage_->platform->ColorTable()[index] = color;
}

void TImBitmap::CopyPaletteTo(TImBitmap& dest) const {
  dest.palette_ = palette_;
  // paletteUsed_ goes back to 256 when the source has no palette.
  dest.paletteUsed_ = palette_.empty() ? 256 : paletteUsed_;
}

// ---------------------------------------------------------------------------------------
// Alpha channel

TImBitmap& TImBitmap::AlphaChannel() {
  // The alpha channel of an alpha channel is itself. Otherwise one is made on first request at the
  // present sides and location, filled with 255.
  if (isAlpha_) return *this;
  if (!alpha_) alpha_ = CreateAsAlphaChannel(width_, height_, location_);
  return *alpha_;
}

void TImBitmap::ReplaceAlphaChannel(std::unique_ptr<TImBitmap> alpha) {
  // An alpha channel of other sides is refused and destroyed with the argument; null removes the
  // alpha channel.
  if (alpha && (alpha->width_ != width_ || alpha->height_ != height_)) return;
  alpha_ = std::move(alpha);
  if (alpha_) alpha_->isAlpha_ = true;
}

std::unique_ptr<TImBitmap> TImBitmap::DetachAlphaChannel() {
  return std::move(alpha_);
}

void TImBitmap::RemoveAlphaChannel(bool merge, TColor background) {
  if (isAlpha_ || !alpha_) return;
  // Merging works only on im24RGB; other formats just drop the alpha channel. Each component moves
  // from the background toward its value by alpha / 256: background 255, value 0 and alpha 128
  // give 255 + ((-32640) >> 8) = 255 - 128 = 127.
  if (merge && format_ == im24RGB && !alpha_->IsEmpty()) {
    const int bg[3] = {ColorBlue(background), ColorGreen(background), ColorRed(background)};
    for (int y = 0; y < height_; ++y) {
      std::uint8_t* row = ScanLine(y);
      const std::uint8_t* a = alpha_->ScanLine(y);
      for (int x = 0; row && a && x < width_; ++x)
        for (int c = 0; c < 3; ++c) {
          std::uint8_t& v = row[x * 3 + c];
          // Arithmetic shift: the floor, also for a pixel darker than the background.
          v = std::uint8_t(bg[c] + (((v - bg[c]) * a[x]) >> 8));
        }
    }
  }
  alpha_.reset();
}

void TImBitmap::SyncFull() {
  // full_ means every bit of every pixel is set. Whole bytes must be 0xFF, and so must the leading
  // tailBits bits of the last partial byte: a 10-pixel im1g row checks one byte, then mask 0xC0 on
  // the second.
  full_ = !IsEmpty();
  const std::int64_t bytes = (std::int64_t(width_) * bitCount_) / 8;
  const int tailBits = int((std::int64_t(width_) * bitCount_) % 8);
  const std::uint8_t tailMask = std::uint8_t(0xFF << (8 - tailBits));
  for (int y = 0; y < height_ && full_; ++y) {
    const std::uint8_t* row = ScanLine(y);
    full_ = row && std::all_of(row, row + bytes, [](std::uint8_t b) { return b == 0xFF; });
    if (full_ && tailBits) full_ = (row[bytes] & tailMask) == tailMask;
  }
}

// ---------------------------------------------------------------------------------------
// Copies

void TImBitmap::Assign(const TImBitmap& source) {
  if (&source == this) return;
  // Alignment and dither method follow the source. location_, Origin and MinFileSize stay this
  // bitmap's own, and rows are copied through Row, so the picture keeps its orientation.
  bitAlignment_ = source.bitAlignment_;
  DefaultDitherMethod = source.DefaultDitherMethod;
  needFullRealloc_ = true;
  FreeImage(true);
  // An empty source leaves this bitmap empty.
  if (source.IsEmpty() || !Allocate(source.width_, source.height_, source.format_)) return;
  CopyRowsFrom(source, height_, std::min(rowlen_, source.rowlen_));
  source.CopyPaletteTo(*this);
  if (storage_->platform && format_ == im8p) storage_->platform->ColorTable() = palette_;
  full_ = source.full_;
  // The source's alpha is copied into a fresh child that stays off the platform bitmap and takes
  // this bitmap's file threshold.
  if (source.alpha_) {
    alpha_ = std::make_unique<TImBitmap>();
    alpha_->isAlpha_ = true;
    alpha_->location_ = location_ == imTBitmap ? imMemory : location_;
    alpha_->MinFileSize = MinFileSize;
    alpha_->Assign(*source.alpha_);
  }
}

void TImBitmap::AssignImage(const TImBitmap& source) {
  if (&source == this || source.IsEmpty()) return;
  // When this bitmap had an alpha channel, it replaces the one Assign copies from source. Without
  // one, or when the resize fails, the copied alpha stays.
  std::unique_ptr<TImBitmap> alpha = std::move(alpha_);
  Assign(source);
  full_ = false;
  if (!alpha || IsEmpty()) return;
  const int oldWidth = alpha->width_, oldHeight = alpha->height_;
  if (oldWidth != width_ || oldHeight != height_) {
    alpha->ChangeSides(width_, height_);
    if (alpha->IsEmpty()) return;
    // The new columns right of the old width and the rows from the old height on are set to 255.
    alpha->FillRect(oldWidth, 0, width_ - 1, height_ - 1, 255);
    alpha->FillRect(0, oldHeight, width_ - 1, height_ - 1, 255);
  }
  alpha_ = std::move(alpha);
}

void TImBitmap::CopyRectTo(TImBitmap& dest, int srcX, int srcY, int dstX, int dstY, int rectWidth,
                           int rectHeight) const {
  if (IsEmpty() || dest.IsEmpty()) return;
  const bool sameFormat = format_ == dest.format_;
  // Besides equal formats, only 1-bit to 24-bit RGB is copied; anything else is ignored.
  const bool bitsToBytes = format_ == im1g && dest.format_ == im24RGB;
  if (!sameFormat && !bitsToBytes) return;
  // A negative destination position cuts off the left or top of the rectangle: dstX -3 with srcX 0
  // and width 10 becomes srcX 3, width 7 and dstX 0.
  if (dstX < 0) {
    srcX -= dstX;
    rectWidth += dstX;
    dstX = 0;
  }
  if (dstY < 0) {
    srcY -= dstY;
    rectHeight += dstY;
    dstY = 0;
  }
  srcX = std::clamp(srcX, 0, width_ - 1);
  srcY = std::clamp(srcY, 0, height_ - 1);
  // The rectangle is then clipped to both images; nothing is copied if it ends empty.
  rectWidth = std::min({rectWidth, width_ - srcX, dest.width_ - dstX});
  rectHeight = std::min({rectHeight, height_ - srcY, dest.height_ - dstY});
  if (rectWidth <= 0 || rectHeight <= 0) return;

  // Within one image, rows moving down are copied from the bottom so none is read after
  // it was overwritten.
  const bool upward = &dest == this && dstY > srcY;
  for (int i = 0; i < rectHeight; ++i) {
    const int y = upward ? rectHeight - 1 - i : i;
    std::uint8_t* s = GetRow(srcY + y);
    std::uint8_t* d = dest.GetRow(dstY + y);
    if (!s || !d) {
      // A temporary file's row buffer: missing only when memory ran out.
    } else if (format_ == im1g && dest.format_ == im1g) {
      // Bit by bit; the order again matters when a row moves right within itself.
      const bool backward = &dest == this && dstX > srcX;
      for (int j = 0; j < rectWidth; ++j) {
        const int x = backward ? rectWidth - 1 - j : j;
        SetBit(d, dstX + x, BitAt(s, srcX + x));
      }
    } else if (bitsToBytes) {
      for (int x = 0; x < rectWidth; ++x)
        std::memset(d + std::int64_t(dstX + x) * 3, BitAt(s, srcX + x) ? 255 : 0, 3);
    } else {
      const int bpp = bitCount_ / 8;
      // memmove is used because the spans can overlap when a row moves within one image.
      std::memmove(d + std::int64_t(dstX) * bpp, s + std::int64_t(srcX) * bpp,
                   std::size_t(rectWidth) * bpp);
    }
    // Each row is handed back at once, so a temporary file holds at most two rows here.
    FreeRow(s);
    dest.FreeRow(d);
  }
}

// ---------------------------------------------------------------------------------------
// Fill

void TImBitmap::Fill(double value) {
  // The whole image is filled with the same value rules as FillRect.
  FillRect(0, 0, width_ - 1, height_ - 1, value);
}

void TImBitmap::FillRect(int x1, int y1, int x2, int y2, double value) {
  if (IsEmpty()) return;
  // Coordinates are inclusive and clipped to the image; an empty result does nothing.
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, width_ - 1);
  y2 = std::min(y2, height_ - 1);
  if (x1 > x2 || y1 > y2) return;
  // value is read per format: for im1g any nonzero value sets the bit; palette and grey take the
  // low byte; im16g takes the low 16 bits, low byte first; the colour formats take a TColor,
  // converted to ink or Lab where needed; im32f stores the value itself as a float.
  const std::int64_t level = TruncateValue(value);
  const TColor color = TColor(level);
  const TRGB rgb = ColorToRGB(color);

  std::uint8_t pixel[8] = {};
  int pixelBytes = bitCount_ / 8;
  // maximal says whether the fill sets every pixel to its top value; for the colour formats that
  // is white, 0xFFFFFF in the low 24 bits.
  bool maximal = (color & 0xFFFFFF) == 0xFFFFFF;
  switch (format_) {
    case im1g:
      maximal = level != 0;
      break;
    case im8p:
    case im8g:
      pixel[0] = std::uint8_t(level);
      maximal = level == 255;
      break;
    case im16g: {
      const std::uint16_t word = std::uint16_t(level);
      pixel[0] = std::uint8_t(word);
      pixel[1] = std::uint8_t(word >> 8);
      maximal = level == 65535;
      break;
    }
    case im24RGB:
    case im32RGB:
      std::memcpy(pixel, &rgb, 3);
      break;
    case im32f: {
      const float f = float(value);
      std::memcpy(pixel, &f, 4);
      maximal = value == 1.0;
      break;
    }
    case imCMYK: {
      const TCMYK ink = RGBToCMYK(rgb);
      std::memcpy(pixel, &ink, 4);
      break;
    }
    case im48RGB: {
      // Multiplying by 257 spreads 8 bits over 16, so 255 gives 65535.
      const TRGB48 wide{std::uint16_t(rgb.r * 257), std::uint16_t(rgb.g * 257),
                        std::uint16_t(rgb.b * 257)};
      std::memcpy(pixel, &wide, 6);
      break;
    }
    case imCIELab: {
      const TCIELab lab = RGBToCIELab(rgb);
      std::memcpy(pixel, &lab, 3);
      break;
    }
    default:
      return;
  }

  const std::int64_t count = x2 - x1 + 1;
  for (int y = y1; y <= y2; ++y) {
    std::uint8_t* row = ScanLine(y);
    if (!row) {
      continue;
    } else if (format_ == im1g) {
      FillBits(row, x1, x2, level != 0);
    } else if (format_ == im32RGB) {
      // The fourth byte is not part of the colour and keeps what it held.
      for (std::uint8_t* p = row + std::int64_t(x1) * 4; p < row + (x2 + 1) * std::int64_t(4);
           p += 4)
        std::memcpy(p, pixel, 3);
    } else {
      FillSpan(row + x1 * std::int64_t(pixelBytes), pixel, pixelBytes, count);
    }
  }
  // A fill of the whole image sets full_ to maximal. A partial fill can only clear it, and a
  // partial maximal fill leaves it as it was.
  const bool whole = x1 == 0 && y1 == 0 && x2 == width_ - 1 && y2 == height_ - 1;
  if (whole)
    full_ = maximal;
  else if (!maximal)
    full_ = false;
}

}  // namespace scalvo
