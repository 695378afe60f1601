/*
 * Encodes a bitmap as a PNG through libpng. Run checks the options, and ChooseLayout then picks
 * how the picture is stored (1-bit grey, grey, palette, RGB or RGBA) and a source bitmap: the
 * input itself, or a converted copy in temp_. For grey and palette layouts it also builds a
 * quantizer. Encode sets the header chunks and hands libpng one row per picture row and pass, each
 * made by BuildRow. A libpng error jumps back into Encode, which returns false, and Run then
 * throws EInvalidGraphic; a short write only sets progress.Aborting through WriteTarget.
 */
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/image/imbitmap.h"
#include "engine/image/quantizer.h"
#include "engine/io/fileparams.h"
#include "engine/io/png/pngcodec.h"
#include "engine/io/writersource.h"
#include "engine/stream/improgress.h"
#include "engine/stream/imstream.h"

namespace scalvo {

namespace {

const char kWriteError[] = "Error on creating PNG";

// As in the reader: the error handler jumps back into the guarded member of PngWriter, which
// turns the failure into EInvalidGraphic once it is out of libpng.
[[noreturn]] void OnError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

// OnWrite cannot throw or jump on a failed write, so it raises the Aborting flag held here; Encode
// checks that flag after each row and stops.
struct WriteTarget {
  TImStream* stream;
  bool* aborting;
};
void OnWrite(png_structp png, png_bytep data, std::size_t length) {
  auto* target = static_cast<WriteTarget*>(png_get_io_ptr(png));
  if (!target->stream->WriteAll(data, length)) *target->aborting = true;
}
void OnFlush(png_structp) {}

// Values not listed here, ioPNG_FILTER_NONE among them, write unfiltered rows.
int FilterFlags(TIOPNGFilter filter) {
  switch (filter) {
    case ioPNG_FILTER_SUB:
      return PNG_FILTER_SUB;
    case ioPNG_FILTER_PAETH:
      return PNG_FILTER_PAETH;
    case ioPNG_FILTER_UP:
      return PNG_FILTER_UP;
    case ioPNG_FILTER_AVG:
      return PNG_FILTER_AVG;
    case ioPNG_FILTER_ALL:
      return PNG_ALL_FILTERS;
    default:
      return PNG_FILTER_NONE;
  }
}

// PNG's four-byte numbers stop at 2^31 - 1: a huge resolution is stored as the largest one
// allowed rather than wrapping round, and a negative one as 0 (unknown).
png_uint_32 PixelsPerMetre(int dpi) {
  // For example, 300 dpi gives 300 × 100 / 2.54 = 11811.02, stored as 11811 pixels per metre.
  const double ppm = std::nearbyint(dpi * 100.0 / 2.54);
  return png_uint_32(std::clamp(ppm, 0.0, double(PNG_UINT_31_MAX)));
}

// How the picture is stored in the file.
enum class Layout { Bilevel, Grey, Palette, RGB, RGBA };

class PngWriter {
 public:
  // target_ holds a pointer to progress.Aborting, so a failed write shows up in the caller's
  // progress object.
  PngWriter(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress)
      : bitmap_(bitmap),
        params_(params),
        progress_(progress),
        target_{&stream, &progress.Aborting} {}
  // Also runs when Run throws, so libpng's structures are freed on every path.
  ~PngWriter() {
    if (png_) png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
  }
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  void Run() {
    // A one-sample picture is stored at 1, 8 or 16 bits: 2 or 4 bits become 8 here, and the caller
    // sees the changed value in params.
    if (params_.SamplesPerPixel == 1 && params_.BitsPerSample != 1 && params_.BitsPerSample != 8 &&
        params_.BitsPerSample != 16)
      params_.BitsPerSample = 8;
    // zlib knows levels 0 to 9 only; refuse others before a byte is written.
    if (params_.PNG_Compression < 0 || params_.PNG_Compression > 9)
      throw EInvalidGraphic(kWriteError);
    ChooseLayout();
    // A conversion that did not yield the expected format leaves source_ null; nothing has been
    // written yet at this point.
    if (!source_ || source_->IsEmpty()) throw EInvalidGraphic(kWriteError);
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (png_) info_ = png_create_info_struct(png_);
    if (!info_) throw EInvalidGraphic(kWriteError);
    PrepareText();
    // Four bytes a pixel covers the widest row BuildRow builds (RGBA); 16-bit grey needs only two.
    row_.resize(std::size_t(source_->Width()) * 4 + 8);
    if (!Encode()) throw EInvalidGraphic(kWriteError);
  }

