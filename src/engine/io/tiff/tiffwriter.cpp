// Writing the image buffer as a little-endian single-image TIFF.
#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/image/colorspace.h"
#include "engine/image/imbitmap.h"
#include "engine/image/quantizer.h"
#include "engine/io/fileparams.h"
#include "engine/io/jpeg/jpegsamples.h"
#include "engine/io/tiff/tiffccitt.h"
#include "engine/io/tiff/tiffcodec.h"
#include "engine/io/tiff/tiffcompress.h"
#include "engine/io/tiff/tifflayout.h"
#include "engine/io/tiff/tifflzw.h"
#include "engine/io/tiff/tiffstrip.h"
#include "engine/io/writersource.h"
#include "engine/meta/exifblock.h"
#include "engine/meta/tiffdir.h"
#include "engine/meta/tiffdirwriter.h"
#include "engine/stream/improgress.h"
#include "engine/stream/imstream.h"

namespace scalvo {

namespace {

// Uncompressed bytes aimed at per strip when the caller sets no strip count; WriteImageData
// divides the picture's byte size by this.
constexpr std::int64_t kStripTarget = 524288;

// What the rows of the file hold.
enum class TOutput { Bilevel, Grey, Palette, RGB8, RGB16, CMYK, CIELab, YCbCr };

// The four fax codings: they need a 1-bit picture, and WriteStrips passes their rows to EncodeFax
// instead of the generic coders.
bool IsCCITT(TIOTIFFCompression c) {
  return c == ioTIFF_CCITT1D || c == ioTIFF_G3FAX1D || c == ioTIFF_G3FAX2D || c == ioTIFF_G4FAX;
}

// Maps the option to the Compression tag value. ZIP and Deflate share one code, and every option
// not listed, unknown included, writes uncompressed.
int CompressionCode(TIOTIFFCompression c) {
  switch (c) {
    case ioTIFF_CCITT1D:
      return kCompHuffman;
    case ioTIFF_G3FAX1D:
    case ioTIFF_G3FAX2D:
      return kCompT4;
    case ioTIFF_G4FAX:
      return kCompT6;
    case ioTIFF_LZW:
      return kCompLZW;
    case ioTIFF_OLDJPEG:
      return kCompOldJPEG;
    case ioTIFF_JPEG:
      return kCompJPEG;
    case ioTIFF_PACKBITS:
      return kCompPackBits;
    case ioTIFF_ZIP:
    case ioTIFF_DEFLATE:
      return kCompDeflate;
    default:
      return kCompNone;
  }
}

// Every option but CIELab is written as its own integer value.
int PhotometricCode(TIOTIFFPhotometInterpret p) {
  return p == ioTIFF_CIELAB ? kPhotoCIELab : int(p);
}

// An ICC profile this writer passes on: a header with the profile signature.
bool IsValidProfile(const TICCProfile& profile) {
  // Needs at least the 128-byte header, with the four bytes at offset 36 equal to the signature;
  // std::equal compares only those four characters, not the literal's terminator.
  const auto& d = profile.data;
  return d.size() >= 128 && std::equal(d.begin() + 36, d.begin() + 40, "acsp");
}

// Sets the bits of value, most significant first, at bit x*bits of a row packed from the top bit
// of each byte. It only ORs bits in, so the row must be cleared first. With bits 4, x 3 and value
// 0xA, bits 12 and 14 are set, which are 0x08 and 0x02 of byte 1.
void PutBits(std::uint8_t* row, int x, int bits, unsigned value) {
  const std::size_t bit = std::size_t(x) * bits;
  for (int b = bits - 1; b >= 0; --b) {
    const std::size_t at = bit + std::size_t(bits - 1 - b);
    if ((value >> b) & 1) row[at >> 3] |= std::uint8_t(0x80 >> (at & 7));
  }
}

// Writes one bitmap as a TIFF. Run settles the layout into params, picks a source bitmap for it,
// then appends the strips and the directory. BuildRow reads the members that DecideLayout and
// PrepareSource set, so that order must hold.
class TiffWriter {
 public:
  TiffWriter(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress)
      : stream_(stream), bitmap_(bitmap), params_(params), progress_(progress) {}

