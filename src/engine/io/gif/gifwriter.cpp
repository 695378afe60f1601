#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/image/imbitmap.h"
#include "engine/image/quantizer.h"
#include "engine/io/fileparams.h"
#include "engine/io/gif/gifcodec.h"
#include "engine/io/gif/giflzw.h"
#include "engine/io/writersource.h"
#include "engine/stream/byteorder.h"
#include "engine/stream/improgress.h"
#include "engine/stream/imstream.h"

namespace scalvo {

namespace {

class GifWriter {
 public:
  GifWriter(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress)
      : stream_(stream), bitmap_(bitmap), params_(params), progress_(progress) {}

  void Run() {
    progress_.Report(0, 100);
    if (!BuildIndexes()) return Fail();
    progress_.Report(30, 100);
    if (progress_.Aborting) return;
    const std::vector<std::uint8_t> head = Head();
    if (!stream_.WriteAll(head.data(), head.size()) ||
        !EncodeGifLzw(stream_, indexes_.data(), width_, height_, bits_, params_.GIF_Interlaced))
      return Fail();
    progress_.Report(70, 100);
    if (progress_.Aborting) return;
    const std::vector<std::uint8_t> tail = Tail();
    if (!stream_.WriteAll(tail.data(), tail.size())) return Fail();
    progress_.Report(100, 100);
  }

 private:
  void Fail() { progress_.Aborting = true; }

  bool BuildIndexes() {
    const int requested = params_.BitsPerSample;
    bits_ = requested >= 1 && requested <= 8 ? requested : 8;
    width_ = bitmap_.Width();
    height_ = bitmap_.Height();
    if (bitmap_.IsEmpty()) return false;
    indexes_.assign(std::size_t(width_) * height_, 0);
    if (bits_ == 1) return BuildBilevel();

    // The last index of the table stands for every pixel that is not fully opaque.
    const TImBitmap* mask = bitmap_.AlphaChannelOpt();
    const int colors = (1 << bits_) - (mask ? 1 : 0);
    if (mask) params_.GIF_FlagTranspColor = true;
    const TImPixelFormat format = bitmap_.PixelFormat();
    // Palette pictures keep their indexes only when all of them fit below the reserved one.
    const bool direct = format == im24RGB || (format == im8p && bits_ == 8 && !mask);
    source_ = direct ? &bitmap_ : &InFormat(bitmap_, im24RGB, temp_);
    if (!direct && source_->PixelFormat() != im24RGB) return false;
    palette_.assign(std::size_t(1) << bits_, TRGB{0, 0, 0});
    quantizer_ = std::make_unique<TImQuantizer>(*source_, colors, palette_.data());
    colors_ = colors;
    for (int y = 0; y < height_; ++y) {
      const std::uint8_t* in = source_->ScanLine(y);
      const std::uint8_t* a = mask ? mask->ScanLine(y) : nullptr;
      std::uint8_t* out = &indexes_[std::size_t(y) * width_];
      for (int x = 0; x < width_; ++x) {
        if (a && a[x] != 255)
          out[x] = std::uint8_t((1 << bits_) - 1);
        else if (source_->PixelFormat() == im8p)
          out[x] = in[x];
        else
          out[x] = std::uint8_t(Index(reinterpret_cast<const TRGB*>(in)[x]));
      }
    }
    transparentIndex_ = mask ? (1 << bits_) - 1 : LookUp(params_.GIF_TranspColor);
    return true;
  }

  // One bit per pixel: black and white, whatever the picture's two colours were. An alpha
  // channel cannot be kept here: its reserved index would be white.
  bool BuildBilevel() {
    TRGB two[2];
    source_ = &bitmap_;
    if (bitmap_.PixelFormat() != im1g) {
      MakeBilevel(bitmap_, temp_, two);
      source_ = &temp_;
    }
    if (source_->PixelFormat() != im1g) return false;
    palette_ = {{0, 0, 0}, {255, 255, 255}};
    colors_ = 2;
    for (int y = 0; y < height_; ++y) {
      const std::uint8_t* in = source_->ScanLine(y);
      std::uint8_t* out = &indexes_[std::size_t(y) * width_];
      for (int x = 0; x < width_; ++x) out[x] = (in[x >> 3] >> (7 - (x & 7))) & 1;
    }
    transparentIndex_ = LookUp(params_.GIF_TranspColor);
    return true;
  }

