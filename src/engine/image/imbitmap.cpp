// First cut: memory location only. The temporary-file and platform-bitmap locations,
// fragmented allocation and the MinFileSize rule come next.
#include "engine/image/imbitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace scalvo {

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

struct TImBitmap::Storage {
  std::unique_ptr<std::uint8_t, decltype(&std::free)> block{nullptr, &std::free};
  std::uint8_t* aligned = nullptr;
};

namespace {
std::int64_t g_defaultMinFileSize = -1;
std::string g_tempDirectory;
}  // namespace

void TImBitmap::SetDefaultMinFileSize(std::int64_t bytes) {
  g_defaultMinFileSize = bytes;
}
std::int64_t TImBitmap::DefaultMinFileSize() {
  return g_defaultMinFileSize >= 0 ? g_defaultMinFileSize : std::int64_t(32) << 20;
}
void TImBitmap::SetTempDirectory(const std::string& folder) {
  g_tempDirectory = folder;
}
std::string TImBitmap::TempDirectory() {
  return g_tempDirectory;
}

TImBitmap::TImBitmap() : MinFileSize(DefaultMinFileSize()) {}

TImBitmap::TImBitmap(int width, int height, TImPixelFormat format) : TImBitmap() {
  Allocate(width, height, format);
}

TImBitmap::~TImBitmap() = default;

std::unique_ptr<TImBitmap> TImBitmap::CreateAsAlphaChannel(int width, int height,
                                                           TImLocation location) {
  auto alpha = std::make_unique<TImBitmap>();
  alpha->isAlpha_ = true;
  alpha->location_ = location == imTBitmap ? imMemory : location;
  if (alpha->Allocate(width, height, im8g)) alpha->Fill(255);
  return alpha;
}

bool TImBitmap::Allocate(int width, int height, TImPixelFormat format) {
  if (!needFullRealloc_ && storage_ && width == width_ && height == height_ && format == format_)
    return true;
  needFullRealloc_ = false;
  FreeImage(true);
  if (width <= 0 || height <= 0 || format == imnull) return false;
  bitCount_ = BitCountOf(format);
  channelCount_ = ChannelCountOf(format);
  rowlen_ =
      ((std::int64_t(width) * bitCount_ + bitAlignment_ - 1) / bitAlignment_) * (bitAlignment_ / 8);
  const std::int64_t size = rowlen_ * height;
  auto storage = std::make_unique<Storage>();
  storage->block.reset(static_cast<std::uint8_t*>(std::malloc(std::size_t(size + 128))));
  if (!storage->block) {
    bitCount_ = channelCount_ = 0;
    rowlen_ = 0;
    return false;
  }
  const auto address = reinterpret_cast<std::uintptr_t>(storage->block.get());
  storage->aligned = storage->block.get() + ((64 - address % 64) % 64);
  storage_ = std::move(storage);
  width_ = width;
  height_ = height;
  format_ = format;
  location_ = imMemory;
  if (format == im8p) palette_.assign(256, TRGB{});
  full_ = false;
  return true;
}

void TImBitmap::FreeImage(bool freeAlpha) {
  storage_.reset();
  palette_.clear();
  paletteUsed_ = 256;
  width_ = height_ = 0;
  bitCount_ = channelCount_ = 0;
  rowlen_ = 0;
  format_ = imnull;
  if (freeAlpha) alpha_.reset();
}

bool TImBitmap::IsEmpty() const {
  return width_ == 0 || height_ == 0 || rowlen_ == 0 || bitCount_ == 0;
}

std::uint8_t* TImBitmap::ScanLine(int y) const {
  if (!storage_ || y < 0 || y >= height_) return nullptr;
  if (Origin == imboTOPLEFT) y = height_ - 1 - y;
  return storage_->aligned + std::int64_t(height_ - 1 - y) * rowlen_;
}

std::uint8_t* TImBitmap::GetRow(int y) const {
  return ScanLine(y);
}
void TImBitmap::FreeRow(std::uint8_t*) const {}

void TImBitmap::SetWidth(int width) {
  if (alpha_) alpha_->SetWidth(width);
  if (format_ == imnull || height_ == 0) {
    width_ = width;
    return;
  }
  TImBitmap old;
  SwitchTo(old);
  alpha_ = std::move(old.alpha_);
  if (!Allocate(width, old.height_, old.format_)) return;
  const std::int64_t n = std::min(rowlen_, old.rowlen_);
  for (int y = 0; y < height_; ++y) std::memcpy(ScanLine(y), old.ScanLine(y), std::size_t(n));
  old.CopyPaletteTo(*this);
}