  void Run() {
    // An empty buffer stops at once, with nothing written.
    if (bitmap_.IsEmpty()) {
      progress_.Aborting = true;
      return;
    }
    // DecideLayout rewrites params; PrepareSource, BuildRow and the tag writers all read the
    // adjusted values.
    DecideLayout();
    if (!PrepareSource()) {
      progress_.Aborting = true;
      return;
    }
    TTiffWriter writer(stream_);
    TTiffDirectoryBuilder dir;
    // Leading tags come before the data, so any EXIF sub-directories and maker note are appended
    // to the stream ahead of the strips.
    AddLeadingTags(writer, dir);
    // A failed data write still goes on to the tags and the directory; only the abort flag records
    // the failure.
    if (!WriteImageData(writer, dir)) progress_.Aborting = true;
    AddImageTags(dir);
    // The directory is written after all data, and its offset is then set as the first directory
    // in the header.
    writer.SetFirstDirectory(writer.WriteDirectory(dir));
    if (writer.Failed()) progress_.Aborting = true;
  }

 private:
  // The stored layout, settled in the order the record's fields are meant to be read; the
  // record ends up telling what was written.
  void DecideLayout() {
    TFileParams& p = params_;
    const TImPixelFormat format = bitmap_.PixelFormat();
    int bits = p.BitsPerSample, samples = p.SamplesPerPixel;
    TIOTIFFPhotometInterpret photo = p.TIFF_PhotometInterpret;
    TIOTIFFCompression compression = p.TIFF_Compression;
    // The fax codings store bilevel pictures only.
    if (IsCCITT(compression)) {
      // A 1-bit buffer keeps the fax coding and is forced to one 1-bit sample stored
      // white-is-zero. Any other buffer drops the fax coding and goes on with the requested
      // layout.
      if (format == im1g) {
        bits = samples = 1;
        photo = ioTIFF_WHITEISZERO;
      } else {
        compression = ioTIFF_UNCOMPRESSED;
      }
    }
    const bool greyPhoto = photo == ioTIFF_WHITEISZERO || photo == ioTIFF_BLACKISZERO;
    // A 1-bit single-sample request with RGB photometric, or from a 24-bit buffer, becomes
    // black-is-zero bilevel unless a palette was asked for.
    if (samples == 1 && bits == 1 && (photo == ioTIFF_RGB || format == im24RGB) &&
        photo != ioTIFF_RGBPALETTE)
      photo = ioTIFF_BLACKISZERO;
    // greyPhoto was taken before the change above, so the second test also catches the
    // black-is-zero value set there.
    if (samples == 1 && bits == 1 && (greyPhoto || photo == ioTIFF_BLACKISZERO)) {
      output_ = TOutput::Bilevel;
    } else if (samples == 1 && (bits <= 8 || bits == 16) &&
               (bits > 1 || photo == ioTIFF_RGBPALETTE)) {
      // A depth of 0 or less reaches here only with a palette request, and it becomes 8.
      if (bits < 1) bits = 8;
      // Grey, 16-bit grey and palette buffers are tested as they are. Other buffers are tested
      // through the 24-bit copy, which Rgb keeps for PrepareSource.
      const bool direct = format == im8g || format == im16g || format == im8p;
      // A picture holding only greys is stored as grey levels at the requested depth, even when a
      // palette was asked for.
      if (IsGreyPicture(direct ? bitmap_ : Rgb())) {
        photo = ioTIFF_BLACKISZERO;
        output_ = TOutput::Grey;
      } else {
        photo = ioTIFF_RGBPALETTE;
        output_ = TOutput::Palette;
        // The quantizer gets at most 256 colours, so a 16-bit palette request drops to 8 bits.
        if (bits == 16) bits = 8;
        // Palette output keeps only LZW, PackBits, ZIP or Deflate; JPEG and any other coding fall
        // to uncompressed here.
        if (compression != ioTIFF_LZW && compression != ioTIFF_PACKBITS &&
            compression != ioTIFF_ZIP && compression != ioTIFF_DEFLATE)
          compression = ioTIFF_UNCOMPRESSED;
      }
    } else if (format == im48RGB) {
      // A 48-bit buffer not caught by the single-sample branches is stored as three 16-bit
      // samples, whatever depth was asked.
      output_ = TOutput::RGB16;
      photo = ioTIFF_RGB;
      bits = 16;
      samples = 3;
    } else if (format == imCMYK) {
      // A CMYK buffer is stored as CMYK. A CMYK request from another buffer is converted pixel by
      // pixel in BuildRow.
      output_ = TOutput::CMYK;
      photo = ioTIFF_CMYK;
    } else if (photo == ioTIFF_CMYK) {
      output_ = TOutput::CMYK;
    } else if (photo == ioTIFF_CIELAB) {
      output_ = TOutput::CIELab;
    } else {
      // Grey, palette, mask and YCbCr asked for with several samples are stored as RGB.
      output_ = TOutput::RGB8;
      photo = ioTIFF_RGB;
    }
    // These three outputs always use 8 bits a sample: four samples for CMYK, three for CIELab and
    // RGB.
    if (output_ == TOutput::CMYK || output_ == TOutput::CIELab || output_ == TOutput::RGB8) {
      bits = 8;
      samples = output_ == TOutput::CMYK ? 4 : 3;
    }
    if (output_ == TOutput::Grey || output_ == TOutput::Palette || output_ == TOutput::Bilevel)
      samples = 1;

    // JPEG stores 8-bit samples; its colour space decides what RGB output becomes.
    if (compression == ioTIFF_JPEG || compression == ioTIFF_OLDJPEG) {
      // A depth other than 8, palette output or CIELab is written uncompressed instead of as JPEG.
      // 8-bit grey and CMYK keep JPEG unchanged.
      if (bits != 8 || output_ == TOutput::Palette || output_ == TOutput::CIELab) {
        compression = ioTIFF_UNCOMPRESSED;
      } else if (output_ == TOutput::RGB8) {
        // Only RGB output follows the JPEG colour space option; a value not listed keeps plain RGB
        // samples.
        switch (p.TIFF_JPEGColorSpace) {
          case ioJPEG_GRAYLEV:
            output_ = TOutput::Grey;
            photo = ioTIFF_BLACKISZERO;
            samples = 1;
            break;
          case ioJPEG_YCbCr:
            // YCbCr output still builds RGB rows; WriteJpeg asks the encoder for YCbCr made from
            // them.
            output_ = TOutput::YCbCr;
            photo = ioTIFF_YCBCR;
            break;
          case ioJPEG_CMYK:
            output_ = TOutput::CMYK;
            photo = ioTIFF_CMYK;
            samples = 4;
            break;
          default:
            break;
        }
      }
    }
    // The horizontal predictor is used only for LZW with 8-bit RGB, and alpha output turns it off
    // below.
    predictor_ = compression == ioTIFF_LZW && output_ == TOutput::RGB8;
    const TImBitmap* mask = bitmap_.AlphaChannelOpt();
    // Alpha is stored only for a 24-bit buffer written as RGB with a mask that is not full, and
    // only with uncompressed, LZW or PackBits data. In every other case the mask is not written.
    alpha_ = format == im24RGB && output_ == TOutput::RGB8 && mask && !mask->Full() &&
             (compression == ioTIFF_UNCOMPRESSED || compression == ioTIFF_LZW ||
              compression == ioTIFF_PACKBITS);
    if (alpha_) {
      // The fourth sample is the alpha. The predictor works on three samples a pixel, so it is
      // switched off.
      samples = 4;
      predictor_ = false;
    }
    // The settled values go back into params; the later steps read them, and they tell the caller
    // what was written.
    p.BitsPerSample = bits;
    p.SamplesPerPixel = samples;
    p.TIFF_PhotometInterpret = photo;
    // An unknown compression is written uncompressed, and code_ becomes the tag value of the final
    // option.
    p.TIFF_Compression = compression == ioTIFF_UNKNOWN ? ioTIFF_UNCOMPRESSED : compression;
    code_ = CompressionCode(p.TIFF_Compression);
  }