  int Index(TRGB color) const { return std::clamp(quantizer_->GetRGBIndex(color), 0, colors_ - 1); }

  // The table index for a colour given in the record; an exact-colour palette that lacks it
  // answers -1, which the one-byte field stores as 255.
  int LookUp(TColor color) const {
    if (source_->PixelFormat() == im24RGB) return quantizer_->GetRGBIndex(ColorToRGB(color));
    return NearestPaletteIndex(palette_.data(), colors_, ColorToRGB(color));
  }

  // The screen's background must name an entry of the table: decoders refuse a file whose
  // index lies outside it, which an exact-colour palette lacking the colour would give.
  int BackgroundIndex() const {
    const int index = LookUp(params_.GIF_Background);
    if (index >= 0 && index < (1 << bits_)) return index;
    return NearestPaletteIndex(palette_.data(), colors_, ColorToRGB(params_.GIF_Background));
  }

  std::vector<std::uint8_t> Head() const {
    std::vector<std::uint8_t> h;
    std::string version = params_.GIF_Version.substr(0, 6);
    version.resize(6, '\0');
    h.insert(h.end(), version.begin(), version.end());
    auto put16 = [&h](int v) { h.insert(h.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
    put16(width_);
    put16(height_);
    h.push_back(std::uint8_t(0x80 | (bits_ - 1) << 4 | (bits_ - 1)));
    h.push_back(std::uint8_t(BackgroundIndex()));
    h.push_back(0);
    for (std::size_t i = 0; i < (std::size_t(1) << bits_); ++i) {
      const TRGB c = i < palette_.size() ? palette_[i] : TRGB{0, 0, 0};
      h.insert(h.end(), {c.r, c.g, c.b});
    }
    h.insert(h.end(), {0x21, 0xF9, 4});
    h.push_back(std::uint8_t(params_.GIF_Action << 2 | (params_.GIF_FlagTranspColor ? 1 : 0)));
    put16(params_.GIF_DelayTime);
    h.push_back(std::uint8_t(transparentIndex_));
    h.push_back(0);
    h.push_back(0x2C);
    put16(params_.GIF_XPos);
    put16(params_.GIF_YPos);
    put16(width_);
    put16(height_);
    h.push_back(params_.GIF_Interlaced ? 0x40 : 0);
    return h;
  }

  // The comment extension (written even without comments) and the trailer. Empty comments are
  // left out, since their length byte would end the extension; long ones take several blocks.
  std::vector<std::uint8_t> Tail() const {
    std::vector<std::uint8_t> t = {0x21, 0xFE};
    for (const std::string& comment : params_.GIF_Comments)
      for (std::size_t at = 0; at < comment.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, comment.size() - at);
        t.push_back(std::uint8_t(n));
        t.insert(t.end(), comment.begin() + std::ptrdiff_t(at),
                 comment.begin() + std::ptrdiff_t(at + n));
      }
    t.insert(t.end(), {0, 0x3B});
    return t;
  }

  TImStream& stream_;
  TImBitmap& bitmap_;
  TFileParams& params_;
  TImProgress& progress_;
  int bits_ = 8, width_ = 0, height_ = 0, colors_ = 0, transparentIndex_ = 0;
  const TImBitmap* source_ = nullptr;
  TImBitmap temp_;
  std::vector<TRGB> palette_;
  std::unique_ptr<TImQuantizer> quantizer_;
  std::vector<std::uint8_t> indexes_;
};

}  // namespace

void WriteGIF(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress) {
  GifWriter(stream, bitmap, params, progress).Run();
}

}  // namespace scalvo
