/*
 * Writes a picture as a BMP: a file header, an info header of 12, 40 or 64 bytes, an optional
 * palette, then the rows from the bottom up, raw or run-length coded. BmpWriter::Run chooses the
 * depth from the parameters and brings the bitmap into a format that depth can be read from. It
 * then writes headers with zero sizes, followed by the palette and rows. Finally it seeks back to
 * rewrite the headers with the real file size, data offset and data size. Failures and stops are
 * both signalled through progress.Aborting; WriteBMP only builds the writer and runs it.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/image/imbitmap.h"
#include "engine/image/quantizer.h"
#include "engine/io/bmp/bmpcodec.h"
#include "engine/io/bmp/bmprle.h"
#include "engine/io/fileparams.h"
#include "engine/io/writersource.h"
#include "engine/stream/byteorder.h"
#include "engine/stream/improgress.h"
#include "engine/stream/imstream.h"

namespace scalvo {

namespace {

// The field is signed 32-bit: a resolution beyond about 54 million dpi is stored as the
// largest value it holds rather than wrapping round, and a negative one as 0 (unknown).
std::uint32_t PixelsPerMetre(int dpi) {
  // Example: 300 dpi gives 300 / 2.54 * 100 = 11811.02, stored as 11811.
  const double ppm = std::nearbyint(dpi / 2.54 * 100);
  return std::uint32_t(std::clamp(ppm, 0.0, double(INT32_MAX)));
}

class BmpWriter {
 public:
  BmpWriter(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress)
      : stream_(stream), bitmap_(bitmap), params_(params), progress_(progress) {}

  void Run() {
    ChooseDepth();
    if (!PrepareSource()) return Fail();
    // Sizes and the data offset are measured from where the BMP starts, not from the start of the
    // stream.
    base_ = stream_.Position();
    std::vector<std::uint8_t> headers = Headers(0, 0, 0);
    if (!stream_.WriteAll(headers.data(), headers.size()) || !WritePalette()) return Fail();
    const std::int64_t dataStart = stream_.Position();
    if (!WriteRows()) return Fail();
    // A stop requested through the progress leaves the zero-size headers as written.
    if (progress_.Aborting) return;
    const std::int64_t end = stream_.Position();
    headers = Headers(end - base_, dataStart - base_, end - dataStart);
    // The final headers are as long as the provisional ones, so overwriting them shifts nothing;
    // the stream is put back at the end afterwards.
    if (!stream_.Seek(base_) || !stream_.WriteAll(headers.data(), headers.size()) ||
        !stream_.Seek(end))
      return Fail();
  }

 private:
  void Fail() { progress_.Aborting = true; }

  void ChooseDepth() {
    // Depths 1 and 4 come from BitsPerSample. Otherwise one sample means 8 bits, and more samples
    // mean 32 bits with an alpha channel or 24 without.
    if (params_.BitsPerSample == 1 || params_.BitsPerSample == 4)
      bits_ = params_.BitsPerSample;
    else if (params_.SamplesPerPixel == 1)
      bits_ = 8;
    else
      bits_ = bitmap_.HasAlphaChannel() ? 32 : 24;
    headerSize_ = params_.BMP_Version == ioBMP_BMOS2V1   ? 12
                  : params_.BMP_Version == ioBMP_BMOS2V2 ? 64
                                                         : 40;
    // The 12-byte header has no compression field, so RLE is used only with 4 or 8 bits and a
    // larger header.
    rle_ = params_.BMP_Compression == ioBMP_RLE && (bits_ == 4 || bits_ == 8) && headerSize_ != 12;
  }

  bool PrepareSource() {
    const TImPixelFormat format = bitmap_.PixelFormat();
    if (bits_ == 1) {
      palette_ = {{0, 0, 0}, {255, 255, 255}};
      source_ = &bitmap_;
      // Any other format is reduced to two levels in temp_; the two colours MakeBilevel reports
      // replace black and white only when it succeeds.
      if (format != im1g) {
        TRGB two[2];
        if (MakeBilevel(bitmap_, temp_, two)) palette_ = {two[0], two[1]};
        source_ = &temp_;
      }
      return source_->PixelFormat() == im1g;
    }
    if (bits_ == 4 || bits_ == 8) {
      // A palette picture at 4 bits may use indexes above 15: it goes through its colours.
      const bool direct = format == im24RGB || format == im8g || (format == im8p && bits_ == 8);
      // Formats IndexAt can read go through unchanged; the rest are converted to 24-bit RGB in
      // temp_.
      source_ = direct ? &bitmap_ : &InFormat(bitmap_, im24RGB, temp_);
      if (source_->PixelFormat() != im24RGB && !direct) return false;
      // The palette starts as 16 or 256 black entries, and the quantizer is built over the source
      // with this palette's storage and size.
      palette_.assign(std::size_t(1) << bits_, TRGB{0, 0, 0});
      quantizer_ = std::make_unique<TImQuantizer>(*source_, int(palette_.size()), palette_.data());
    } else {
      source_ = &InFormat(bitmap_, im24RGB, temp_);
      if (source_->PixelFormat() != im24RGB) return false;
      // Alpha is written only at 32 bits with BMP_HandleTransparency set; otherwise every fourth
      // byte is 255.
      if (bits_ == 32 && params_.BMP_HandleTransparency) alpha_ = bitmap_.AlphaChannelOpt();
    }
    return !source_->IsEmpty();
  }

  std::vector<std::uint8_t> Headers(std::int64_t fileSize, std::int64_t dataOffset,
                                    std::int64_t dataSize) const {
    // 14 bytes of file header come before the info header; in a 64-byte header, the bytes after
    // the first 40 stay zero.
    std::vector<std::uint8_t> h(14 + std::size_t(headerSize_), 0);
    h[0] = 'B';
    h[1] = 'M';
    PutLE32(&h[2], std::uint32_t(fileSize));
    PutLE32(&h[10], std::uint32_t(dataOffset));
    std::uint8_t* info = &h[14];
    PutLE32(info, std::uint32_t(headerSize_));
    const int width = source_->Width(), height = source_->Height();
    // The 12-byte header holds a 16-bit width and height and ends after the bit count.
    if (headerSize_ == 12) {
      PutLE16(info + 4, std::uint32_t(width));
      PutLE16(info + 6, std::uint32_t(height));
      PutLE16(info + 8, 1);
      PutLE16(info + 10, std::uint32_t(bits_));
      return h;
    }
    PutLE32(info + 4, std::uint32_t(width));
    // A positive height marks the rows as stored bottom up, the order WriteRows uses.
    PutLE32(info + 8, std::uint32_t(height));
    PutLE16(info + 12, 1);
    PutLE16(info + 14, std::uint32_t(bits_));
    // Compression 1 is RLE8, 2 is RLE4, and 0 is uncompressed.
    PutLE32(info + 16, rle_ ? (bits_ == 8 ? 1 : 2) : 0);
    PutLE32(info + 20, std::uint32_t(dataSize));
    PutLE32(info + 24, PixelsPerMetre(params_.DpiX));
    PutLE32(info + 28, PixelsPerMetre(params_.DpiY));
    PutLE32(info + 32, bits_ <= 8 ? 1u << bits_ : 0);
    PutLE32(info + 36, bits_ < 32 ? 1u << bits_ : 0);
    return h;
  }

  bool WritePalette() {
    // The palette written is also handed back to the caller through ColorMap.
    params_.ColorMap = palette_;
    params_.ColorMapCount = int(palette_.size());
    if (palette_.empty()) return true;
    // Core-header palettes use 3 bytes per colour; the others use 4, with a zero fourth byte. Each
    // entry copies the first three bytes of its TRGB.
    const std::size_t entry = headerSize_ == 12 ? 3 : 4;
    std::vector<std::uint8_t> raw(palette_.size() * entry, 0);
    for (std::size_t i = 0; i < palette_.size(); ++i) std::memcpy(&raw[i * entry], &palette_[i], 3);
    return stream_.WriteAll(raw.data(), raw.size());
  }

  // im8p rows are already indexes, and so are grey rows at 8 bits. Grey at 4 bits and 24-bit RGB
  // go through the quantizer, and its answer for RGB is clamped into the palette.
  int IndexAt(const std::uint8_t* row, int x) const {
    switch (source_->PixelFormat()) {
      case im8p:
        return row[x];
      case im8g:
        if (bits_ == 8) return row[x];
        return quantizer_->GetRGBIndex({row[x], row[x], row[x]});
      default: {
        const int index = quantizer_->GetRGBIndex(reinterpret_cast<const TRGB*>(row)[x]);
        return std::clamp(index, 0, int(palette_.size()) - 1);
      }
    }
  }

  bool WriteRows() {
    const int width = source_->Width(), height = source_->Height();
    // Each stored row is padded to a multiple of 4 bytes: 10 pixels at 24 bits take (240 + 31) /
    // 32 * 4 = 32 bytes.
    const std::size_t rowSize = std::size_t((std::int64_t(width) * bits_ + 31) / 32 * 4);
    std::vector<std::uint8_t> out(rowSize), indexes(bits_ <= 8 ? std::size_t(width) : 0);
    std::vector<std::uint8_t> encoded;
    encoded.reserve(std::size_t(width) * 10);
    for (int i = 0; i < height; ++i) {
      // The first row written is the bottom one.
      const int y = height - 1 - i;
      const std::uint8_t* in = source_->ScanLine(y);
      const std::uint8_t* data = out.data();
      std::size_t size = rowSize;
      // Cleared on every row so the padding bytes and the OR-packing of 4-bit pixels start from
      // zero.
      std::fill(out.begin(), out.end(), 0);
      if (bits_ == 1) {
        // 1-bit rows are already packed eight pixels per byte, so they are copied as stored.
        std::memcpy(out.data(), in, std::size_t((width + 7) / 8));
      } else if (bits_ <= 8) {
        for (int x = 0; x < width; ++x) indexes[x] = std::uint8_t(IndexAt(in, x));
        if (rle_) {
          encoded.clear();
          EncodeBmpRleRow(indexes.data(), width, bits_, encoded);
          // Only the last row carries the end-of-bitmap escape 0, 1, after its end of line.
          if (i == height - 1) encoded.insert(encoded.end(), {0, 1});
          data = encoded.data();
          size = encoded.size();
        } else if (bits_ == 8) {
          std::memcpy(out.data(), indexes.data(), indexes.size());
        } else {
          for (int x = 0; x < width; ++x)
            out[x / 2] |= std::uint8_t(x & 1 ? indexes[x] : indexes[x] << 4);
        }
      } else if (bits_ == 24) {
        std::memcpy(out.data(), in, std::size_t(width) * 3);
      } else {
        const std::uint8_t* a = alpha_ ? alpha_->ScanLine(y) : nullptr;
        for (int x = 0; x < width; ++x) {
          // Each 32-bit pixel copies three colour bytes from the 24-bit row and adds the alpha
          // byte.
          std::memcpy(&out[std::size_t(x) * 4], in + 3 * x, 3);
          out[std::size_t(x) * 4 + 3] = a ? a[x] : 255;
        }
      }
      if (!stream_.WriteAll(data, size)) return false;
      progress_.Report(i + 1, height);
      // A stop returns true; Run then sees Aborting and returns without rewriting the headers.
      if (progress_.Aborting) return true;
    }
    return true;
  }

  TImStream& stream_;
  TImBitmap& bitmap_;
  TFileParams& params_;
  TImProgress& progress_;
  int bits_ = 24, headerSize_ = 40;
  bool rle_ = false;
  std::int64_t base_ = 0;
  const TImBitmap* source_ = nullptr;
  const TImBitmap* alpha_ = nullptr;
  TImBitmap temp_;
  std::vector<TRGB> palette_;
  std::unique_ptr<TImQuantizer> quantizer_;
};

}  // namespace

void WriteBMP(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress) {
  BmpWriter(stream, bitmap, params, progress).Run();
}

}  // namespace scalvo