  // The picture in 24 bits, converted once when the buffer holds another format.
  const TImBitmap& Rgb() {
    // rgb_ caches the reference, so the conversion into rgbTemp_ runs once, whether DecideLayout's
    // grey test or PrepareSource asks for it first.
    if (!rgb_) rgb_ = &InFormat(bitmap_, im24RGB, rgbTemp_);
    return *rgb_;
  }

  bool PrepareSource() {
    const int bits = params_.BitsPerSample;
    const int width = bitmap_.Width();
    // Bytes of one stored row, rounded up to whole bytes: 10 pixels of one 4-bit sample give (40 +
    // 7) / 8 = 5.
    rowBytes_ = (std::size_t(width) * params_.SamplesPerPixel * bits + 7) / 8;
    // The buffer, with eight spare bytes, is reused by BuildRow for every row.
    row_.assign(rowBytes_ + 8, 0);
    switch (output_) {
      case TOutput::Bilevel: {
        // Two-colour pictures keep their darker colour as black.
        TRGB two[2];
        // The result of MakeBilevel is not checked; the format test below decides whether a 1-bit
        // source exists.
        if (bitmap_.PixelFormat() != im1g) MakeBilevel(bitmap_, bilevel_, two);
        source_ = bitmap_.PixelFormat() == im1g ? &bitmap_ : &bilevel_;
        // The write fails when no 1-bit source could be made.
        return source_->PixelFormat() == im1g;
      }
      case TOutput::Grey:
        // Grey, 16-bit grey and palette buffers are read directly by GreyAt; anything else goes
        // through the 24-bit copy.
        source_ = bitmap_.PixelFormat() == im8g || bitmap_.PixelFormat() == im16g ||
                          bitmap_.PixelFormat() == im8p
                      ? &bitmap_
                      : &Rgb();
        return !source_->IsEmpty();
      case TOutput::Palette: {
        source_ = bitmap_.PixelFormat() == im8p ? &bitmap_ : &Rgb();
        // The colour count is 2 to the bit depth, capped at 256, so 4 bits give 16. palette_ is
        // handed to the quantizer, and AddImageTags later writes it as the colour map.
        const int colors = std::min(1 << bits, 256);
        palette_.assign(std::size_t(colors), TRGB{0, 0, 0});
        quantizer_ = std::make_unique<TImQuantizer>(*source_, colors, palette_.data());
        // BuildRow can quantize only a palette or 24-bit source.
        return source_->PixelFormat() == im8p || source_->PixelFormat() == im24RGB;
      }
      case TOutput::RGB16:
      case TOutput::CMYK:
        // The buffer is used directly when it is 48-bit RGB or CMYK, otherwise the 24-bit copy.
        source_ =
            bitmap_.PixelFormat() == im48RGB || bitmap_.PixelFormat() == imCMYK ? &bitmap_ : &Rgb();
        return !source_->IsEmpty();
      default:
        // CIELab, RGB8 and YCbCr rows are all built from 24-bit pixels.
        source_ = &Rgb();
        return source_->PixelFormat() == im24RGB;
    }
  }

