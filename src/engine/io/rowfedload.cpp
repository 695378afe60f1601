#include "engine/io/rowfedload.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/image/imbitmap.h"
#include "engine/io/formattable.h"
#include "engine/io/imageio.h"
#include "engine/io/jpeg/jpegcodec.h"
#include "engine/io/png/pngcodec.h"
#include "engine/proc/resample/resampling.h"
#include "engine/proc/rowaccess.h"
#include "engine/stream/improgress.h"
#include "engine/stream/imstream.h"

namespace scalvo {

namespace {

// What a load through rows makes of them.
class TRowTarget {
 public:
  virtual ~TRowTarget() = default;
  // The decoded size is known. False stops the read: a failure, or with `declined` set a
  // file this way does not suit, which the usual load then takes.
  virtual bool Begin(int width, int height, bool alpha) = 0;
  virtual void Row(const std::uint8_t* row, const std::uint8_t* alpha) = 0;
  // Where the next 24-bit row may be decoded, sparing a copy; null for anywhere.
  virtual std::uint8_t* Buffer() { return nullptr; }
  // After a read that went well: the loaded picture into picture.
  virtual bool Finish(TImBitmap& picture, TImProgress& progress) = 0;
  bool declined = false;
};

// The skeleton of a load (the record, the flags, the progress) around a read into target.
bool LoadThroughRows(TImageIO& io, const std::string& fileName, int fileType, TRowTarget& target) {
  TImBitmap* picture = io.AttachedBitmap();
  const TCodec* codec = FindCodec(fileType);
  if (!picture || !codec || (fileType != ioJPEG && fileType != ioPNG)) return false;
  io.Aborting = true;
  io.Params.ResetInfo();
  TFileStream stream(fileName, TFileStream::Mode::Read, codec->readBufferSize);
  io.Aborting = false;
  TImProgress progress(io.Aborting, [&io](int percent) {
    if (io.OnProgress) io.OnProgress(io, percent);
  });
  const TDecodeRowSink sink{
      [&](int width, int height, bool alpha) { return target.Begin(width, height, alpha); },
      [&](const std::uint8_t* row, const std::uint8_t* alpha) { target.Row(row, alpha); },
      [&] { return target.Buffer(); }};
  bool rowsTaken = true;
  if (fileType == ioJPEG)
    ReadJpegRows(stream, io.Params, progress, sink);
  else
    rowsTaken = ReadPngRows(stream, io.Params, progress, sink);
  if (target.declined || !rowsTaken) return false;
  if (!io.Aborting && !target.Finish(*picture, progress)) io.Aborting = true;
  if (io.Params.DpiX < 2) io.Params.DpiX = kDefaultDpi;
  if (io.Params.DpiY < 2) io.Params.DpiY = kDefaultDpi;
  io.Params.FileName = fileName;
  io.Params.FileType = fileType;
  if (io.OnProgress) io.OnProgress(io, 100);
  if (io.OnFinishWork) io.OnFinishWork(io);
  return true;
}

class TResampleTarget : public TRowTarget {
 public:
  TResampleTarget(TImSize decoded, TImSize target, TResampleFilter filter)
      : decoded_(decoded), target_(target), filter_(filter) {}

  bool Begin(int width, int height, bool alpha) override {
    if (TImSize{width, height} != decoded_) {
      declined = true;
      return false;
    }
    colour_ =
        std::make_unique<TRowFedResample>(width, height, target_.width, target_.height, filter_);
    // The alpha channel goes through the filter on its own, as a resample does it.
    if (alpha)
      alpha_ = std::make_unique<TRowFedResample>(width, height, target_.width, target_.height,
                                                 filter_, 1);
    return colour_->Ok() && (!alpha_ || alpha_->Ok());
  }

  std::uint8_t* Buffer() override { return alpha_ ? nullptr : colour_->NextRow(); }

  void Row(const std::uint8_t* row, const std::uint8_t* alpha) override {
    colour_->AddRow(row);
    if (alpha_ && alpha) alpha_->AddRow(alpha);
  }

