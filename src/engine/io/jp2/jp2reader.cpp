#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/image/imbitmap.h"
#include "engine/io/fileparams.h"
#include "engine/io/jp2/jp2codec.h"
#include "engine/io/jp2/jp2header.h"
#include "engine/io/jp2/jp2library.h"
#include "engine/io/jp2/jp2samples.h"
#include "engine/io/jp2/jp2stream.h"
#include "engine/io/readlimits.h"
#include "engine/stream/improgress.h"
#include "engine/stream/imstream.h"

namespace scalvo {

namespace {

// No picture above MaxPicturePixels() is decoded: the library needs four bytes per
// sample on top of our own buffer. Nor more samples over all components than this many
// full components hold, so that a file of many components cannot multiply that.
constexpr std::int64_t kMaxComponentsWorth = 4;
// Every tile of a code stream takes at least a start-of-tile marker segment (12 bytes)
// and a start-of-data marker (2 bytes).
constexpr std::int64_t kMinTileBytes = 14;

enum class TFamily { Grey, RGB, YCbCr, Unsupported };

struct TLayout {
  TFamily family = TFamily::Unsupported;
  std::array<int, 3> colour{};  // component of grey or of R, G, B (Y, Cb, Cr)
  int alpha = -1;               // component of the alpha channel, or -1
};

std::optional<OPJ_CODEC_FORMAT> FormatFromSignature(TImStream& stream) {
  static const std::uint8_t kJp2Signature[12] = {0,   0,   0,    12,   'j',  'P',
                                                 ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  static const std::uint8_t kCodestreamStart[4] = {0xFF, 0x4F, 0xFF, 0x51};
  std::uint8_t head[12] = {};
  const std::int64_t start = stream.Position();
  const std::size_t got = stream.Read(head, sizeof head);
  if (!stream.Seek(start)) return std::nullopt;
  if (got >= 12 && std::memcmp(head, kJp2Signature, 12) == 0) return OPJ_CODEC_JP2;
  if (got >= 4 && std::memcmp(head, kCodestreamStart, 4) == 0) return OPJ_CODEC_J2K;
  return std::nullopt;
}

// The first component marked as alpha by a channel definition box; without such a box the
// component after grey (two components) or after R, G, B (four), as other readers do.
int AlphaComponent(const opj_image_t& image, int colourComponents) {
  for (OPJ_UINT32 i = 0; i < image.numcomps; ++i)
    if (image.comps[i].alpha) return int(i);
  const bool defined = image.numcomps == OPJ_UINT32(colourComponents) + 1;
  return defined ? colourComponents : -1;
}

TLayout LayoutOf(const opj_image_t& image) {
  TLayout layout;
  const int n = int(image.numcomps);
  // Colour components are those not marked as alpha, in order.
  std::vector<int> colour;
  for (int i = 0; i < n; ++i)
    if (!image.comps[i].alpha) colour.push_back(i);
  switch (image.color_space) {
    case OPJ_CLRSPC_GRAY:
      layout.family = TFamily::Grey;
      break;
    case OPJ_CLRSPC_SRGB:
      // A palette file has a single component until its palette is applied.
      layout.family = TFamily::RGB;
      break;
    case OPJ_CLRSPC_SYCC:
      layout.family = colour.size() >= 3 ? TFamily::YCbCr : TFamily::Unsupported;
      break;
    case OPJ_CLRSPC_UNSPECIFIED:
    case OPJ_CLRSPC_UNKNOWN:
      // A bare code stream, or a file whose colour is given by an ICC profile: the
      // component count tells. Chroma sampled more coarsely than luma is YCbCr.
      if (colour.size() >= 3) {
        const auto& c = image.comps;
        const bool chroma = c[colour[1]].dx > c[colour[0]].dx || c[colour[1]].dy > c[colour[0]].dy;
        layout.family = chroma ? TFamily::YCbCr : TFamily::RGB;
      } else if (!colour.empty()) {
        layout.family = TFamily::Grey;
      }
      break;
    default:
      break;
  }
  if (layout.family == TFamily::Unsupported || colour.empty()) {
    layout.family = TFamily::Unsupported;
    return layout;
  }
  const int colourCount = layout.family == TFamily::Grey ? 1 : std::min(3, int(colour.size()));
  for (int i = 0; i < 3; ++i) layout.colour[i] = colour[std::size_t(std::min(i, colourCount - 1))];
  layout.alpha = AlphaComponent(image, colourCount);
  return layout;
}

void TakeRecord(const opj_image_t& image, const TLayout& layout, TFileParams& params) {
  params.SetImageCount(1);
  params.Width = params.OriginalWidth = int(image.x1 - image.x0);
  params.Height = params.OriginalHeight = int(image.y1 - image.y0);
  params.SamplesPerPixel = layout.family == TFamily::Grey ? 1 : 3;
  params.BitsPerSample = int(image.comps[layout.colour[0]].prec);
  // Resolution boxes are not read.
  params.DpiX = params.DpiY = kDefaultDpi;
  params.ColorMap.clear();
  params.ColorMapCount = 0;
}

// Rejects what the library hands over but we cannot index safely.
bool SaneHeader(const opj_image_t& image) {
  if (image.numcomps == 0 || !image.comps || image.x1 <= image.x0 || image.y1 <= image.y0)
    return false;
  for (OPJ_UINT32 i = 0; i < image.numcomps; ++i) {
    const opj_image_comp_t& c = image.comps[i];
    if (c.prec < 1 || c.prec > 31 || c.dx == 0 || c.dy == 0) return false;
  }
  return true;
}

std::uint8_t Clamp8(double v) {
  return std::uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

class TJ2000Reader {
 public:
  TJ2000Reader(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress)
      : stream_(stream), bitmap_(bitmap), params_(params), progress_(progress) {}

  void Run(bool headerOnly) {
    const auto format = FormatFromSignature(stream_);
    if (!format) return Fail();
    std::optional<TJp2ImageHeader> declared;
    if (*format == OPJ_CODEC_JP2) {
      declared = ReadJp2ImageHeader(stream_);
      if (!declared) return Fail();
    }
    const std::int64_t length = stream_.Remaining();
    codec_.reset(opj_create_decompress(*format));
    if (!codec_) return Fail();
    RouteCodecMessages(codec_.get(), progress_);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec_.get(), &parameters)) return Fail();
    // A code stream cut short must fail, not decode as far as it goes.
    opj_decoder_set_strict_mode(codec_.get(), OPJ_TRUE);
    source_ = MakeInputStream(stream_);
    if (!source_) return Fail();
    opj_image_t* header = nullptr;
    const bool read = opj_read_header(source_.get(), codec_.get(), &header);
    image_.reset(header);
    if (!read || !image_ || progress_.Aborting || !SaneHeader(*image_)) return Fail();
    // Damaged files often give themselves away by a header box that no longer matches.
    if (declared && !Jp2HeaderAgrees(*declared, *image_)) return Fail();
    TLayout layout = LayoutOf(*image_);
    if (layout.family == TFamily::Unsupported) return Fail();
    TakeRecord(*image_, layout, params_);
    if (headerOnly) return;

    if (!SizeAllowed(length)) return Fail();
    if (!opj_decode(codec_.get(), source_.get(), image_.get()) ||
        !opj_end_decompress(codec_.get(), source_.get()) || progress_.Aborting)
      return Fail();
    // Palettes and channel definitions are applied while decoding: look again.
    if (!SaneHeader(*image_) || !Decoded()) return Fail();
    layout = LayoutOf(*image_);
    if (layout.family == TFamily::Unsupported) return Fail();
    TakeRecord(*image_, layout, params_);
    Store(layout);
  }

 private:
  void Fail() { progress_.Aborting = true; }

  bool SizeAllowed(std::int64_t length) const {
    if (!PictureSizeAllowed(std::int64_t(image_->x1) - image_->x0,
                            std::int64_t(image_->y1) - image_->y0))
      return false;
    std::int64_t samples = 0;
    for (OPJ_UINT32 i = 0; i < image_->numcomps; ++i) {
      const opj_image_comp_t& c = image_->comps[i];
      const auto across = [](OPJ_UINT32 from, OPJ_UINT32 to, OPJ_UINT32 step) {
        return (std::int64_t(to) + step - 1) / step - (std::int64_t(from) + step - 1) / step;
      };
      samples += across(image_->x0, image_->x1, c.dx) * across(image_->y0, image_->y1, c.dy);
    }
    if (samples > kMaxComponentsWorth * MaxPicturePixels()) return false;
    const TOpjCodestreamInfo info(opj_get_cstr_info(codec_.get()));
    if (!info) return false;
    return std::int64_t(info->tw) * std::int64_t(info->th) * kMinTileBytes <= length;
  }

  bool Decoded() const {
    for (OPJ_UINT32 i = 0; i < image_->numcomps; ++i) {
      const opj_image_comp_t& c = image_->comps[i];
      if (!c.data || c.w == 0 || c.h == 0) return false;
    }
    return true;
  }

  void Store(const TLayout& layout) {
    const opj_image_t& image = *image_;
    const int width = int(image.x1 - image.x0), height = int(image.y1 - image.y0);
    const bool bilevel = layout.family == TFamily::Grey && image.comps[layout.colour[0]].prec == 1;
    if (!bitmap_.Allocate(width, height, bilevel ? im1g : im24RGB)) return Fail();
    std::vector<TComponentReader> readers;
    for (const int c : layout.colour) readers.emplace_back(image, c);
    std::optional<TComponentReader> alpha;
    if (layout.alpha >= 0) {
      alpha.emplace(image, layout.alpha);
      bitmap_.AlphaChannel().SetFull(false);
    }
    for (int y = 0; y < height; ++y) {
      for (auto& r : readers) r.SetRow(image, y);
      std::uint8_t* row = bitmap_.ScanLine(y);
      if (bilevel) {
        std::memset(row, 0, std::size_t(bitmap_.Rowlen()));
        for (int x = 0; x < width; ++x)
          if (readers[0].Bit(x)) row[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
      } else {
        auto* out = reinterpret_cast<TRGB*>(row);
        for (int x = 0; x < width; ++x) out[x] = Colour(layout.family, readers, x);
      }
      if (alpha) {
        alpha->SetRow(image, y);
        std::uint8_t* a = bitmap_.AlphaChannel().ScanLine(y);
        for (int x = 0; x < width; ++x) a[x] = alpha->At(x);
      }
      progress_.Report(y + 1, height);
      if (progress_.Aborting) return;
    }
  }

  static TRGB Colour(TFamily family, const std::vector<TComponentReader>& r, int x) {
    const std::uint8_t c0 = r[0].At(x), c1 = r[1].At(x), c2 = r[2].At(x);
    if (family != TFamily::YCbCr) return {c2, c1, c0};
    // The inverse of Y = 0.299 R + 0.587 G + 0.114 B with centred chroma.
    const double yy = c0, cb = c1 - 128.0, cr = c2 - 128.0;
    return {Clamp8(yy + 1.772 * cb), Clamp8(yy - 0.344136 * cb - 0.714136 * cr),
            Clamp8(yy + 1.402 * cr)};
  }

  TImStream& stream_;
  TImBitmap& bitmap_;
  TFileParams& params_;
  TImProgress& progress_;
  // Destroyed in reverse: the image, the stream, then the codec that read from it.
  TOpjCodec codec_;
  TOpjStream source_;
  TOpjImage image_;
};

}  // namespace

void ReadJ2000(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress,
               bool headerOnly) {
  TJ2000Reader(stream, bitmap, params, progress).Run(headerOnly);
}

}  // namespace scalvo