  // Grey level of pixel x of a grey source row, at 8 or 16 bits.
  unsigned GreyAt(const std::uint8_t* in, int x, bool sixteen) const {
    // 16-bit levels are read low byte first, and scaling down keeps their high byte. Scaling 8
    // bits up multiplies by 257, so 255 becomes 65535.
    switch (source_->PixelFormat()) {
      case im16g: {
        const unsigned v = unsigned(in[2 * x] | in[2 * x + 1] << 8);
        return sixteen ? v : v >> 8;
      }
      case im8p: {
        const TRGB c = source_->Palette(in[x]);
        const auto v = unsigned(GreyLevel(c.r, c.g, c.b));
        return sixteen ? v * 257 : v;
      }
      case im8g:
        return sixteen ? in[x] * 257u : in[x];
      default: {
        // A colour picture reaches here only for a grey JPEG.
        const TRGB c = reinterpret_cast<const TRGB*>(in)[x];
        const auto v = unsigned(GreyLevel(c.r, c.g, c.b));
        return sixteen ? v * 257 : v;
      }
    }
  }

  // Row y as the file stores it.
  const std::uint8_t* BuildRow(int y) {
    const int width = bitmap_.Width();
    const int bits = params_.BitsPerSample;
    const std::uint8_t* in = source_->ScanLine(y);
    // The returned pointer is row_, which the next call overwrites.
    std::uint8_t* out = row_.data();
    switch (output_) {
      case TOutput::Bilevel: {
        // im1g bytes are copied whole. Under white-is-zero they are inverted, padding bits
        // included, so a clear bit in the buffer becomes a set bit in the file.
        const bool invert = params_.TIFF_PhotometInterpret == ioTIFF_WHITEISZERO;
        for (std::size_t i = 0; i < rowBytes_; ++i) out[i] = invert ? std::uint8_t(~in[i]) : in[i];
        return out;
      }
      case TOutput::Grey:
        if (bits == 16) {
          for (int x = 0; x < width; ++x) {
            const unsigned v = GreyAt(in, x, true);
            out[2 * x] = std::uint8_t(v);
            out[2 * x + 1] = std::uint8_t(v >> 8);
          }
        } else if (bits == 8) {
          for (int x = 0; x < width; ++x) out[x] = std::uint8_t(GreyAt(in, x, false));
        } else {
          // PutBits only ORs bits in, so the row is cleared first. Depths below 8 keep the top
          // bits of the 8-bit level: at 4 bits, 200 >> 4 gives 12.
          std::memset(out, 0, rowBytes_);
          for (int x = 0; x < width; ++x) PutBits(out, x, bits, GreyAt(in, x, false) >> (8 - bits));
        }
        return out;
      case TOutput::Palette: {
        // Packed rows are cleared first because PutBits only sets bits.
        if (bits < 8) std::memset(out, 0, rowBytes_);
        const int last = int(palette_.size()) - 1;
        for (int x = 0; x < width; ++x) {
          const TRGB c = source_->PixelFormat() == im8p ? source_->Palette(in[x])
                                                        : reinterpret_cast<const TRGB*>(in)[x];
          // The quantizer's index is clamped into the palette, at most 15 for a 16-entry palette.
          const unsigned index = unsigned(std::clamp(quantizer_->GetRGBIndex(c), 0, last));
          if (bits == 8)
            out[x] = std::uint8_t(index);
          else
            PutBits(out, x, bits, index);
        }
        return out;
      }
      case TOutput::RGB16:
        if (source_->PixelFormat() == im48RGB) {
          std::memcpy(out, in, rowBytes_);  // the file is little-endian, as the buffer
        } else {
          const auto* rgb = reinterpret_cast<const TRGB*>(in);
          // 8-bit channels are widened by repeating the byte in both halves, so 0xC8 becomes
          // 0xC8C8, the same as multiplying by 257.
          for (int x = 0; x < width; ++x) {
            const std::uint8_t c[3] = {rgb[x].r, rgb[x].g, rgb[x].b};
            for (int i = 0; i < 3; ++i) out[6 * x + 2 * i] = out[6 * x + 2 * i + 1] = c[i];
          }
        }
        return out;
      case TOutput::CMYK:
        for (int x = 0; x < width; ++x) {
          // Non-CMYK sources are converted pixel by pixel from the 24-bit copy.
          const TCMYK c = source_->PixelFormat() == imCMYK
                              ? reinterpret_cast<const TCMYK*>(in)[x]
                              : RGBToCMYK(reinterpret_cast<const TRGB*>(in)[x]);
          // The buffer keeps inverted inks; the file stores the inks themselves.
          out[4 * x] = std::uint8_t(255 - c.c);
          out[4 * x + 1] = std::uint8_t(255 - c.m);
          out[4 * x + 2] = std::uint8_t(255 - c.y);
          out[4 * x + 3] = std::uint8_t(255 - c.k);
        }
        return out;
      case TOutput::CIELab:
        for (int x = 0; x < width; ++x) {
          const TCIELab c = RGBToCIELab(reinterpret_cast<const TRGB*>(in)[x]);
          out[3 * x] = c.l;
          out[3 * x + 1] = std::uint8_t(c.a);
          out[3 * x + 2] = std::uint8_t(c.b);
        }
        return out;
      case TOutput::RGB8:
      case TOutput::YCbCr: {
        const auto* rgb = reinterpret_cast<const TRGB*>(in);
        // Without alpha, RGB8 and YCbCr rows are the same plain three-byte RGB.
        if (!alpha_) {
          for (int x = 0; x < width; ++x) {
            out[3 * x] = rgb[x].r;
            out[3 * x + 1] = rgb[x].g;
            out[3 * x + 2] = rgb[x].b;
          }
          return out;
        }
        // Associated alpha, as ExtraSamples 1 declares: colours premultiplied.
        const std::uint8_t* a = bitmap_.AlphaChannelOpt()->ScanLine(y);
        for (int x = 0; x < width; ++x) {
          // Each channel is scaled by alpha with rounding: red 200 at alpha 128 gives (25600 +
          // 127) / 255 = 100.
          const int alpha = a[x];
          out[4 * x] = std::uint8_t((rgb[x].r * alpha + 127) / 255);
          out[4 * x + 1] = std::uint8_t((rgb[x].g * alpha + 127) / 255);
          out[4 * x + 2] = std::uint8_t((rgb[x].b * alpha + 127) / 255);
          out[4 * x + 3] = std::uint8_t(alpha);
        }
        return out;
      }
    }
    return out;
  }

