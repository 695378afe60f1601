#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/image/imbitmap.h"
#include "engine/io/fileparams.h"
#include "engine/io/imageio.h"
#include "engine/io/png/pngcodec.h"
#include "engine/io/readlimits.h"
#include "engine/stream/improgress.h"
#include "engine/stream/imstream.h"

namespace scalvo {

namespace {

// libpng abandons a decode through the error handler, which must not return: it jumps back
// into the guarded member of PngReader that made the libpng call. Those members create
// nothing with a destructor, so the jump skips no clean-up.
[[noreturn]] void OnError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}
void OnRead(png_structp png, png_bytep data, std::size_t length) {
  auto* stream = static_cast<TImStream*>(png_get_io_ptr(png));
  if (!stream->ReadExact(data, length)) png_error(png, "short read");
}

// libpng's own buffers (a row, a decompressed text) stay below its 8 MB limit and the row
// of its widest picture, and a chunk's data below what the file still holds. Not every
// chunk handler checks a chunk's stated length before allocating it, so a few bytes
// claiming a text of half a gigabyte would cost that much memory before the short read
// fails the file: larger requests are refused, and libpng fails the read as it would at
// the end of the data. mem_ptr is the stream being read.
constexpr png_alloc_size_t kMaxLibpngBuffer = png_alloc_size_t(64) << 20;
png_voidp LimitedMalloc(png_structp png, png_alloc_size_t size) {
  const auto* stream = static_cast<const TImStream*>(png_get_mem_ptr(png));
  const std::int64_t remaining = stream ? stream->Remaining() : 0;
  const bool fits = size <= kMaxLibpngBuffer || std::int64_t(size) <= remaining + 65536;
  return fits ? std::malloc(size) : nullptr;
}
void LibpngFree(png_structp, png_voidp data) {
  std::free(data);
}

// Deflate expands data by about 1032 times at most: a header claiming more pixels than the
// rest of the file could ever hold is refused before anything is allocated.
constexpr std::int64_t kMaxDeflateRatio = 1032;

int DpiFromPixelsPerMetre(png_uint_32 ppm) {
  const int dpi = int(std::nearbyint(double(ppm) / 100.0 * 2.54));
  return dpi == 0 ? kDefaultDpi : dpi;
}

class PngReader {
 public:
  PngReader(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress,
            const TDecodeRowSink* sink = nullptr)
      : stream_(stream), bitmap_(bitmap), params_(params), progress_(progress), sink_(sink) {}
  ~PngReader() {
    if (png_) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
  }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  // Reads the file. A file without bKGD leaves the holder's own background colour in
  // place; header-only reads do the same, so that they tell the record what the whole read
  // will.
  void Run(bool headerOnly) {
    TImageIO* owner = params_.Owner();
    if (owner) params_.PNG_Background = owner->BackgroundColor;
    Read(headerOnly);
    if (owner) owner->BackgroundColor = params_.PNG_Background;
  }

  // False when a sink asked for the rows and they would not be plain 24-bit ones: nothing
  // was decoded then.
  bool RowsTaken() const { return rowsTaken_; }

 private:
  void Read(bool headerOnly) {
    png_ = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning, &stream_,
                                    LimitedMalloc, LibpngFree);
    if (png_) info_ = png_create_info_struct(png_);
    if (!info_ || !ReadInfo()) return Fail();
    TakeText();
    TakeBackground();
    native_ = params_.IsNativePixelFormat && (bitDepth_ == 8 || bitDepth_ == 16) &&
              (colorType_ == PNG_COLOR_TYPE_GRAY || colorType_ == PNG_COLOR_TYPE_PALETTE);
    if (!ApplyTransforms()) return Fail();
    TakeRecord();
    if (headerOnly) return;
    if (sink_) {
      if (!RowsAreTwentyFourBit()) {
        rowsTaken_ = false;
        return;
      }
      const bool alpha = channels_ == 4;
      if (!SizeAllowed() || !sink_->begin(int(width_), int(height_), alpha)) return Fail();
      kind_ = RowKind::Sink;
      work_.resize(rowBytes_);
      if (alpha) {
        colourRow_.resize(std::size_t(width_) * 3);
        alphaRow_.resize(width_);
      }
    } else if (!AllocateBitmap()) {
      return Fail();
    }
    if (!DecodeRows()) return Fail();
    if (progress_.Aborting) return;
    if (!ReadEnd()) return Fail();
    if (native_ && colorType_ == PNG_COLOR_TYPE_PALETTE) AlphaFromTRNS();
  }

