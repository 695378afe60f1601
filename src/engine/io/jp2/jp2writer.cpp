/*
 * Encodes a 24-bit RGB or 1-bit bitmap as JPEG 2000, either as a JP2 file or as a bare J2K
 * codestream. WriteJ2000 chooses the number of components and the precision from the bitmap and
 * the record. MakeImage creates the library image, and FillImage scales the pixels into it row by
 * row while reporting progress. Options from the record, the colour transform and a resolution
 * count fitted to the size then set up the encoder, which writes through an output stream over the
 * target. Each failure sets progress.Aborting. PrepareJ2000Write converts other pixel formats to
 * 24-bit before the write.
 */
#include <algorithm>
#include <vector>

#include "engine/image/imbitmap.h"
#include "engine/io/fileparams.h"
#include "engine/io/jp2/jp2codec.h"
#include "engine/io/jp2/jp2library.h"
#include "engine/io/jp2/jp2options.h"
#include "engine/io/jp2/jp2stream.h"
#include "engine/stream/improgress.h"
#include "engine/stream/imstream.h"

namespace scalvo {

namespace {

// True for an alpha channel of height 0, since no row is checked.
bool AllOpaque(const TImBitmap& alpha) {
  for (int y = 0; y < alpha.Height(); ++y) {
    const std::uint8_t* row = alpha.ScanLine(y);
    if (!std::all_of(row, row + alpha.Width(), [](std::uint8_t a) { return a == 255; }))
      return false;
  }
  return true;
}

// The library refuses more wavelet levels than the picture's shorter side can halve.
void FitResolutions(int width, int height, opj_cparameters_t& parameters) {
  const int side = std::min(width, height);
  // At 100 x 20 with 6 resolutions, 1 << 5 = 32 exceeds 20, so the count drops to 5, where 16
  // fits.
  while (parameters.numresolution > 1 && (1 << (parameters.numresolution - 1)) > side)
    --parameters.numresolution;
}

TOpjImage MakeImage(const TImBitmap& bitmap, int components, int bits) {
  std::vector<opj_image_cmptparm_t> parts(static_cast<std::size_t>(components));
  for (auto& p : parts) {
    // Zeroing first leaves x0, y0 and every field not set below at 0.
    p = {};
    p.dx = p.dy = 1;
    p.w = OPJ_UINT32(bitmap.Width());
    p.h = OPJ_UINT32(bitmap.Height());
    p.prec = OPJ_UINT32(bits);
    p.sgnd = 0;
  }
  TOpjImage image(opj_image_create(OPJ_UINT32(components), parts.data(),
                                   components == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
  if (!image) return image;
  image->x0 = image->y0 = 0;
  image->x1 = OPJ_UINT32(bitmap.Width());
  image->y1 = OPJ_UINT32(bitmap.Height());
  // Only the fourth component is marked as alpha. Grey images never get one.
  if (components == 4) image->comps[3].alpha = 1;
  return image;
}

// Copies the pixels into the components, row by row; false when aborted.
bool FillImage(const TImBitmap& bitmap, opj_image_t& image, int bits, TImProgress& progress) {
  const int width = bitmap.Width(), height = bitmap.Height();
  // The top value at the chosen precision. At 8 bits it is 255, so the scaling below leaves
  // samples unchanged.
  const std::int64_t m = (std::int64_t(1) << bits) - 1;
  const int components = int(image.numcomps);
  const TImBitmap* alpha = bitmap.AlphaChannelOpt();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    const std::size_t at = std::size_t(y) * std::size_t(width);
    if (bitmap.PixelFormat() == im1g) {
      OPJ_INT32* grey = image.comps[0].data + at;
      // Pixels are packed 8 per byte with the leftmost pixel in the top bit. For example x = 10
      // reads bit 5 of byte 1.
      for (int x = 0; x < width; ++x) grey[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    } else if (components == 1) {
      OPJ_INT32* grey = image.comps[0].data + at;
      const auto* rgb = reinterpret_cast<const TRGB*>(row);
      for (int x = 0; x < width; ++x) {
        // The weights add up to 100, so white (255, 255, 255) stays 255.
        const int level = (21 * rgb[x].r + 71 * rgb[x].g + 8 * rgb[x].b) / 100;
        // The 0..255 level is scaled to 0..m. At 12 bits 255 becomes 4095 and 128 becomes 2055.
        grey[x] = OPJ_INT32(level * m / 255);
      }
    } else {
      const auto* rgb = reinterpret_cast<const TRGB*>(row);
      OPJ_INT32* r = image.comps[0].data + at;
      OPJ_INT32* g = image.comps[1].data + at;
      OPJ_INT32* b = image.comps[2].data + at;
      for (int x = 0; x < width; ++x) {
        r[x] = OPJ_INT32(rgb[x].r * m / 255);
        g[x] = OPJ_INT32(rgb[x].g * m / 255);
        b[x] = OPJ_INT32(rgb[x].b * m / 255);
      }
      if (components == 4) {
        // alpha is not null here, because 4 components are chosen only when the bitmap has an
        // alpha channel.
        const std::uint8_t* a = alpha->ScanLine(y);
        OPJ_INT32* out = image.comps[3].data + at;
        for (int x = 0; x < width; ++x) out[x] = OPJ_INT32(a[x] * m / 255);
      }
    }
    // Progress is reported after each row, so an abort stops the copy between rows.
    progress.Report(y + 1, height);
    if (progress.Aborting) return false;
  }
  return true;
}

void WriteJ2000(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress,
                OPJ_CODEC_FORMAT format) {
  // An empty bitmap or any format other than 24-bit RGB and 1-bit sets the abort flag and writes
  // nothing.
  if (bitmap.IsEmpty() || (bitmap.PixelFormat() != im24RGB && bitmap.PixelFormat() != im1g)) {
    progress.Aborting = true;
    return;
  }
  // A 1-bit picture is one 1-bit grey component. The record is left as it is: the next
  // picture saved through it may be in colour.
  const bool bilevel = bitmap.PixelFormat() == im1g;
  // Colour and grey precision comes from the record, kept within 1..16 bits.
  const int bits = bilevel ? 1 : std::clamp(params.BitsPerSample, 1, 16);
  const bool grey = bilevel || params.J2000_ColorSpace == ioJ2000_GRAYLEV;
  const TImBitmap* alpha = bitmap.AlphaChannelOpt();
  // Alpha is written only for colour pictures, and only when some pixel is not fully opaque.
  const bool withAlpha = !grey && alpha && !AllOpaque(*alpha);
  const int components = grey ? 1 : withAlpha ? 4 : 3;

  TOpjImage image = MakeImage(bitmap, components, bits);
  if (!image) {
    progress.Aborting = true;
    return;
  }
  // FillImage returns false only when progress already shows the abort, so nothing more is set
  // here.
  if (!FillImage(bitmap, *image, bits, progress)) return;

  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  // The record's options are applied as a text of encoder options over the defaults. Options that
  // do not parse abort the write.
  if (!ApplyJ2000Options(J2000OptionString(params), parameters)) {
    progress.Aborting = true;
    return;
  }
  // The library's own colour transform for the three colour components.
  parameters.tcp_mct = components >= 3 ? 1 : 0;
  FitResolutions(bitmap.Width(), bitmap.Height(), parameters);

  const TOpjCodec codec(opj_create_compress(format));
  if (!codec) {
    progress.Aborting = true;
    return;
  }
  RouteCodecMessages(codec.get(), progress);
  const TOpjStream target = MakeOutputStream(stream);
  // Each encoding step runs only when the one before it succeeded. A null stream skips them all.
  const bool written = target && opj_setup_encoder(codec.get(), &parameters, image.get()) &&
                       opj_start_compress(codec.get(), image.get(), target.get()) &&
                       opj_encode(codec.get(), target.get()) &&
                       opj_end_compress(codec.get(), target.get());
  if (!written) progress.Aborting = true;
}

}  // namespace

void PrepareJ2000Write(TImBitmap& bitmap, TFileParams&) {
  // The conversion changes the caller's bitmap. Empty bitmaps and those already 24-bit or 1-bit
  // are left as they are.
  if (!bitmap.IsEmpty() && bitmap.PixelFormat() != im24RGB && bitmap.PixelFormat() != im1g)
    bitmap.SetPixelFormat(im24RGB);
}

void WriteJP2(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress) {
  WriteJ2000(stream, bitmap, params, progress, OPJ_CODEC_JP2);
}

void WriteJ2K(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress) {
  WriteJ2000(stream, bitmap, params, progress, OPJ_CODEC_J2K);
}

}  // namespace scalvo