 private:
  void ChooseLayout() {
    const TImBitmap* mask = bitmap_.AlphaChannelOpt();
    // An alpha channel that exists but is full is treated as no alpha, and no RGBA or transparent
    // palette is written.
    const bool alpha = mask && !mask->Full();
    if (params_.BitsPerSample == 1) {
      // A 1-bit picture is stored as 1-bit grey, whatever SamplesPerPixel says.
      TRGB two[2];
      if (bitmap_.PixelFormat() == im1g)
        source_ = &bitmap_;
      else {
        MakeBilevel(bitmap_, temp_, two);
        source_ = &temp_;
      }
      if (source_->PixelFormat() != im1g) source_ = nullptr;
      layout_ = Layout::Bilevel;
      depth_ = 1;
      return;
    }
    const TImPixelFormat format = bitmap_.PixelFormat();
    const bool direct = format == im8p || format == im8g || format == im16g || format == im24RGB;
    // Pictures with more than one sample, with alpha but not in 24-bit RGB, or in a format not
    // written directly, are converted to 24-bit RGB first. So a palette with alpha is always
    // quantized from RGB rows.
    if (params_.SamplesPerPixel != 1 || (alpha && format != im24RGB) || !direct) {
      source_ = &InFormat(bitmap_, im24RGB, temp_);
      if (source_->PixelFormat() != im24RGB) source_ = nullptr;
    } else {
      source_ = &bitmap_;
    }
    if (!source_) return;
    if (params_.SamplesPerPixel != 1) {
      layout_ = alpha ? Layout::RGBA : Layout::RGB;
      depth_ = 8;
      mask_ = alpha ? mask : nullptr;
      return;
    }
    palette_.assign(256, TRGB{0, 0, 0});
    if (alpha) {
      // Entry 0 is the transparent background; the picture's colours follow it.
      mask_ = mask;
      // The colour count stays at 255 or fewer so that index + 1 still fits a byte. At 8 bits:
      // colors_ = min(256, 255) = 255 and paletteCount_ = min(257, 256) = 256.
      colors_ = std::min(1 << params_.BitsPerSample, 255);
      quantizer_ = std::make_unique<TImQuantizer>(*source_, colors_, palette_.data() + 1);
      palette_[0] = ColorToRGB(params_.PNG_Background);
      paletteCount_ = std::min((1 << params_.BitsPerSample) + 1, 256);
      layout_ = Layout::Palette;
      depth_ = 8;
      indexOffset_ = 1;
      return;
    }
    colors_ = 256;
    quantizer_ = std::make_unique<TImQuantizer>(*source_, colors_, palette_.data());
    paletteCount_ = 256;
    // Without alpha the quantizer fills all 256 entries, and a grey picture is written as grey
    // levels instead of a palette.
    layout_ = IsGreyPicture(*source_) ? Layout::Grey : Layout::Palette;
    depth_ = params_.BitsPerSample;
  }

  // Keys and values are paired up to the shorter list. The png_text entries point into params'
  // strings, so those strings must stay unchanged until Encode has written the chunks.
  void PrepareText() {
    const std::size_t count = std::min(params_.PNG_TextKeys.size(), params_.PNG_TextValues.size());
    text_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      png_text& t = text_[i];
      std::memset(&t, 0, sizeof t);
      t.compression = PNG_TEXT_COMPRESSION_NONE;
      t.key = const_cast<char*>(params_.PNG_TextKeys[i].c_str());
      t.text = const_cast<char*>(params_.PNG_TextValues[i].c_str());
      t.text_length = params_.PNG_TextValues[i].size();
    }
  }

