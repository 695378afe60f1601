#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/image/imbitmap.h"
#include "engine/io/bmp/bmpcodec.h"
#include "engine/io/bmp/bmprle.h"
#include "engine/io/fileparams.h"
#include "engine/io/readlimits.h"
#include "engine/stream/byteorder.h"
#include "engine/stream/improgress.h"
#include "engine/stream/imstream.h"

namespace scalvo {

namespace {

constexpr int kFileHeaderSize = 14;
// Run-length data rarely packs more than a few hundred pixels into a byte; a picture that
// would need more is refused before it is allocated.
constexpr std::int64_t kMaxRlePixelsPerByte = 1024;
// Beyond a million dots per inch a resolution field is damage, not a measurement.
constexpr double kMaxDpi = 1'000'000;

// A resolution that is zero, negative or beyond measure reads as absent: the picture is
// still good.
int DpiFromPixelsPerMetre(std::int32_t ppm) {
  const double dpi = std::nearbyint(ppm / 100.0 * 2.54);
  return dpi <= 0 || dpi > kMaxDpi ? kDefaultDpi : int(dpi);
}

// The run of set bits of a mask, from its lowest set bit.
int ContiguousBits(std::uint32_t mask) {
  if (!mask) return 0;
  while (!(mask & 1)) mask >>= 1;
  int n = 0;
  while (mask & 1) {
    mask >>= 1;
    ++n;
  }
  return n;
}

// v shifted right by shift (left when negative), kept to 8 bits.
std::uint8_t ShiftTo8(std::uint32_t v, int shift) {
  if (shift >= 32 || shift <= -32) return 0;
  return std::uint8_t(shift >= 0 ? v >> shift : v << -shift);
}

// One channel of a bit-field pixel, scaled to 8 bits.
struct BitField {
  std::uint32_t mask = 0;
  int shift = 0, bits = 0;
  explicit BitField(std::uint32_t m) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    bits = ContiguousBits(m);
  }
  std::uint8_t Get(std::uint32_t pixel) const {
    if (!bits) return 0;
    const std::uint64_t v = (pixel & mask) >> shift, max = (std::uint64_t(1) << bits) - 1;
    return std::uint8_t((v * 255 + max / 2) / max);
  }
};

class BmpReader {
 public:
  BmpReader(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress)
      : stream_(stream), bitmap_(bitmap), params_(params), progress_(progress) {}

  void Run(bool headerOnly) {
    if (!ReadHeaders()) return Fail();
    if (headerOnly) return;
    // A picture without pixels is no picture: the load must not pass for a success.
    if (width_ == 0 || height_ == 0) return Fail();
    if (!SeekToData() || !Allocate() || !DecodePixels()) return Fail();
  }

 private:
  void Fail() { progress_.Aborting = true; }

  bool ReadHeaders() {
    base_ = stream_.Position();
    std::uint8_t file[kFileHeaderSize + 4];
    if (!stream_.ReadExact(file, sizeof file) || file[0] != 'B' || file[1] != 'M') return false;
    params_.ColorMap.clear();
    params_.ColorMapCount = 0;
    fileSize_ = GetLE32(file + 2);
    dataOffset_ = GetLE32(file + 10);
    headerSize_ = GetLE32(file + 14);
    // A file that claims more bytes than it has is damaged.
    if (fileSize_ > stream_.Size() - base_) return false;
    return headerSize_ == 12 ? ReadOs2Header() : ReadInfoHeader();
  }

  bool ReadOs2Header() {
    std::uint8_t h[8];
    if (!stream_.ReadExact(h, sizeof h)) return false;
    width_ = GetLE16(h);
    height_ = GetLE16(h + 2);
    planes_ = GetLE16(h + 4);
    bitsPerPixel_ = GetLE16(h + 6);
    params_.BMP_Version = ioBMP_BMOS2V1;
    params_.DpiX = params_.DpiY = kDefaultDpi;
    if (!CheckHeader()) return false;
    if (bitsPerPixel_ <= 8) {
      int count = 1 << bitsPerPixel_;
      // A palette shorter than the depth allows ends where the pixels begin.
      if (dataOffset_ > 0)
        count = std::min<std::int64_t>(count, (dataOffset_ - kFileHeaderSize - 12) / 3);
      return ReadPalette(std::max(count, 0), 3);
    }
    return true;
  }