void TImBitmap::SetHeight(int height) {
  if (alpha_) alpha_->SetHeight(height);
  if (format_ == imnull || width_ == 0) {
    height_ = height;
    return;
  }
  TImBitmap old;
  SwitchTo(old);
  alpha_ = std::move(old.alpha_);
  if (!Allocate(old.width_, height, old.format_)) return;
  for (int y = 0; y < std::min(height_, old.height_); ++y)
    std::memcpy(ScanLine(y), old.ScanLine(y), std::size_t(rowlen_));
  old.CopyPaletteTo(*this);
}

void TImBitmap::SetPixelFormat(TImPixelFormat format) {
  if (format == format_) return;
  // Conversion between formats arrives with the pixel format converter.
}

void TImBitmap::SetLocation(TImLocation location) {
  if (location == location_) return;
  if (IsEmpty()) location_ = location;
}

TRGB TImBitmap::Palette(int index) const {
  if (index < 0 || index >= PaletteLength()) return {};
  return palette_[index];
}

void TImBitmap::SetPalette(int index, TRGB color) {
  if (index < 0 || index >= PaletteLength()) return;
  palette_[index] = color;
}

void TImBitmap::CopyPaletteTo(TImBitmap& dest) const {
  dest.palette_ = palette_;
  dest.paletteUsed_ = palette_.empty() ? 256 : paletteUsed_;
}

TImBitmap& TImBitmap::AlphaChannel() {
  if (!alpha_ && !isAlpha_) alpha_ = CreateAsAlphaChannel(width_, height_, location_);
  return alpha_ ? *alpha_ : *this;
}

void TImBitmap::ReplaceAlphaChannel(std::unique_ptr<TImBitmap> alpha) {
  alpha_ = std::move(alpha);
  if (alpha_) alpha_->isAlpha_ = true;
}

std::unique_ptr<TImBitmap> TImBitmap::DetachAlphaChannel() {
  return std::move(alpha_);
}

void TImBitmap::RemoveAlphaChannel(bool merge, TColor background) {
  if (isAlpha_ || !alpha_) return;
  if (merge && format_ == im24RGB) {
    const int bg[3] = {ColorBlue(background), ColorGreen(background), ColorRed(background)};
    for (int y = 0; y < height_; ++y) {
      std::uint8_t* row = ScanLine(y);
      const std::uint8_t* a = alpha_->ScanLine(y);
      for (int x = 0; x < width_; ++x)
        for (int c = 0; c < 3; ++c) {
          const int v = row[x * 3 + c];
          const int d = (v - bg[c]) * a[x];
          row[x * 3 + c] = std::uint8_t(bg[c] + (d >= 0 ? d / 256 : -((-d + 255) / 256)));
        }
    }
  }
  alpha_.reset();
}

void TImBitmap::SyncFull() {
  full_ = !IsEmpty();
  const std::int64_t bytes = (std::int64_t(width_) * bitCount_) / 8;
  const int tailBits = int((std::int64_t(width_) * bitCount_) % 8);
  for (int y = 0; y < height_ && full_; ++y) {
    const std::uint8_t* row = ScanLine(y);
    for (std::int64_t i = 0; i < bytes && full_; ++i) full_ = row[i] == 0xFF;
    if (full_ && tailBits) {
      const std::uint8_t mask = std::uint8_t(0xFF << (8 - tailBits));
      full_ = (row[bytes] & mask) == mask;
    }
  }
}

void TImBitmap::Assign(const TImBitmap& source) {
  if (&source == this) return;
  FreeImage(true);
  bitAlignment_ = source.bitAlignment_;
  DefaultDitherMethod = source.DefaultDitherMethod;
  if (!source.IsEmpty() && Allocate(source.width_, source.height_, source.format_)) {
    for (int y = 0; y < height_; ++y)
      std::memcpy(ScanLine(y), source.ScanLine(y), std::size_t(rowlen_));
    source.CopyPaletteTo(*this);
  }
  if (source.alpha_) {
    alpha_ = std::make_unique<TImBitmap>();
    alpha_->isAlpha_ = true;
    alpha_->Assign(*source.alpha_);
  }
  full_ = source.full_;
}

void TImBitmap::AssignImage(const TImBitmap& source) {
  if (&source == this || source.IsEmpty()) return;
  auto alpha = std::move(alpha_);
  Assign(source);
  alpha_ = std::move(alpha);
  full_ = false;
}