  int ColorType() const {
    switch (layout_) {
      case Layout::Bilevel:
      case Layout::Grey:
        return PNG_COLOR_TYPE_GRAY;
      case Layout::Palette:
        return PNG_COLOR_TYPE_PALETTE;
      case Layout::RGB:
        return PNG_COLOR_TYPE_RGB;
      default:
        return PNG_COLOR_TYPE_RGB_ALPHA;
    }
  }

  png_color_16 Background() const {
    png_color_16 bg{};
    const TColor c = params_.PNG_Background;
    switch (layout_) {
      case Layout::Palette: {
        // bg stays zero-initialised, so index 0, the transparent background entry, is the bKGD
        // colour.
        if (indexOffset_) break;  // entry 0 holds the background
        const int index = quantizer_->GetRGBIndex(ColorToRGB(c));
        // An index the quantizer cannot give inside the palette is replaced by the nearest palette
        // entry.
        bg.index =
            png_byte(index >= 0 && index < paletteCount_
                         ? index
                         : NearestPaletteIndex(palette_.data(), paletteCount_, ColorToRGB(c)));
        break;
      }
      case Layout::Bilevel:
      case Layout::Grey: {
        const int level = GreyLevel(ColorRed(c), ColorGreen(c), ColorBlue(c));
        // The 8-bit level is scaled to the depth. At 1 bit, 200 >> 7 = 1; at 16 bits, 255 × 257 =
        // 65535.
        bg.gray = png_uint_16(depth_ == 1 ? level >> 7 : depth_ == 16 ? level * 257 : level);
        break;
      }
      default:
        bg.red = ColorRed(c);
        bg.green = ColorGreen(c);
        bg.blue = ColorBlue(c);
    }
    return bg;
  }

  int PaletteIndex(TRGB color) const {
    const int index = quantizer_->GetRGBIndex(color);
    // A negative result (no index) becomes 0. With the transparent entry in front, the largest
    // index written is 254 + 1 = 255.
    return std::clamp(index, 0, colors_ - 1);
  }

  // The grey level of pixel x of a grey source row at 8 bits (16-bit sources: the high byte).
  int GreyAt(const std::uint8_t* row, int x) const {
    switch (source_->PixelFormat()) {
      case im8g:
        return row[x];
      case im16g:
        // The high byte of a 16-bit grey sample is the second byte of the pixel in the bitmap.
        return row[2 * x + 1];
      case im8p:
        return source_->Palette(row[x]).r;
      default:
        // For 24-bit RGB sources the quantizer's index stands in for the level.
        return PaletteIndex(reinterpret_cast<const TRGB*>(row)[x]);
    }
  }

  // The bytes handed to libpng for row y.
  png_const_bytep BuildRow(int y) {
    const std::uint8_t* in = source_->ScanLine(y);
    const int width = source_->Width();
    std::uint8_t* out = row_.data();
    switch (layout_) {
      case Layout::Bilevel:
      case Layout::RGB:
        // RGB rows go out as stored; png_set_bgr in Encode makes libpng swap the first and third
        // bytes of each pixel.
        return in;
      case Layout::RGBA: {
        const std::uint8_t* a = mask_->ScanLine(y);
        for (int x = 0; x < width; ++x) {
          std::memcpy(out + 4 * x, in + 3 * x, 3);
          out[4 * x + 3] = a[x];
        }
        return out;
      }
      case Layout::Palette:
        if (source_->PixelFormat() == im8p) return in;
        if (mask_) {
          const std::uint8_t* a = mask_->ScanLine(y);
          const auto* rgb = reinterpret_cast<const TRGB*>(in);
          for (int x = 0; x < width; ++x)
            out[x] = a[x] == 255 ? std::uint8_t(PaletteIndex(rgb[x]) + 1) : 0;
        } else {
          const auto* rgb = reinterpret_cast<const TRGB*>(in);
          for (int x = 0; x < width; ++x) out[x] = std::uint8_t(PaletteIndex(rgb[x]));
        }
        return out;
      case Layout::Grey:
        if (depth_ == 16 && source_->PixelFormat() == im16g) {
          for (int x = 0; x < width; ++x) {
            // PNG stores 16-bit samples high byte first, while the bitmap keeps the low byte
            // first, so each pair is swapped.
            out[2 * x] = in[2 * x + 1];
            out[2 * x + 1] = in[2 * x];
          }
        } else if (depth_ == 16) {
          for (int x = 0; x < width; ++x) {
            // An 8-bit level becomes the high byte with a zero low byte, so 255 is written as
            // 65280.
            out[2 * x] = std::uint8_t(GreyAt(in, x));
            out[2 * x + 1] = 0;
          }
        } else {
          for (int x = 0; x < width; ++x) out[x] = std::uint8_t(GreyAt(in, x));
        }
        return out;
    }
    return in;
  }