  bool ReadInfoHeader() {
    static constexpr std::uint32_t kKnownSizes[] = {16, 40, 52, 56, 64, 108, 124};
    if (std::find(std::begin(kKnownSizes), std::end(kKnownSizes), headerSize_) ==
        std::end(kKnownSizes))
      return false;
    std::uint8_t h[64] = {};
    const std::uint32_t kept = std::min<std::uint32_t>(headerSize_, 64);
    if (!stream_.ReadExact(h + 4, kept - 4)) return false;
    if (headerSize_ > 64 && !stream_.Seek(stream_.Position() + headerSize_ - 64)) return false;
    width_ = std::int32_t(GetLE32(h + 4));
    const std::int32_t height = std::int32_t(GetLE32(h + 8));
    topDown_ = height < 0;
    height_ = topDown_ ? -std::int64_t(height) : height;
    planes_ = GetLE16(h + 12);
    bitsPerPixel_ = GetLE16(h + 14);
    compression_ = GetLE32(h + 16);
    // The data size field (h + 20) is not needed: the data runs to the end of the file.
    const std::int32_t ppmX = std::int32_t(GetLE32(h + 24)), ppmY = std::int32_t(GetLE32(h + 28));
    std::uint32_t colorsUsed = GetLE32(h + 32);
    params_.BMP_Version = headerSize_ == 64   ? ioBMP_BMOS2V2
                          : headerSize_ == 40 ? ioBMP_BM3
                                              : ioBMP_BM;
    params_.DpiX = DpiFromPixelsPerMetre(ppmX);
    params_.DpiY = DpiFromPixelsPerMetre(ppmY);
    if (!CheckHeader()) return false;
    std::int64_t masksSize = 0;
    if (compression_ == 3) {
      // Headers of 52 bytes and more hold the masks; shorter ones are followed by them.
      std::uint8_t after[12];
      const std::uint8_t* m = h + 40;
      if (headerSize_ < 52) {
        if (!stream_.ReadExact(after, 12)) return false;
        m = after;
        masksSize = 12;
      }
      redMask_ = GetLE32(m);
      greenMask_ = GetLE32(m + 4);
      blueMask_ = GetLE32(m + 8);
      if (headerSize_ >= 56) alphaMask_ = GetLE32(h + 52);
    }
    if (bitsPerPixel_ <= 8) {
      if (colorsUsed > 256) return false;
      std::int64_t count = colorsUsed ? colorsUsed : 1u << bitsPerPixel_;
      if (dataOffset_ > 0)
        count = std::min(count, (dataOffset_ - kFileHeaderSize - headerSize_ - masksSize) / 4);
      return ReadPalette(int(std::max<std::int64_t>(count, 0)), 4);
    }
    return true;
  }

  // What every header must make sense of before anything else is read.
  bool CheckHeader() {
    static constexpr int kDepths[] = {1, 4, 8, 16, 24, 32};
    if (width_ < 0 || planes_ != 1) return false;
    if (std::find(std::begin(kDepths), std::end(kDepths), bitsPerPixel_) == std::end(kDepths))
      return false;
    const bool rle =
        (compression_ == 1 && bitsPerPixel_ == 8) || (compression_ == 2 && bitsPerPixel_ == 4);
    const bool fields = compression_ == 3 && (bitsPerPixel_ == 16 || bitsPerPixel_ == 32);
    if (compression_ != 0 && !rle && !fields) return false;
    params_.BMP_Compression = rle ? ioBMP_RLE : ioBMP_UNCOMPRESSED;
    params_.Width = params_.OriginalWidth = int(width_);
    params_.Height = params_.OriginalHeight = int(height_);
    params_.SetImageCount(1);
    params_.BitsPerSample = bitsPerPixel_ == 16 ? 5 : std::min(bitsPerPixel_, 8);
    params_.SamplesPerPixel = bitsPerPixel_ == 32 ? 4 : bitsPerPixel_ > 8 ? 3 : 1;
    return true;
  }

  bool ReadPalette(int count, int entrySize) {
    std::vector<std::uint8_t> raw(std::size_t(count) * entrySize);
    if (!stream_.ReadExact(raw.data(), raw.size())) return false;
    params_.ColorMap.resize(std::size_t(count));
    for (int i = 0; i < count; ++i) {
      const std::uint8_t* e = raw.data() + std::size_t(i) * entrySize;
      params_.ColorMap[i] = {e[0], e[1], e[2]};
    }
    params_.ColorMapCount = count;
    return true;
  }