  void AddLeadingTags(TTiffWriter& writer, TTiffDirectoryBuilder& dir) {
    const TFileParams& p = params_;
    // With EXIF data, the EXIF writer adds its own main tags, unit included, and DpiX, DpiY and
    // the description are not written. Otherwise the description, both resolutions and an inch
    // unit (296 = 2) are added here.
    if (p.EXIF_HasEXIFData) {
      WriteExifTags(writer, dir, p, p.TIFF_Orientation);
      return;
    }
    if (!p.TIFF_ImageDescription.empty()) dir.AddAscii(270, p.TIFF_ImageDescription);
    dir.AddRational(282, p.DpiX);
    dir.AddRational(283, p.DpiY);
    dir.AddShort(296, 2);
  }

  // Strips of rows, compressed one by one; JPEG and Deflate as one strip.
  bool WriteImageData(TTiffWriter& writer, TTiffDirectoryBuilder& dir) {
    const int height = bitmap_.Height();
    // JPEG and Deflate data form a single strip of all rows.
    int rowsPerStrip = height;
    const bool jpeg = code_ == kCompJPEG || code_ == kCompOldJPEG;
    if (!jpeg && code_ != kCompDeflate) {
      std::int64_t count = params_.TIFF_StripCount;
      // Without a requested count, the count follows the buffer's byte size. 2000 rows of 3000
      // bytes give 6000000 / 524288 = 11 strips of 2000 / 11 = 181 rows, and WriteStrips puts the
      // 9 rows left over into a twelfth, shorter strip.
      if (count <= 0) count = std::max<std::int64_t>(height * bitmap_.Rowlen() / kStripTarget, 1);
      // The count never exceeds the height, so each strip has at least one row.
      count = std::min<std::int64_t>(count, height);
      rowsPerStrip = int(height / count);
    }
    std::vector<std::uint32_t> offsets, counts;
    bool ok = true;
    if (jpeg)
      ok = WriteJpeg(writer, offsets, counts);
    else if (code_ == kCompDeflate)
      ok = WriteDeflate(writer, offsets, counts);
    else
      ok = WriteStrips(writer, rowsPerStrip, offsets, counts);
    // The strip tags are added after the data, once the offsets and byte counts are known.
    dir.AddLong(278, std::uint32_t(rowsPerStrip));
    dir.AddLongs(273, offsets);
    dir.AddLongs(279, counts);
    return ok;
  }

