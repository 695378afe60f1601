/*
 * Reads one frame of a GIF into a bitmap and the GIF fields of TFileParams. Run reads the logical
 * screen and global table first. WalkBlocks then scans the blocks to the trailer, counting frames,
 * gathering comments and handing each graphic control extension to the image that follows it. Only
 * the wanted frame (GIF_ImageIndex) has its LZW data decoded, and the other frames are skipped.
 * TakeFrameFields copies that frame's geometry, control values and colour table into params.
 * Unless headerOnly is set, MakePicture turns the indexes into a bitmap, and frame 0 of a file
 * with several frames may then be drawn onto a background canvas.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/image/imbitmap.h"
#include "engine/io/fileparams.h"
#include "engine/io/gif/gifcodec.h"
#include "engine/io/gif/giflzw.h"
#include "engine/io/readlimits.h"
#include "engine/stream/byteorder.h"
#include "engine/stream/improgress.h"
#include "engine/stream/imstream.h"

namespace scalvo {

namespace {

// LZW cannot expand one byte of data into more than a few thousand pixels; a frame that
// would need more than this is refused before it is allocated.
constexpr std::int64_t kMaxPixelsPerDataByte = 4096;
// A canvas is drawn only while it stays within this many times the area of the screen and
// the frame together: a frame far outside a small screen would otherwise make a few bytes
// of file into gigapixels of background.
constexpr std::int64_t kMaxCanvasToContent = 16;

struct ColorTable {
  std::vector<TRGB> colors;
  int bits = 0;  // size bits + 1 as stored, 0 when the table is absent
};

// What the graphic control extension before a frame says.
struct Control {
  // flags is the extension's packed byte: bit 0 marks transparency and bits 2 to 4 hold the
  // disposal action, as TakeFrameFields reads them. All fields stay zero when no extension comes
  // before the image.
  int flags = 0, delay = 0, transparentIndex = 0;
};

struct Frame {
  int x = 0, y = 0, width = 0, height = 0;
  bool interlaced = false;
  ColorTable local;
  Control control;
  std::vector<std::uint8_t> indexes;  // width x height, display order
};

class GifReader {
 public:
  GifReader(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress)
      : stream_(stream), bitmap_(bitmap), params_(params), progress_(progress) {}

  // The frame count and fields are set only after the whole walk. Damage after the wanted frame
  // stops the walk but still lets the frame through.
  void Run(bool headerOnly) {
    headerOnly_ = headerOnly;
    // A negative index is read as frame 0.
    wanted_ = std::max(params_.GIF_ImageIndex, 0);
    if (!ReadScreen() || !WalkBlocks() || !found_) return Fail();
    params_.SetImageCount(frames_);
    TakeFrameFields();
    if (headerOnly) return;
    if (!MakePicture()) return Fail();
  }

 private:
  void Fail() { progress_.Aborting = true; }

  bool ReadTable(int sizeBits, ColorTable& table) {
    // sizeBits is 1 to 8 (the 3-bit field plus one), so at most 256 colours fit raw.
    const int count = 1 << sizeBits;
    std::uint8_t raw[256 * 3];
    if (!stream_.ReadExact(raw, std::size_t(count) * 3)) return false;
    table.colors.resize(std::size_t(count));
    // The three file bytes are passed to TRGB in reverse of their stored order.
    for (int i = 0; i < count; ++i) table.colors[i] = {raw[3 * i + 2], raw[3 * i + 1], raw[3 * i]};
    table.bits = sizeBits;
    return true;
  }

  bool ReadScreen() {
    std::uint8_t h[13];
    // Only the three signature bytes are checked; the version bytes 3 to 5 are not.
    if (!stream_.ReadExact(h, sizeof h) || std::memcmp(h, "GIF", 3) != 0) return false;
    params_.GIF_WinWidth = GetLE16(h + 6);
    params_.GIF_WinHeight = GetLE16(h + 8);
    params_.GIF_Ratio = h[12];
    params_.SamplesPerPixel = 1;
    // Bit 7 of the packed byte marks a global table; its low 3 bits are the size minus one, so 7
    // means 256 colours.
    if (h[10] & 0x80) {
      if (!ReadTable((h[10] & 7) + 1, global_)) return false;
      // A background index outside the table leaves GIF_Background as it was.
      if (h[11] < global_.colors.size()) params_.GIF_Background = RGBToColor(global_.colors[h[11]]);
    }
    return true;
  }

  // Walks every block to count the frames and collect the comments. Damage after the
  // wanted frame leaves that frame good.
  bool WalkBlocks() {
    Control pending;
    for (;;) {
      std::uint8_t introducer;
      // End of data or the trailer ends the walk. The result is whether the wanted frame was met,
      // so a file without a trailer still reads.
      if (!stream_.ReadExact(&introducer, 1) || introducer == 0x3B) return found_;
      bool ok = false;
      if (introducer == 0x21) {
        ok = ReadExtension(pending);
      } else if (introducer == 0x2C) {
        ok = ReadImage(pending);
        // A control extension applies only to the next image.
        pending = Control();
        if (ok) ++frames_;
      }
      // An unknown introducer also ends the walk here.
      if (!ok) return found_;
    }
  }

  bool ReadExtension(Control& pending) {
    std::uint8_t label;
    if (!stream_.ReadExact(&label, 1)) return false;
    std::vector<std::uint8_t> data;
    // Each sub-block becomes its own string, so a comment stored in 255-byte pieces reads back as
    // several comments.
    if (label == 0xFE) {
      // Each sub-block of a comment is one text.
      for (;;) {
        std::uint8_t length;
        if (!stream_.ReadExact(&length, 1)) return false;
        if (length == 0) return true;
        std::string text(length, '\0');
        if (!stream_.ReadExact(text.data(), length)) return false;
        params_.GIF_Comments.push_back(std::move(text));
      }
    }
    // Other extensions are skipped; only the control extension's data is kept.
    if (!ReadGifSubBlocks(stream_, label == 0xF9 ? &data : nullptr)) return false;
    // A control extension shorter than 4 bytes leaves pending unchanged.
    if (label == 0xF9 && data.size() >= 4) {
      pending.flags = data[0];
      pending.delay = GetLE16(&data[1]);
      pending.transparentIndex = data[3];
    }
    return true;
  }

  bool ReadImage(const Control& control) {
    std::uint8_t d[9];
    if (!stream_.ReadExact(d, sizeof d)) return false;
    Frame frame;
    frame.x = GetLE16(d);
    frame.y = GetLE16(d + 2);
    frame.width = GetLE16(d + 4);
    frame.height = GetLE16(d + 6);
    // Bit 6 of the packed byte marks interlacing; bit 7 marks a local table.
    frame.interlaced = d[8] & 0x40;
    frame.control = control;
    if ((d[8] & 0x80) && !ReadTable((d[8] & 7) + 1, frame.local)) return false;
    std::uint8_t minCodeSize;
    if (!stream_.ReadExact(&minCodeSize, 1)) return false;
    // Other frames, and every frame in a header-only read, have their data skipped. A header-only
    // read still keeps the wanted frame's geometry and tables.
    if (frames_ != wanted_ || headerOnly_) {
      if (!ReadGifSubBlocks(stream_, nullptr)) return false;
      if (frames_ == wanted_) {
        frame_ = std::move(frame);
        found_ = true;
      }
      return true;
    }
    std::vector<std::uint8_t> data;
    // A refusal here ends the walk, and found_ stays false for the wanted frame.
    if (!ReadGifSubBlocks(stream_, &data) || data.empty()) return false;
    if (frame.width == 0 || frame.height == 0) return false;
    const std::int64_t pixels = std::int64_t(frame.width) * frame.height;
    if (!PictureSizeAllowed(frame.width, frame.height)) return false;
    // The +16 gives very short data some slack: 1 byte of data allows up to 17 x 4096 = 69632
    // pixels.
    if (pixels > std::int64_t(data.size() + 16) * kMaxPixelsPerDataByte) return false;
    const ColorTable& table = frame.local.bits ? frame.local : global_;
    const bool bilevel = IsBlackAndWhite(table);
    // A huge colour frame at the very end of a file is more likely damage than a picture.
    if (!bilevel && (frame.width > 65000 || frame.height > 65000) && stream_.Remaining() < 2000)
      return false;
    // The indexes start at zero, so pixels that short data never reached read as index 0.
    frame.indexes.assign(std::size_t(pixels), 0);
    // Only Damaged is refused; ShortData keeps a truncated frame.
    if (DecodeGifLzw(data.data(), data.size(), minCodeSize, frame.width, frame.height,
                     frame.interlaced, frame.indexes.data()) == TGifLzwResult::Damaged)
      return false;
    // Every index must name a colour of the table (no table: a grey level).
    const std::size_t colors = table.bits ? table.colors.size() : 256;
    for (std::uint8_t index : frame.indexes)
      if (index >= colors) return false;
    frame_ = std::move(frame);
    found_ = true;
    return true;
  }

  static bool IsBlackAndWhite(const ColorTable& table) {
    const TRGB black{0, 0, 0}, white{255, 255, 255};
    return table.colors.size() == 2 && ((table.colors[0] == black && table.colors[1] == white) ||
                                        (table.colors[0] == white && table.colors[1] == black));
  }

  // A local table takes precedence over the global one; both may be absent.
  const ColorTable& ActiveTable() const { return frame_.local.bits ? frame_.local : global_; }

  TRGB ColorOf(int index) const {
    const ColorTable& table = ActiveTable();
    // With no table at all, an index is read as a grey level.
    if (!table.bits) return {std::uint8_t(index), std::uint8_t(index), std::uint8_t(index)};
    // An index beyond the table gives black.
    return index < int(table.colors.size()) ? table.colors[index] : TRGB{0, 0, 0};
  }

  void TakeFrameFields() {
    params_.GIF_XPos = frame_.x;
    params_.GIF_YPos = frame_.y;
    params_.Width = params_.OriginalWidth = frame_.width;
    params_.Height = params_.OriginalHeight = frame_.height;
    params_.GIF_DelayTime = frame_.control.delay;
    params_.GIF_FlagTranspColor = frame_.control.flags & 1;
    params_.GIF_Interlaced = frame_.interlaced;
    params_.GIF_Action = TImGIFAction((frame_.control.flags >> 2) & 7);
    // The transparent colour is recorded even when the transparency flag is clear.
    params_.GIF_TranspColor = RGBToColor(ColorOf(frame_.control.transparentIndex));
    // BitsPerSample is the table's size bits, or 8 when no table exists.
    params_.BitsPerSample = ActiveTable().bits ? ActiveTable().bits : 8;
    const ColorTable& table = ActiveTable();
    params_.ColorMap = table.colors;
    params_.ColorMapCount = int(table.colors.size());
  }

  bool MakePicture() {
    const int width = frame_.width, height = frame_.height;
    const bool transparent = frame_.control.flags & 1;
    const int transparentIndex = frame_.control.transparentIndex;
    // A black-and-white table gives a 1-bit picture, and a request for the native format gives an
    // 8-bit palette picture. Every other case gives 24-bit RGB.
    TImPixelFormat format = im24RGB;
    if (IsBlackAndWhite(ActiveTable()))
      format = im1g;
    else if (params_.IsNativePixelFormat)
      format = im8p;
    if (!bitmap_.Allocate(width, height, format)) return false;
    // Every one of the 256 possible byte values gets a colour, so any index can be looked up.
    std::vector<TRGB> colors(256);
    for (int i = 0; i < 256; ++i) colors[i] = ColorOf(i);
    if (format == im8p) {
      for (int i = 0; i < 256; ++i) bitmap_.SetPalette(i, colors[i]);
      bitmap_.SetPaletteUsed(ActiveTable().bits ? int(ActiveTable().colors.size()) : 256);
    }
    const TRGB white{255, 255, 255};
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* in = frame_.indexes.data() + std::size_t(y) * width;
      std::uint8_t* out = bitmap_.ScanLine(y);
      if (format == im1g) {
        std::memset(out, 0, std::size_t(bitmap_.Rowlen()));
        for (int x = 0; x < width; ++x)
          if (colors[in[x]] == white) out[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
      } else if (format == im8p) {
        std::memcpy(out, in, std::size_t(width));
      } else {
        auto* rgb = reinterpret_cast<TRGB*>(out);
        for (int x = 0; x < width; ++x) rgb[x] = colors[in[x]];
      }
      if (transparent) {
        std::uint8_t* a = bitmap_.AlphaChannel().ScanLine(y);
        // Alpha is 0 only where the index equals the transparent one, and 255 elsewhere.
        for (int x = 0; x < width; ++x) a[x] = in[x] == transparentIndex ? 0 : 255;
      }
      progress_.Report(y + 1, height);
    }
    if (transparent) bitmap_.AlphaChannel().SetFull(false);
    // Only frame 0 of an animation is drawn onto a canvas, and only when the canvas passes
    // CanvasFits.
    if (frames_ > 1 && wanted_ == 0 && CanvasFits()) return DrawOnCanvas();
    return true;
  }

  // Otherwise the frame is read alone, its place on the screen kept in the position fields.
  bool CanvasFits() const {
    // The canvas spans from (0, 0) to the frame's far edges. Example: a 100 x 100 screen and a 10
    // x 10 frame at (5000, 5000) give 5010 x 5010, about 25.1 million pixels. The limit is 16 x
    // (10000 + 100) = 161600, so the canvas is refused.
    const std::int64_t canvas = std::int64_t(frame_.x + frame_.width) * (frame_.y + frame_.height);
    const std::int64_t content = std::int64_t(params_.GIF_WinWidth) * params_.GIF_WinHeight +
                                 std::int64_t(frame_.width) * frame_.height;
    return canvas <= MaxPicturePixels() && canvas <= kMaxCanvasToContent * content;
  }

  // Frame 0 of an animation becomes a 24-bit picture reaching from the screen's corner to the
  // frame's far edges, background where the frame is transparent or absent.
  bool DrawOnCanvas() {
    TImBitmap frame;
    // After SwitchTo the decoded frame is read through frame, while bitmap_ is allocated again as
    // the canvas.
    bitmap_.SwitchTo(frame);
    TImBitmap rgbTemp;
    if (frame.PixelFormat() != im24RGB) {
      rgbTemp.Allocate(frame.Width(), frame.Height(), im24RGB);
      frame.CopyRectTo(rgbTemp, 0, 0, 0, 0, frame.Width(), frame.Height());
      // After the copy, palette frames are coloured row by row from their palette.
      if (frame.PixelFormat() == im8p)
        for (int y = 0; y < frame.Height(); ++y) {
          auto* out = reinterpret_cast<TRGB*>(rgbTemp.ScanLine(y));
          const std::uint8_t* in = frame.ScanLine(y);
          for (int x = 0; x < frame.Width(); ++x) out[x] = frame.Palette(in[x]);
        }
    }
    const TImBitmap& source = frame.PixelFormat() == im24RGB ? frame : rgbTemp;
    const int x0 = frame_.x, y0 = frame_.y;
    if (!bitmap_.Allocate(x0 + frame.Width(), y0 + frame.Height(), im24RGB)) return false;
    // The background covers the canvas with alpha 0, so only the frame's opaque pixels end up
    // opaque.
    bitmap_.Fill(params_.GIF_Background);
    TImBitmap& alpha = bitmap_.AlphaChannel();
    alpha.Fill(0);
    alpha.SetFull(false);
    const TImBitmap* frameAlpha = frame.AlphaChannelOpt();
    for (int y = 0; y < frame.Height(); ++y) {
      const auto* in = reinterpret_cast<const TRGB*>(source.ScanLine(y));
      const std::uint8_t* a = frameAlpha ? frameAlpha->ScanLine(y) : nullptr;
      auto* out = reinterpret_cast<TRGB*>(bitmap_.ScanLine(y0 + y)) + x0;
      std::uint8_t* outAlpha = alpha.ScanLine(y0 + y) + x0;
      for (int x = 0; x < frame.Width(); ++x)
        if (!a || a[x] == 255) {
          out[x] = in[x];
          outAlpha[x] = 255;
        }
    }
    params_.Width = bitmap_.Width();
    params_.Height = bitmap_.Height();
    // The position is zeroed because the frame now sits at its offset inside the canvas.
    params_.GIF_XPos = params_.GIF_YPos = 0;
    params_.GIF_Action = ioGIF_DrawBackground;
    return true;
  }

  TImStream& stream_;
  TImBitmap& bitmap_;
  TFileParams& params_;
  TImProgress& progress_;
  bool headerOnly_ = false;
  int wanted_ = 0;
  int frames_ = 0;
  bool found_ = false;
  ColorTable global_;
  Frame frame_;
};

}  // namespace

void ReadGIF(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress,
             bool headerOnly) {
  GifReader(stream, bitmap, params, progress).Run(headerOnly);
}

}  // namespace scalvo