  bool Encode() {
    // The locals created after this point have no destructors, so the jump from OnError skips no
    // clean-up.
    if (setjmp(png_jmpbuf(png_))) return false;
    png_set_write_fn(png_, &target_, OnWrite, OnFlush);
    const int width = source_->Width(), height = source_->Height();
    png_set_IHDR(png_, info_, png_uint_32(width), png_uint_32(height), depth_, ColorType(),
                 params_.PNG_Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (layout_ == Layout::Palette) {
      png_color colors[256];
      for (int i = 0; i < paletteCount_; ++i)
        colors[i] = {palette_[i].r, palette_[i].g, palette_[i].b};
      png_set_PLTE(png_, info_, colors, paletteCount_);
      // A one-entry tRNS makes index 0 fully transparent; PNG treats the entries it does not list
      // as opaque.
      if (indexOffset_) {
        png_byte transparent = 0;
        png_set_tRNS(png_, info_, &transparent, 1, nullptr);
      }
    }
    png_set_pHYs(png_, info_, PixelsPerMetre(params_.DpiX), PixelsPerMetre(params_.DpiY),
                 PNG_RESOLUTION_METER);
    png_set_filter(png_, PNG_FILTER_TYPE_BASE, FilterFlags(params_.PNG_Filter));
    png_color_16 bg = Background();
    png_set_bKGD(png_, info_, &bg);
    // The level was checked to lie between 0 and 9 in Run.
    png_set_compression_level(png_, params_.PNG_Compression);
    png_set_bgr(png_);
    if (!text_.empty()) png_set_text(png_, info_, text_.data(), int(text_.size()));
    // PLTE, tRNS, pHYs, bKGD and the texts must all be set before this call, which writes them
    // ahead of the image data.
    png_write_info(png_, info_);
    // For Adam7 this returns 7, and every pass is given all full rows; libpng takes each pass's
    // pixels from them.
    const int passes = png_set_interlace_handling(png_);
    const std::int64_t total = std::int64_t(height) * passes;
    std::int64_t done = 0;
    for (int pass = 0; pass < passes; ++pass) {
      for (int y = 0; y < height; ++y) {
        png_write_row(png_, BuildRow(y));
        progress_.Report(++done, total);
        // An abort returns without png_write_end, so the file is left unfinished but Run throws
        // nothing.
        if (progress_.Aborting) return true;
      }
    }
    png_write_end(png_, nullptr);
    return true;
  }

  TImBitmap& bitmap_;
  TFileParams& params_;
  TImProgress& progress_;
  WriteTarget target_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  Layout layout_ = Layout::RGB;
  int depth_ = 8;
  // Points at bitmap_ or at temp_; null only when a conversion failed, which Run refuses.
  const TImBitmap* source_ = nullptr;
  const TImBitmap* mask_ = nullptr;
  TImBitmap temp_;
  // Built only for the Palette and Grey layouts, the only ones whose code calls it.
  std::unique_ptr<TImQuantizer> quantizer_;
  std::vector<TRGB> palette_;
  int colors_ = 0;        // colours the quantizer was asked for
  int paletteCount_ = 0;  // PLTE entries
  int indexOffset_ = 0;   // 1 when entry 0 is the transparent background
  std::vector<png_text> text_;
  std::vector<std::uint8_t> row_;
};

}  // namespace

void WritePNG(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress) {
  // The temporary writer's destructor runs even when Run throws.
  PngWriter(stream, bitmap, params, progress).Run();
}

}  // namespace scalvo