  bool WriteStrips(TTiffWriter& writer, int rowsPerStrip, std::vector<std::uint32_t>& offsets,
                   std::vector<std::uint32_t>& counts) {
    const int height = bitmap_.Height();
    std::vector<std::uint8_t> raw, coded;
    TTiffLzwEncoder lzw;
    // Each strip is coded on its own from its first row. raw collects the uncompressed rows and
    // coded the compressed bytes.
    for (int y0 = 0; y0 < height; y0 += rowsPerStrip) {
      const int rows = std::min(rowsPerStrip, height - y0);
      raw.clear();
      coded.clear();
      for (int y = y0; y < y0 + rows; ++y) {
        // The abort flag is already set, so returning true just stops the loop and leaves the
        // strips written so far.
        if (progress_.Aborting) return true;
        // The predictor changes row_ in place, which is why the const is cast off.
        std::uint8_t* row = const_cast<std::uint8_t*>(BuildRow(y));
        // Differencing runs on each row alone, three samples a pixel.
        if (predictor_) ApplyHorizontalDifferencing(row, bitmap_.Width(), 3);
        // PackBits codes row by row and appends to coded, so runs never cross rows.
        if (code_ == kCompPackBits)
          PackBitsEncode(row, rowBytes_, coded);
        else
          raw.insert(raw.end(), row, row + rowBytes_);
        progress_.Report(y + 1, height);
      }
      // LZW codes the whole strip in one call; the same encoder object is used for each strip.
      if (code_ == kCompLZW) lzw.Encode(raw.data(), raw.size(), coded);
      // Fax codings take the raw rows of the strip through EncodeFax.
      if (IsCCITT(params_.TIFF_Compression)) coded = EncodeFax(raw, rows);
      // Uncompressed strips are the raw rows themselves.
      const std::vector<std::uint8_t>& strip = code_ == kCompNone ? raw : coded;
      // Append returns the offset where the strip lands.
      offsets.push_back(writer.Append(strip.data(), strip.size()));
      counts.push_back(std::uint32_t(strip.size()));
      if (writer.Failed()) return false;
    }
    return true;
  }

  // One coder state per strip, as readers decode them.
  std::vector<std::uint8_t> EncodeFax(const std::vector<std::uint8_t>& rows, int count) const {
    const TIOTIFFCompression c = params_.TIFF_Compression;
    // Modified Huffman is used for the 1D coding, T6 for Group 4 and T4 for both Group 3 options.
    // Only G3 2D sets the two-dimensional option, and the last argument tells whether fill order 2
    // was asked.
    const TCcittMode mode = c == ioTIFF_CCITT1D ? TCcittMode::ModifiedHuffman
                            : c == ioTIFF_G4FAX ? TCcittMode::T6
                                                : TCcittMode::T4;
    const std::uint32_t options = c == ioTIFF_G3FAX2D ? kCcittTwoDimensional : 0;
    return EncodeCcitt(rows.data(), rowBytes_, bitmap_.Width(), count, mode, options,
                       params_.TIFF_FillOrder == 2);
  }