  enum class RowKind { Straight, SplitAlpha, PaletteBits, Sink };

  void Fail() { progress_.Aborting = true; }

  bool ReadInfo() {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_set_read_fn(png_, &stream_, OnRead);
    // Damage in an ancillary chunk (a profile, a text, a background; a bad CRC) drops that
    // chunk and the picture is read without it; damage in a critical chunk fails the read.
    png_set_benign_errors(png_, 1);
    png_set_crc_action(png_, PNG_CRC_ERROR_QUIT, PNG_CRC_WARN_DISCARD);
    png_set_option(png_, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
    png_read_info(png_, info_);
    png_get_IHDR(png_, info_, &width_, &height_, &bitDepth_, &colorType_, &interlace_, nullptr,
                 nullptr);
    return true;
  }

  bool ApplyTransforms() {
    if (setjmp(png_jmpbuf(png_))) return false;
    const bool palette = colorType_ == PNG_COLOR_TYPE_PALETTE;
    const bool grey = colorType_ == PNG_COLOR_TYPE_GRAY;
    if (native_) {
      if (bitDepth_ == 16) png_set_swap(png_);
    } else {
      if (palette && bitDepth_ >= 2) png_set_expand(png_);
      if (grey && bitDepth_ >= 2 && bitDepth_ <= 7) png_set_expand(png_);
      if (bitDepth_ == 16) png_set_strip_16(png_);
      if (bitDepth_ >= 2 && bitDepth_ <= 7) png_set_packing(png_);
      if ((grey || colorType_ == PNG_COLOR_TYPE_GRAY_ALPHA) && bitDepth_ > 1)
        png_set_gray_to_rgb(png_);
      if (bitDepth_ > 1) {
        png_set_bgr(png_);
        png_set_tRNS_to_alpha(png_);
      }
    }
    passes_ = png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    channels_ = png_get_channels(png_, info_);
    rowBytes_ = png_get_rowbytes(png_, info_);
    return true;
  }

  void TakeText() {
    params_.PNG_TextKeys.clear();
    params_.PNG_TextValues.clear();
    png_textp text = nullptr;
    const int count = png_get_text(png_, info_, &text, nullptr);
    for (int i = 0; i < count; ++i) {
      params_.PNG_TextKeys.emplace_back(text[i].key ? text[i].key : "");
      params_.PNG_TextValues.emplace_back(text[i].text ? text[i].text : "");
    }
  }

  void TakeBackground() {
    png_color_16p bg = nullptr;
    if (!png_get_bKGD(png_, info_, &bg) || !bg) return;
    auto eight = [this](png_uint_16 v) -> std::uint8_t {
      if (colorType_ == PNG_COLOR_TYPE_PALETTE) return std::uint8_t(v);
      if (bitDepth_ == 16) return std::uint8_t(v >> 8);
      if (bitDepth_ < 8)
        return std::uint8_t(std::min<int>(v, (1 << bitDepth_) - 1) * 255 / ((1 << bitDepth_) - 1));
      return std::uint8_t(v);
    };
    params_.PNG_Background = MakeColor(eight(bg->red), eight(bg->green), eight(bg->blue));
  }

  void TakeRecord() {
    params_.SetImageCount(1);
    params_.Width = params_.OriginalWidth = int(width_);
    params_.Height = params_.OriginalHeight = int(height_);
    params_.BitsPerSample = bitDepth_;
    params_.SamplesPerPixel = SamplesInFile();
    params_.DpiX = DpiFromPixelsPerMetre(png_get_x_pixels_per_meter(png_, info_));
    params_.DpiY = DpiFromPixelsPerMetre(png_get_y_pixels_per_meter(png_, info_));
    params_.ColorMap.clear();
    params_.ColorMapCount = 0;
    png_colorp palette = nullptr;
    int count = 0;
    if (colorType_ == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(png_, info_, &palette, &count)) {
      for (int i = 0; i < count; ++i)
        params_.ColorMap.push_back({palette[i].blue, palette[i].green, palette[i].red});
      params_.ColorMapCount = count;
    }
    params_.PNG_Interlaced = interlace_ != PNG_INTERLACE_NONE;
  }

  bool SizeAllowed() const {
    if (!PictureSizeAllowed(width_, height_)) return false;
    const std::int64_t fileBytes =
        std::int64_t(height_) * ((std::int64_t(width_) * bitDepth_ * SamplesInFile() + 7) / 8);
    return fileBytes <= (stream_.Remaining() + 1024) * kMaxDeflateRatio;
  }

  // Rows that come out of libpng as 24-bit ones, with or without alpha: no bilevel or
  // native layout, and no interlacing, whose passes need the whole picture.
  bool RowsAreTwentyFourBit() const {
    return !native_ && (channels_ == 3 || channels_ == 4) && passes_ == 1 && bitDepth_ > 1;
  }

  bool AllocateBitmap() {
    if (!SizeAllowed()) return false;

    const bool palette = colorType_ == PNG_COLOR_TYPE_PALETTE;
    TImPixelFormat format = im24RGB;
    if (bitDepth_ == 1 && !palette)
      format = im1g;
    else if (native_ && palette)
      format = im8p;
    else if (native_)
      format = bitDepth_ == 16 ? im16g : im8g;
    if (!bitmap_.Allocate(int(width_), int(height_), format)) return false;

    if (format == im8p) {
      for (int i = 0; i < params_.ColorMapCount && i < 256; ++i)
        bitmap_.SetPalette(i, params_.ColorMap[i]);
      bitmap_.SetPaletteUsed(1 << bitDepth_);
    }
    const bool interlaced = passes_ > 1;
    if (channels_ == 4) {
      // One work row even when interlaced: each pass's row is rebuilt from the bitmap and
      // its alpha, so an interlaced picture costs no second, four-byte copy of itself.
      kind_ = RowKind::SplitAlpha;
      work_.resize(std::size_t(width_) * 4);
      bitmap_.AlphaChannel().SetFull(false);
    } else if (palette && bitDepth_ == 1) {
      kind_ = RowKind::PaletteBits;
      work_.resize(rowBytes_ * (interlaced ? height_ : 1));
      const TRGB black{0, 0, 0};
      color0_ = params_.ColorMapCount > 0 ? params_.ColorMap[0] : black;
      color1_ = params_.ColorMapCount > 1 ? params_.ColorMap[1] : black;
    } else {
      kind_ = RowKind::Straight;
    }
    return true;
  }

  int SamplesInFile() const {
    switch (colorType_) {
      case PNG_COLOR_TYPE_RGB:
        return 3;
      case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
      case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
      default:
        return 1;
    }
  }

  // Where libpng decodes row y: the bitmap row itself, or a work row. An interlaced pass
  // writes only its own pixels into the row, so the work row must hold the earlier passes'
  // pixels: the packed rows keep one work row per picture row, the four-channel row is
  // put back together from the bitmap.
  png_bytep RowTarget(int pass, png_uint_32 y) {
    switch (kind_) {
      case RowKind::Straight:
        return bitmap_.ScanLine(int(y));
      case RowKind::SplitAlpha:
        if (pass > 0) JoinAlpha(y);
        return work_.data();
      case RowKind::Sink:
        if (channels_ == 3 && sink_->buffer)
          if (std::uint8_t* buffer = sink_->buffer()) return buffer;
        return work_.data();
      default:
        return work_.data() + (passes_ > 1 ? rowBytes_ * y : 0);
    }
  }

  void JoinAlpha(png_uint_32 y) {
    const std::uint8_t* rgb = bitmap_.ScanLine(int(y));
    const std::uint8_t* alpha = bitmap_.AlphaChannelOpt()->ScanLine(int(y));
    std::uint8_t* joined = work_.data();
    for (png_uint_32 x = 0; x < width_; ++x) {
      std::memcpy(joined + 4 * x, rgb + 3 * x, 3);
      joined[4 * x + 3] = alpha[x];
    }
  }

  void StoreRow(png_uint_32 y, const std::uint8_t* decoded) {
    if (kind_ == RowKind::Sink && channels_ == 4) {
      for (png_uint_32 x = 0; x < width_; ++x) {
        std::memcpy(&colourRow_[3 * x], decoded + 4 * x, 3);
        alphaRow_[x] = decoded[4 * x + 3];
      }
      sink_->row(colourRow_.data(), alphaRow_.data());
    } else if (kind_ == RowKind::Sink) {
      sink_->row(decoded, nullptr);
    } else if (kind_ == RowKind::SplitAlpha) {
      std::uint8_t* rgb = bitmap_.ScanLine(int(y));
      std::uint8_t* alpha = bitmap_.AlphaChannelOpt()->ScanLine(int(y));
      for (png_uint_32 x = 0; x < width_; ++x) {
        std::memcpy(rgb + 3 * x, decoded + 4 * x, 3);
        alpha[x] = decoded[4 * x + 3];
      }
    } else if (kind_ == RowKind::PaletteBits) {
      auto* out = reinterpret_cast<TRGB*>(bitmap_.ScanLine(int(y)));
      for (png_uint_32 x = 0; x < width_; ++x)
        out[x] = (decoded[x >> 3] & (0x80 >> (x & 7))) ? color1_ : color0_;
    }
  }

  bool DecodeRows() {
    if (setjmp(png_jmpbuf(png_))) return false;
    const std::int64_t total = std::int64_t(height_) * passes_;
    std::int64_t done = 0;
    for (int pass = 0; pass < passes_; ++pass) {
      for (png_uint_32 y = 0; y < height_; ++y) {
        if (passes_ > 1 && !PNG_ROW_IN_INTERLACE_PASS(y, pass)) {
          png_read_row(png_, nullptr, nullptr);  // nothing of this row in this pass
        } else {
          png_bytep target = RowTarget(pass, y);
          png_read_row(png_, target, nullptr);
          StoreRow(y, target);
        }
        progress_.Report(++done, total);
        if (progress_.Aborting) return true;
      }
    }
    return true;
  }

  bool ReadEnd() {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_read_end(png_, nullptr);
    return true;
  }

  void AlphaFromTRNS() {
    png_bytep trans = nullptr;
    int count = 0;
    if (!png_get_tRNS(png_, info_, &trans, &count, nullptr) || !trans) return;
    TImBitmap& alpha = bitmap_.AlphaChannel();
    alpha.SetFull(false);
    for (png_uint_32 y = 0; y < height_; ++y) {
      const std::uint8_t* index = bitmap_.ScanLine(int(y));
      std::uint8_t* a = alpha.ScanLine(int(y));
      for (png_uint_32 x = 0; x < width_; ++x) a[x] = index[x] < count ? trans[index[x]] : 255;
    }
  }

  TImStream& stream_;
  TImBitmap& bitmap_;
  TFileParams& params_;
  TImProgress& progress_;
  const TDecodeRowSink* sink_ = nullptr;
  bool rowsTaken_ = true;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  png_uint_32 width_ = 0, height_ = 0;
  int bitDepth_ = 0, colorType_ = 0, interlace_ = 0;
  bool native_ = false;
  int passes_ = 1;
  int channels_ = 0;
  std::size_t rowBytes_ = 0;
  RowKind kind_ = RowKind::Straight;
  std::vector<std::uint8_t> work_;
  std::vector<std::uint8_t> colourRow_, alphaRow_;  // a four-channel row split for a sink
  TRGB color0_{}, color1_{};
};

}  // namespace

void ReadPNG(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress,
             bool headerOnly) {
  PngReader(stream, bitmap, params, progress).Run(headerOnly);
}

bool ReadPngRows(TImStream& stream, TFileParams& params, TImProgress& progress,
                 const TDecodeRowSink& sink) {
  TImBitmap unused;
  PngReader reader(stream, unused, params, progress, &sink);
  reader.Run(false);
  return reader.RowsTaken();
}

}  // namespace scalvo