  bool Finish(TImBitmap& picture, TImProgress& progress) override {
    if (!picture.Allocate(target_.width, target_.height, im24RGB) ||
        !colour_->Finish(picture, progress))
      return false;
    if (!alpha_) return true;
    TImBitmap& alpha = picture.AlphaChannel();
    bool unused = false;
    TImProgress silent(unused);
    if (alpha.IsEmpty() || !alpha_->Finish(alpha, silent)) return false;
    alpha.SetFull(false);  // as the reader leaves a loaded alpha channel
    return true;
  }

 private:
  TImSize decoded_, target_;
  TResampleFilter filter_;
  std::unique_ptr<TRowFedResample> colour_, alpha_;
};

// Turns rows into a picture allocated at the turned size. A quarter turn collects a strip
// of rows, then writes each destination row's piece of it, so that both buffers are
// walked in cache-sized pieces.
class TTurnTarget : public TRowTarget {
 public:
  TTurnTarget(TImBitmap& picture, int quarters) : picture_(picture), quarters_(quarters) {}

  bool Begin(int width, int height, bool alpha) override {
    if (alpha) {
      declined = true;
      return false;
    }
    width_ = width;
    height_ = height;
    const bool swap = quarters_ != 2;
    if (!picture_.Allocate(swap ? height : width, swap ? width : height, im24RGB)) return false;
    if (swap) strip_.resize(std::size_t(kStripRows) * width * 3);
    return true;
  }

  void Row(const std::uint8_t* row, const std::uint8_t* /*alpha*/) override {
    if (y_ >= height_) return;
    if (quarters_ == 2) {
      // Source row y is destination row h - 1 - y, read backwards.
      TRowRef out(picture_, height_ - 1 - y_);
      for (int x = 0; x < width_; ++x) std::memcpy(out + 3 * (width_ - 1 - x), row + 3 * x, 3);
      ++y_;
      return;
    }
    std::uint8_t* slot = strip_.data() + std::size_t(held_) * width_ * 3;
    if (row != slot) std::memcpy(slot, row, std::size_t(width_) * 3);
    ++held_;
    ++y_;
    if (held_ == kStripRows || y_ == height_) Flush();
  }

  std::uint8_t* Buffer() override {
    if (quarters_ == 2 || y_ >= height_) return nullptr;
    return strip_.data() + std::size_t(held_) * width_ * 3;
  }

  bool Finish(TImBitmap&, TImProgress&) override { return y_ == height_; }

 private:
  static constexpr int kStripRows = 16;

  // Destination row d is source column w - 1 - d (counter-clockwise) or d (clockwise);
  // source row sy lands in destination column sy or h - 1 - sy.
  void Flush() {
    const int first = y_ - held_;
    for (int d = 0; d < width_; ++d) {
      const int sx = quarters_ == 1 ? width_ - 1 - d : d;
      TRowRef out(picture_, d);
      for (int r = 0; r < held_; ++r) {
        const int sy = first + r;
        const int x = quarters_ == 1 ? sy : height_ - 1 - sy;
        std::memcpy(out + 3 * x, strip_.data() + (std::size_t(r) * width_ + sx) * 3, 3);
      }
    }
    held_ = 0;
  }

  TImBitmap& picture_;
  int quarters_;
  int width_ = 0, height_ = 0;
  int y_ = 0;     // rows received
  int held_ = 0;  // rows in the strip
  std::vector<std::uint8_t> strip_;
};

}  // namespace

bool LoadResampled(TImageIO& io, const std::string& fileName, int fileType, TImSize decoded,
                   TImSize target, TResampleFilter filter) {
  if (decoded == target) return false;
  TResampleTarget resample(decoded, target, filter);
  return LoadThroughRows(io, fileName, fileType, resample);
}

bool LoadTurned(TImageIO& io, const std::string& fileName, int fileType, int quarters) {
  TImBitmap* picture = io.AttachedBitmap();
  if (!picture || (quarters != 1 && quarters != -1 && quarters != 2)) return false;
  TTurnTarget turn(*picture, quarters);
  return LoadThroughRows(io, fileName, fileType, turn);
}

}  // namespace scalvo