  bool WriteDeflate(TTiffWriter& writer, std::vector<std::uint32_t>& offsets,
                    std::vector<std::uint32_t>& counts) {
    // One deflate stream runs across all rows. Each Write call appends what it has coded so far,
    // and the last row marks the end.
    TDeflateStream deflate(params_.TIFF_ZIPCompression);
    std::vector<std::uint8_t> coded;
    const int height = bitmap_.Height();
    // The single strip starts where the first coded bytes land, and its byte count is the sum of
    // every chunk appended.
    const std::uint32_t start = writer.Position();
    std::uint64_t total = 0;
    for (int y = 0; y < height && !progress_.Aborting; ++y) {
      const bool last = y + 1 == height;
      coded.clear();
      if (!deflate.Write(BuildRow(y), rowBytes_, last, coded)) return false;
      // Failures of Append are checked once, at the end.
      writer.Append(coded.data(), coded.size());
      total += coded.size();
      progress_.Report(y + 1, height);
    }
    offsets.push_back(start);
    counts.push_back(std::uint32_t(total));
    return !writer.Failed();
  }

  bool WriteJpeg(TTiffWriter& writer, std::vector<std::uint32_t>& offsets,
                 std::vector<std::uint32_t>& counts) {
    // The sample type follows output_: grey and CMYK stay as they are, YCbCr is made from RGB
    // rows, and anything else is RGB.
    const TJpegSamples space = output_ == TOutput::Grey    ? TJpegSamples::Grey
                               : output_ == TOutput::CMYK  ? TJpegSamples::CMYK
                               : output_ == TOutput::YCbCr ? TJpegSamples::YCbCrAsRGB
                                                           : TJpegSamples::RGB;
    std::vector<std::uint8_t> jpeg;
    const int height = bitmap_.Height();
    // The encoder pulls rows by index through the callback. Each row pointer lasts only until the
    // next call, since BuildRow reuses row_, and progress is reported per row.
    const bool encoded = EncodeJpegSamples(
        bitmap_.Width(), height, space, params_.TIFF_JPEGQuality,
        [&](int y) {
          progress_.Report(y + 1, height);
          return BuildRow(y);
        },
        jpeg);
    if (!encoded) return false;
    // The whole stream's place is kept, because AddImageTags points the old-style tags at it.
    jpegOffset_ = writer.Append(jpeg.data(), jpeg.size());
    jpegLength_ = std::uint32_t(jpeg.size());
    // Old-style JPEG: the strip is the scan, from its start-of-scan marker to the end.
    const std::uint32_t scan = code_ == kCompOldJPEG ? StartOfScan(jpeg) : 0;
    // Old-style JPEG without a scan marker fails the write.
    if (code_ == kCompOldJPEG && scan == 0) return false;
    // For new-style JPEG, scan is 0, so the strip covers the full stream.
    offsets.push_back(jpegOffset_ + scan);
    counts.push_back(jpegLength_ - scan);
    return !writer.Failed();
  }

  // Offset of the start-of-scan marker of a JPEG stream; 0 when there is none.
  static std::uint32_t StartOfScan(const std::vector<std::uint8_t>& jpeg) {
    // Walks marker segments after the two-byte start marker and skips each by its big-endian
    // length, which counts its own two bytes but not the marker. At 2 with length 0x0010, the next
    // marker is at 2 + 2 + 16 = 20. The walk stops at a byte other than 0xFF or when fewer than
    // four bytes remain.
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
      if (jpeg[at + 1] == 0xDA) return std::uint32_t(at);
      at += 2 + (std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    }
    return 0;
  }