  bool SeekToData() {
    if (dataOffset_ != 0 && !stream_.Seek(base_ + dataOffset_)) return false;
    dataSize_ = stream_.Size() - stream_.Position();
    return dataSize_ > 0;
  }

  std::int64_t RowSize() const { return (width_ * bitsPerPixel_ + 31) / 32 * 4; }

  bool Allocate() {
    const bool rle = params_.BMP_Compression == ioBMP_RLE;
    if (!PictureSizeAllowed(width_, height_)) return false;
    if (rle ? width_ * height_ > (dataSize_ + 64) * kMaxRlePixelsPerByte
            : height_ > dataSize_ / RowSize())
      return false;
    TImPixelFormat format = im24RGB;
    if (bitsPerPixel_ == 1)
      format = im1g;
    else if (bitsPerPixel_ <= 8 && params_.IsNativePixelFormat)
      format = im8p;
    if (!bitmap_.Allocate(int(width_), int(height_), format)) return false;
    if (format == im8p) {
      for (int i = 0; i < params_.ColorMapCount; ++i) bitmap_.SetPalette(i, params_.ColorMap[i]);
      bitmap_.SetPaletteUsed(std::max(params_.ColorMapCount, 1));
    }
    return true;
  }

  // The bitmap row of stored row i (the first stored row is the bottom one unless top-down).
  int TargetRow(std::int64_t i) const { return int(topDown_ ? i : height_ - 1 - i); }

  bool DecodePixels() {
    if (params_.BMP_Compression == ioBMP_RLE) return DecodeRle();
    std::vector<std::uint8_t> row(static_cast<std::size_t>(RowSize()));
    std::vector<std::uint8_t> indexes(bitsPerPixel_ <= 8 ? std::size_t(width_) : 0);
    for (std::int64_t i = 0; i < height_; ++i) {
      if (!stream_.ReadExact(row.data(), row.size())) return false;
      const int y = TargetRow(i);
      switch (bitsPerPixel_) {
        case 1:
          std::memcpy(bitmap_.ScanLine(y), row.data(), std::size_t((width_ + 7) / 8));
          break;
        case 4:
          for (std::int64_t x = 0; x < width_; ++x)
            indexes[x] = x & 1 ? row[x / 2] & 15 : row[x / 2] >> 4;
          if (!StoreIndexes(y, indexes.data())) return false;
          break;
        case 8:
          if (!StoreIndexes(y, row.data())) return false;
          break;
        case 16:
          Store16(y, row.data());
          break;
        case 24:
          std::memcpy(bitmap_.ScanLine(y), row.data(), std::size_t(width_) * 3);
          break;
        case 32:
          Store32(y, row.data());
          break;
      }
      progress_.Report(i + 1, height_);
      if (progress_.Aborting) return true;
    }
    if (bitsPerPixel_ == 1) InvertWhiteBlack();
    if (bitsPerPixel_ == 32) KeepMeaningfulAlpha();
    return true;
  }

  bool DecodeRle() {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(dataSize_));
    if (!stream_.ReadExact(data.data(), data.size())) return false;
    // Pixels the data skips take index 0.
    std::vector<std::uint8_t> indexes(std::size_t(width_ * height_), 0);
    const bool intact = DecodeBmpRle(data.data(), data.size(), bitsPerPixel_, int(width_),
                                     int(height_), indexes.data());
    for (std::int64_t i = 0; i < height_; ++i) {
      if (!StoreIndexes(TargetRow(i), indexes.data() + i * width_)) return false;
      progress_.Report(i + 1, height_);
      if (progress_.Aborting) return true;
    }
    return intact;
  }

  // Palette indexes into row y: kept as they are in an im8p picture, looked up otherwise.
  // An index beyond the palette is damage.
  bool StoreIndexes(int y, const std::uint8_t* indexes) {
    for (std::int64_t x = 0; x < width_; ++x)
      if (indexes[x] >= params_.ColorMapCount) return false;
    std::uint8_t* out = bitmap_.ScanLine(y);
    if (bitmap_.PixelFormat() == im8p) {
      std::memcpy(out, indexes, std::size_t(width_));
    } else {
      auto* rgb = reinterpret_cast<TRGB*>(out);
      for (std::int64_t x = 0; x < width_; ++x) rgb[x] = params_.ColorMap[indexes[x]];
    }
    return true;
  }