void TImBitmap::SwitchTo(TImBitmap& target) {
  if (&target == this) return;
  target.FreeImage(true);
  std::swap(target.width_, width_);
  std::swap(target.height_, height_);
  std::swap(target.format_, format_);
  std::swap(target.bitCount_, bitCount_);
  std::swap(target.channelCount_, channelCount_);
  std::swap(target.rowlen_, rowlen_);
  std::swap(target.location_, location_);
  std::swap(target.palette_, palette_);
  std::swap(target.paletteUsed_, paletteUsed_);
  std::swap(target.alpha_, alpha_);
  std::swap(target.storage_, storage_);
  target.full_ = full_;
  FreeImage(true);
}

void TImBitmap::CopyRectTo(TImBitmap& dest, int srcX, int srcY, int dstX, int dstY, int rectWidth,
                           int rectHeight) const {
  if (IsEmpty() || dest.IsEmpty()) return;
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
  rectWidth = std::min({rectWidth, width_ - srcX, dest.width_ - dstX});
  rectHeight = std::min({rectHeight, height_ - srcY, dest.height_ - dstY});
  if (rectWidth <= 0 || rectHeight <= 0) return;
  if (format_ == dest.format_ && format_ != im1g) {
    const int bpp = bitCount_ / 8;
    for (int y = 0; y < rectHeight; ++y)
      std::memcpy(dest.ScanLine(dstY + y) + std::int64_t(dstX) * bpp,
                  ScanLine(srcY + y) + std::int64_t(srcX) * bpp, std::size_t(rectWidth) * bpp);
  } else if (format_ == im1g && (dest.format_ == im1g || dest.format_ == im24RGB)) {
    for (int y = 0; y < rectHeight; ++y) {
      const std::uint8_t* s = ScanLine(srcY + y);
      std::uint8_t* d = dest.ScanLine(dstY + y);
      for (int x = 0; x < rectWidth; ++x) {
        const int sx = srcX + x, dx = dstX + x;
        const bool bit = s[sx >> 3] & (0x80 >> (sx & 7));
        if (dest.format_ == im1g) {
          if (bit)
            d[dx >> 3] |= std::uint8_t(0x80 >> (dx & 7));
          else
            d[dx >> 3] &= std::uint8_t(~(0x80 >> (dx & 7)));
        } else {
          std::memset(d + std::int64_t(dx) * 3, bit ? 255 : 0, 3);
        }
      }
    }
  }
}

void TImBitmap::Fill(double value) {
  FillRect(0, 0, width_ - 1, height_ - 1, value);
}

void TImBitmap::FillRect(int x1, int y1, int x2, int y2, double value) {
  if (IsEmpty()) return;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, width_ - 1);
  y2 = std::min(y2, height_ - 1);
  if (x1 > x2 || y1 > y2) return;
  const auto iv = static_cast<std::int64_t>(value);
  const TColor color = static_cast<TColor>(iv);
  for (int y = y1; y <= y2; ++y) {
    std::uint8_t* row = ScanLine(y);
    for (int x = x1; x <= x2; ++x) {
      switch (format_) {
        case im1g:
          if (iv)
            row[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
          else
            row[x >> 3] &= std::uint8_t(~(0x80 >> (x & 7)));
          break;
        case im8p:
        case im8g:
          row[x] = std::uint8_t(iv);
          break;
        case im16g:
          reinterpret_cast<std::uint16_t*>(row)[x] = std::uint16_t(iv);
          break;
        case im24RGB:
          row[x * 3] = ColorBlue(color);
          row[x * 3 + 1] = ColorGreen(color);
          row[x * 3 + 2] = ColorRed(color);
          break;
        case im32f:
          reinterpret_cast<float*>(row)[x] = float(value);
          break;
        case im32RGB:
          row[x * 4] = ColorBlue(color);
          row[x * 4 + 1] = ColorGreen(color);
          row[x * 4 + 2] = ColorRed(color);
          break;
        default:
          break;
      }
    }
  }
  if (x1 == 0 && y1 == 0 && x2 == width_ - 1 && y2 == height_ - 1) {
    switch (format_) {
      case im1g:
        full_ = iv != 0;
        break;
      case im8p:
      case im8g:
        full_ = (iv & 0xFF) == 255;
        break;
      case im16g:
        full_ = (iv & 0xFFFF) == 65535;
        break;
      case im32f:
        full_ = value == 1.0;
        break;
      default:
        full_ = (color & 0xFFFFFF) == 0xFFFFFF;
        break;
    }
  }
}

TPlatformBitmap& TImBitmap::VclBitmap() {
  std::abort();
}

void TImBitmap::SetBitAlignment(int bits) {
  if (bits == bitAlignment_) return;
  bitAlignment_ = bits;
  needFullRealloc_ = true;
}

}  // namespace scalvo