  void AddImageTags(TTiffDirectoryBuilder& dir) {
    const TFileParams& p = params_;
    dir.AddLong(254, std::uint32_t(p.TIFF_NewSubfileType));
    dir.AddLong(256, std::uint32_t(bitmap_.Width()));
    dir.AddLong(257, std::uint32_t(bitmap_.Height()));
    // One value per sample, the alpha sample included: readers refuse fewer.
    dir.AddShorts(258, std::vector<std::uint16_t>(std::size_t(p.SamplesPerPixel),
                                                  std::uint16_t(p.BitsPerSample)));
    // code_ and the photometric value are the ones DecideLayout settled.
    dir.AddShort(259, std::uint16_t(code_));
    dir.AddShort(262, std::uint16_t(PhotometricCode(p.TIFF_PhotometInterpret)));
    if (!p.TIFF_DocumentName.empty()) dir.AddAscii(269, p.TIFF_DocumentName);
    dir.AddShort(277, std::uint16_t(p.SamplesPerPixel));
    // ExtraSamples with value 1 declares the premultiplied alpha that BuildRow writes.
    if (alpha_) dir.AddShort(338, 1);
    // Predictor 2 is horizontal differencing, as WriteStrips applies it.
    if (predictor_) dir.AddShort(317, 2);
    if (!p.TIFF_PageName.empty()) dir.AddAscii(285, p.TIFF_PageName);
    if (p.TIFF_XPos != 0) dir.AddRational(286, p.TIFF_XPos);
    if (p.TIFF_YPos != 0) dir.AddRational(287, p.TIFF_YPos);
    // Page number and count are written together once either is set; an unset one (negative) is
    // written as 0.
    if (p.TIFF_PageNumber >= 0 || p.TIFF_PageCount >= 0)
      dir.AddShorts(297, {std::uint16_t(std::max(p.TIFF_PageNumber, 0)),
                          std::uint16_t(std::max(p.TIFF_PageCount, 0))});
    // Subsampling 2 by 2 is declared for YCbCr output and for every old-style JPEG.
    if (output_ == TOutput::YCbCr || code_ == kCompOldJPEG) dir.AddShorts(530, {2, 2});
    if (code_ == kCompOldJPEG) {
      // Old-style JPEG gets JPEGProc 1 and the offset and length of the whole stream, while the
      // strip tags hold only the scan.
      dir.AddShort(512, 1);
      dir.AddLong(513, jpegOffset_);
      dir.AddLong(514, jpegLength_);
    }
    if (IsCCITT(p.TIFF_Compression)) {
      // The fax tags are fill order 1 unless 2 was asked, PlanarConfiguration 1 and CleanFaxData
      // 0.
      dir.AddShort(266, std::uint16_t(p.TIFF_FillOrder == 2 ? 2 : 1));
      dir.AddShort(284, 1);
      dir.AddShort(327, 0);
      // Each fax coding has its own options tag; the library warns about the other one.
      if (p.TIFF_Compression == ioTIFF_G4FAX)
        dir.AddLong(293, 0);
      else if (p.TIFF_Compression != ioTIFF_CCITT1D)
        dir.AddLong(292, p.TIFF_Compression == ioTIFF_G3FAX2D ? 1 : 0);
    }
    // IPTC data is padded with zeros to a multiple of four and stored as LONGs: 10 bytes become
    // 12, with a count of 3.
    const std::vector<std::uint8_t> iptc = p.IPTC_Info.SaveToStandardBuffer(false);
    if (!iptc.empty()) {
      std::vector<std::uint8_t> padded = iptc;
      padded.resize((iptc.size() + 3) / 4 * 4, 0);
      const auto count = std::uint32_t(padded.size() / 4);
      dir.Add(33723, ttLong, count, std::move(padded));
    }
    if (!p.XMP_Info.empty())
      dir.AddBytes(700, ttByte, std::vector<std::uint8_t>(p.XMP_Info.begin(), p.XMP_Info.end()));
    // The input profile is embedded only when it passes the signature check.
    if (IsValidProfile(p.InputICCProfile)) dir.AddBytes(34675, ttUndefined, p.InputICCProfile.data);
    if (output_ == TOutput::Palette) {
      // The colour map holds 2 to the bit depth entries each for red, then green, then blue. Each
      // 8-bit channel is scaled by 257, and slots past the palette stay 0.
      const std::size_t entries = std::size_t(1) << p.BitsPerSample;
      std::vector<std::uint16_t> map(3 * entries, 0);
      for (std::size_t i = 0; i < entries && i < palette_.size(); ++i) {
        map[i] = std::uint16_t(palette_[i].r * 257);
        map[entries + i] = std::uint16_t(palette_[i].g * 257);
        map[2 * entries + i] = std::uint16_t(palette_[i].b * 257);
      }
      dir.AddShorts(320, map);
    }
  }

  TImStream& stream_;
  TImBitmap& bitmap_;
  TFileParams& params_;
  TImProgress& progress_;

  // DecideLayout sets these, and every later step reads them.
  TOutput output_ = TOutput::RGB8;
  int code_ = kCompNone;
  bool predictor_ = false;
  bool alpha_ = false;
  // rgb_ is set on the first Rgb call. source_ is the bitmap BuildRow reads, set by PrepareSource.
  const TImBitmap* rgb_ = nullptr;
  const TImBitmap* source_ = nullptr;
  // Converted pictures owned here, which rgb_ and source_ may point to.
  TImBitmap rgbTemp_, bilevel_;
  std::unique_ptr<TImQuantizer> quantizer_;
  std::vector<TRGB> palette_;
  // The stored row length and the reused output row.
  std::size_t rowBytes_ = 0;
  std::vector<std::uint8_t> row_;
  // Where the whole JPEG stream landed and its length, for the old-style tags.
  std::uint32_t jpegOffset_ = 0, jpegLength_ = 0;
};

}  // namespace

// Failures show only through progress.Aborting, and params ends up holding the layout actually
// written.
void WriteTIFF(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress) {
  TiffWriter(stream, bitmap, params, progress).Run();
}

}  // namespace scalvo