  // Channels are shifted into place, not scaled, as the depth of the file says.
  void Store16(int y, const std::uint8_t* row) {
    const bool fields = compression_ == 3;
    const std::uint32_t rm = fields ? redMask_ : 0x7C00, gm = fields ? greenMask_ : 0x03E0,
                        bm = fields ? blueMask_ : 0x001F;
    const int r = ContiguousBits(rm), g = ContiguousBits(gm), b = ContiguousBits(bm);
    auto* out = reinterpret_cast<TRGB*>(bitmap_.ScanLine(y));
    for (std::int64_t x = 0; x < width_; ++x) {
      const std::uint32_t v = GetLE16(row + 2 * x);
      out[x].r = ShiftTo8(v & rm, r + g + b - 8);
      out[x].g = ShiftTo8(v & gm, g + b - 8);
      out[x].b = ShiftTo8(v & bm, -(8 - b));
    }
  }

  void Store32(int y, const std::uint8_t* row) {
    auto* out = reinterpret_cast<TRGB*>(bitmap_.ScanLine(y));
    if (compression_ == 3) {
      // Bit fields say where each channel lies; the plain layout is blue, green, red.
      const BitField red(redMask_), green(greenMask_), blue(blueMask_);
      for (std::int64_t x = 0; x < width_; ++x) {
        const std::uint32_t v = GetLE32(row + 4 * x);
        out[x] = {blue.Get(v), green.Get(v), red.Get(v)};
      }
    } else {
      for (std::int64_t x = 0; x < width_; ++x) std::memcpy(&out[x], row + 4 * x, 3);
    }
    if (!params_.BMP_HandleTransparency) return;
    const BitField field(alphaMask_);
    std::uint8_t* alpha = bitmap_.AlphaChannel().ScanLine(y);
    for (std::int64_t x = 0; x < width_; ++x) alpha[x] = field.Get(GetLE32(row + 4 * x));
  }

  // A set bit means white: a file whose two-entry palette is white, black stores the
  // opposite.
  void InvertWhiteBlack() {
    const TRGB white{255, 255, 255}, black{0, 0, 0};
    if (params_.ColorMapCount != 2 || !(params_.ColorMap[0] == white) ||
        !(params_.ColorMap[1] == black))
      return;
    for (int y = 0; y < bitmap_.Height(); ++y) {
      std::uint8_t* row = bitmap_.ScanLine(y);
      for (std::int64_t i = 0; i < bitmap_.Rowlen(); ++i) row[i] = std::uint8_t(~row[i]);
    }
  }

  // A fourth byte that is 0 everywhere or 255 everywhere carries no transparency.
  void KeepMeaningfulAlpha() {
    TImBitmap* alpha = bitmap_.AlphaChannelOpt();
    if (!alpha) return;
    bool anyNonZero = false, allOpaque = true;
    for (int y = 0; y < alpha->Height(); ++y) {
      const std::uint8_t* a = alpha->ScanLine(y);
      for (int x = 0; x < alpha->Width(); ++x) {
        anyNonZero |= a[x] != 0;
        allOpaque &= a[x] == 255;
      }
    }
    if (anyNonZero && !allOpaque)
      alpha->SetFull(false);
    else
      bitmap_.RemoveAlphaChannel();
  }

  TImStream& stream_;
  TImBitmap& bitmap_;
  TFileParams& params_;
  TImProgress& progress_;
  std::int64_t base_ = 0, fileSize_ = 0, dataOffset_ = 0, dataSize_ = 0;
  std::uint32_t headerSize_ = 0, compression_ = 0;
  std::int64_t width_ = 0, height_ = 0;
  int planes_ = 0, bitsPerPixel_ = 0;
  bool topDown_ = false;
  std::uint32_t redMask_ = 0, greenMask_ = 0, blueMask_ = 0;
  std::uint32_t alphaMask_ = 0xFF000000;  // the fourth byte, unless the header says otherwise
};

}  // namespace

void ReadBMP(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress,
             bool headerOnly) {
  BmpReader(stream, bitmap, params, progress).Run(headerOnly);
}

}  // namespace scalvo
