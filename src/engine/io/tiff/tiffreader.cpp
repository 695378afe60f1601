// Reading a TIFF directory into the image buffer and the file parameters record.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/image/imbitmap.h"
#include "engine/io/fileparams.h"
#include "engine/io/readlimits.h"
#include "engine/io/tiff/tiffcodec.h"
#include "engine/io/tiff/tiffcompress.h"
#include "engine/io/tiff/tifflayout.h"
#include "engine/io/tiff/tiffstrip.h"
#include "engine/meta/exifblock.h"
#include "engine/meta/orientation.h"
#include "engine/meta/tiffdir.h"
#include "engine/stream/improgress.h"
#include "engine/stream/imstream.h"

namespace scalvo {

namespace {

// Thumbnails larger than this on either side are refused in Run.
constexpr int kMaxThumbnailSide = 400;
// Upper bound on SamplesPerPixel, checked in PrepareDecoding.
constexpr int kMaxSamples = 16;
// No coding this reader knows expands its data more than this; a file that claims more
// pixels than its strips could hold is refused before anything is allocated.
constexpr std::uint64_t kMaxExpansion = 4096;
// A blank fax row costs one bit whatever its width.
constexpr std::uint64_t kMaxFaxExpansion = 32768;
// A fixed allowance added to the stored bytes times the expansion ratio, so a small picture is not
// refused when its pieces hold only a few bytes.
constexpr std::uint64_t kSlack = 65536;
// Zeroed bytes after band_ and piece_, because ConvertTiffRow reads past the end of a row.
constexpr int kRowPadding = 4;

// Tag numbers.
enum : std::uint16_t {
  tNewSubfileType = 254,
  tImageWidth = 256,
  tImageLength = 257,
  tBitsPerSample = 258,
  tCompression = 259,
  tPhotometric = 262,
  tFillOrder = 266,
  tDocumentName = 269,
  tImageDescription = 270,
  tStripOffsets = 273,
  tOrientation = 274,
  tSamplesPerPixel = 277,
  tRowsPerStrip = 278,
  tStripByteCounts = 279,
  tXResolution = 282,
  tYResolution = 283,
  tPlanarConfig = 284,
  tPageName = 285,
  tXPosition = 286,
  tYPosition = 287,
  tT4Options = 292,
  tT6Options = 293,
  tResolutionUnit = 296,
  tPageNumber = 297,
  tSoftware = 305,
  tPredictor = 317,
  tColorMap = 320,
  tTileWidth = 322,
  tTileLength = 323,
  tTileOffsets = 324,
  tTileByteCounts = 325,
  tSubIFDs = 330,
  tExtraSamples = 338,
  tJPEGTables = 347,
  tJPEGProc = 512,
  tJPEGInterchangeFormat = 513,
  tJPEGInterchangeFormatLength = 514,
  tYCbCrSubSampling = 530,
  tXMP = 700,
  tIPTC = 33723,
  tExifIFD = 34665,
  tICCProfile = 34675,
};

// Maps the stored compression code to the record's enumeration; T.4 is reported as two-dimensional
// when the lowest bit of its options is set.
TIOTIFFCompression CompressionFromCode(int code, int t4Options) {
  switch (code) {
    case kCompNone:
      return ioTIFF_UNCOMPRESSED;
    case kCompHuffman:
      return ioTIFF_CCITT1D;
    case kCompT4:
      return t4Options & 1 ? ioTIFF_G3FAX2D : ioTIFF_G3FAX1D;
    case kCompT6:
      return ioTIFF_G4FAX;
    case kCompLZW:
      return ioTIFF_LZW;
    case kCompOldJPEG:
      return ioTIFF_OLDJPEG;
    case kCompJPEG:
      return ioTIFF_JPEG;
    case kCompPackBits:
      return ioTIFF_PACKBITS;
    case kCompAdobeDeflate:
      return ioTIFF_ZIP;
    case kCompDeflate:
      return ioTIFF_DEFLATE;
    default:
      return ioTIFF_UNKNOWN;
  }
}

// Codes 0 to 6 map over by value and 8 becomes CIELab; any other code is reported as RGB.
TIOTIFFPhotometInterpret PhotometricFromCode(int code) {
  if (code == kPhotoCIELab) return ioTIFF_CIELAB;
  if (code >= 0 && code <= 6) return TIOTIFFPhotometInterpret(code);
  return ioTIFF_RGB;
}

std::uint8_t Clamp255(double v) {
  // Rounds to the nearest integer and clamps to 0..255 before narrowing.
  return std::uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

// Where the pieces (strips or tiles) of the picture lie.
struct TPieces {
  bool tiled = false;
  int pieceWidth = 0;   // the picture width for strips
  int pieceLength = 0;  // rows per strip or tile length
  // across and down count pieces per row and per column of the picture; planes is the sample count
  // for separate planes, else 1.
  int across = 1, down = 1, planes = 1;
  // Indexed plane first, then row of pieces, then column, as DecodeBand computes it.
  std::vector<std::int64_t> offsets, counts;
};

// Run drives the steps in a fixed order: ReadTags fills the members and the record,
// PrepareDecoding checks the sizes against the file and allocates, and Decode fills the buffer
// band by band. Each step reads state the one before it set, so the order cannot change.
class TiffReader {
 public:
  TiffReader(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress)
      : stream_(stream), bitmap_(bitmap), params_(params), progress_(progress) {}

  void Run(bool headerOnly) {
    // reader lives in this frame, and reader_ points at it only while Run is running.
    const TTiffReader reader(stream_, stream_.Position());
    // Every failure goes through Fail, which sets Aborting; whatever was put into the record
    // before the failure stays there.
    if (!reader.IsValid()) return Fail();
    reader_ = &reader;
    const std::vector<std::uint32_t> chain = reader.Chain();
    // The image count is recorded before the index check, so it is set even when the index is out
    // of range.
    params_.SetImageCount(int(chain.size()));
    const int index = params_.TIFF_ImageIndex;
    if (index < 0 || index >= int(chain.size())) return Fail();
    const TTiffDirectory main = reader.ReadDirectory(chain[std::size_t(index)]);
    TTiffDirectory dir = main;
    // A sub-directory replaces the main one for pixels and tags, while EXIF, IPTC-free main tags
    // such as the EXIF link are still taken from the main directory.
    if (params_.TIFF_SubIndex >= 0) {
      const std::vector<std::int64_t> subs = main.Integers(tSubIFDs);
      if (params_.TIFF_SubIndex >= int(subs.size())) return Fail();
      dir = reader.ReadDirectory(std::uint32_t(subs[std::size_t(params_.TIFF_SubIndex)]));
    }
    ReadExifTags(reader, main, params_);
    params_.ApplyEXIFFields();
    params_.EXIF_HasEXIFData = main.Has(tExifIFD);
    if (!ReadTags(dir)) return Fail();
    // headerOnly stops after the tags: no size check, no allocation, no decoding.
    if (headerOnly) return;
    if (params_.GetThumbnail && (width_ > kMaxThumbnailSide || height_ > kMaxThumbnailSide))
      return Fail();
    if (!PrepareDecoding(dir)) return Fail();
    Decode();
    // Orientation is applied only after a decode that did not abort; the record then says 1 and
    // takes the turned size, as width and height may have swapped.
    if (!progress_.Aborting && params_.TIFF_EnableAdjustOrientation && orientation_ > 1) {
      TurnUprightByOrientation(bitmap_, orientation_);
      params_.SetTIFF_Orientation(1);
      params_.Width = bitmap_.Width();
      params_.Height = bitmap_.Height();
    }
  }

 private:
  void Fail() { progress_.Aborting = true; }

  // Fails only on a missing, non-positive or oversized width or height; every other tag falls back
  // to a default.
  bool ReadTags(const TTiffDirectory& dir) {
    const std::int64_t width = dir.Integer(tImageWidth, 0);
    const std::int64_t height = dir.Integer(tImageLength, 0);
    if (width <= 0 || height <= 0 || width > std::numeric_limits<int>::max() ||
        height > std::numeric_limits<int>::max())
      return false;
    width_ = int(width);
    height_ = int(height);
    samples_ = int(dir.Integer(tSamplesPerPixel, 1));
    bits_ = int(dir.Integer(tBitsPerSample, 1));
    compression_ = int(dir.Integer(tCompression, kCompNone));
    photometric_ = int(dir.Integer(tPhotometric, kPhotoRGB));
    planar_ = int(dir.Integer(tPlanarConfig, 1));
    orientation_ = int(dir.Integer(tOrientation, 1));
    predictor_ = int(dir.Integer(tPredictor, 1));
    t4Options_ = int(dir.Integer(tT4Options, 0));
    fillOrder_ = int(dir.Integer(tFillOrder, 1));
    // Any FillOrder other than 1 or 2 is treated as 1.
    if (fillOrder_ != 1 && fillOrder_ != 2) fillOrder_ = 1;
    // A bilevel picture that calls itself RGB: fax codings mean white-is-zero.
    if (samples_ == 1 && bits_ == 1 && photometric_ == kPhotoRGB)
      photometric_ = compression_ >= kCompNone && compression_ <= kCompT6 ? kPhotoWhiteIsZero
                                                                          : kPhotoBlackIsZero;

    TFileParams& p = params_;
    p.BitsPerSample = bits_;
    p.SamplesPerPixel = samples_;
    p.Width = p.OriginalWidth = width_;
    p.Height = p.OriginalHeight = height_;
    p.TIFF_ByteOrder = reader_->BigEndian() ? ioBigEndian : ioLittleEndian;
    p.SetTIFF_Orientation(orientation_);
    p.TIFF_Compression = CompressionFromCode(compression_, t4Options_);
    p.TIFF_PhotometInterpret = PhotometricFromCode(photometric_);
    p.TIFF_PlanarConf = planar_;
    p.TIFF_DocumentName = dir.Text(tDocumentName);
    p.TIFF_ImageDescription = dir.Text(tImageDescription);
    p.TIFF_PageName = dir.Text(tPageName);
    // Elements 0 and 1 of PageNumber are the page number and page count, -1 when absent.
    p.TIFF_PageNumber = int(dir.Integer(tPageNumber, -1, 0));
    p.TIFF_PageCount = int(dir.Integer(tPageNumber, -1, 1));
    p.TIFF_FillOrder = fillOrder_;
    p.TIFF_NewSubfileType = int(dir.Integer(tNewSubfileType, 0));
    // ResolutionUnit 3 is centimetres, turned into inches by multiplying by 2.54; any other unit
    // is taken as inches.
    const double toInch = dir.Integer(tResolutionUnit, 2) == 3 ? 2.54 : 1;
    p.SetEXIF_XResolution(
        SaneResolution(dir.Number(tXResolution, kDefaultDpi) * toInch, kDefaultDpi));
    p.SetEXIF_YResolution(
        SaneResolution(dir.Number(tYResolution, kDefaultDpi) * toInch, kDefaultDpi));
    // Positions use the same factor and are truncated to whole numbers.
    p.TIFF_XPos = int(dir.Number(tXPosition, 0) * toInch);
    p.TIFF_YPos = int(dir.Number(tYPosition, 0) * toInch);

    p.ColorMap.clear();
    p.ColorMapCount = 0;
    // The map holds three blocks of 2^bits 16-bit values, red, green and blue; each entry keeps
    // the high byte, and at most 256 entries are kept, so a 16-bit palette keeps 256 of 65536.
    if (photometric_ == kPhotoPalette && bits_ >= 1 && bits_ <= 16) {
      const std::vector<std::int64_t> map = dir.Integers(tColorMap);
      const std::size_t entries = std::size_t(1) << bits_;
      // A map shorter than three blocks leaves colorMap_ empty, which PrepareDecoding then refuses
      // for the palette kinds.
      if (map.size() >= 3 * entries) {
        colorMap_.resize(std::min<std::size_t>(entries, 256));
        for (std::size_t i = 0; i < colorMap_.size(); ++i)
          colorMap_[i] = {std::uint8_t(map[2 * entries + i] >> 8),
                          std::uint8_t(map[entries + i] >> 8), std::uint8_t(map[i] >> 8)};
        p.ColorMap = colorMap_;
        p.ColorMapCount = int(colorMap_.size());
      }
    }
    const std::vector<std::uint8_t> iptc = dir.Bytes(tIPTC);
    if (!iptc.empty()) p.IPTC_Info.LoadFromStandardBuffer(iptc.data(), iptc.size());
    const std::vector<std::uint8_t> xmp = dir.Bytes(tXMP);
    p.XMP_Info.assign(xmp.begin(), xmp.end());
    p.InputICCProfile.data = dir.Bytes(tICCProfile);
    // Kept for the lookMolli test in PrepareDecoding.
    software_ = dir.Text(tSoftware);
    return true;
  }

  // Checks the declared geometry against the file and sets up the pieces, the row layout
  // and the buffer. False when the picture cannot be decoded or the file cannot hold it.
  bool PrepareDecoding(const TTiffDirectory& dir) {
    if (!PictureSizeAllowed(width_, height_)) return false;
    if (samples_ < 1 || samples_ > kMaxSamples || bits_ < 1 || bits_ > 16) return false;
    // Chunky is assumed unless PlanarConfig is 2; with one sample the two layouts are the same.
    if (planar_ != 2 || samples_ == 1) planar_ = 1;
    // Old-style JPEG: the picture is one whole JPEG stream whose place tag 513 gives.
    const std::int64_t interchange = dir.Integer(tJPEGInterchangeFormat, -1);
    // Old-style JPEG is recognised by its compression code, or by an interchange offset with
    // JPEGProc below 2 unless the compression is LZW.
    const bool oldJpeg =
        compression_ == kCompOldJPEG ||
        (interchange >= 0 && compression_ != kCompLZW && dir.Integer(tJPEGProc, 1) < 2);
    if (oldJpeg) {
      // Without an interchange stream the tables are rebuilt from tags; from here on both routes
      // decode as new-style JPEG in chunky rows.
      if (interchange < 0 && !ReadOldJpegTables(dir)) return false;
      compression_ = kCompJPEG;
      planar_ = 1;
    }
    if (!IsSupportedCompression(compression_)) return false;

    // YCbCr stored without JPEG comes in blocks of subsampled chroma; it is turned into
    // R, G, B before the rows are converted.
    const bool jpeg = compression_ == kCompJPEG;
    // JPEG codes its own YCbCr, so the chroma-block path is taken only for other compressions.
    ycbcr_ = photometric_ == kPhotoYCbCr && !jpeg;
    if (ycbcr_) {
      subH_ = int(dir.Integer(tYCbCrSubSampling, 2, 0));
      subV_ = int(dir.Integer(tYCbCrSubSampling, 2, 1));
      // A subsampling of 0 falls back to 2, as when the tag is absent.
      if (subH_ == 0) subH_ = 2;
      if (subV_ == 0) subV_ = 2;
      if (samples_ != 3 || bits_ != 8 || planar_ != 1 || (subH_ != 1 && subH_ != 2 && subH_ != 4) ||
          (subV_ != 1 && subV_ != 2 && subV_ != 4))
        return false;
    }

    TPieces& pc = pieces_;
    // wholeStream reads the interchange stream as one strip covering the whole picture, even when
    // tile tags are present.
    const bool wholeStream = oldJpeg && interchange >= 0;
    pc.tiled = !wholeStream && (dir.Has(tTileOffsets) || dir.Has(tTileWidth));
    if (wholeStream) {
      pc.pieceWidth = width_;
      pc.pieceLength = height_;
      pc.offsets = {interchange};
      // Writers often leave the length out: the stream then runs to the end of the file,
      // and the JPEG decoder stops at its end marker.
      std::int64_t length = dir.Integer(tJPEGInterchangeFormatLength, 0);
      if (length <= 0 && std::uint64_t(interchange) < reader_->Size())
        length = std::int64_t(reader_->Size() - std::uint64_t(interchange));
      pc.counts = {length};
    } else if (pc.tiled) {
      // Tile sizes are clamped to 2^24 so the later products stay within 64 bits.
      pc.pieceWidth = int(std::clamp<std::int64_t>(dir.Integer(tTileWidth, 0), 0, 1 << 24));
      pc.pieceLength = int(std::clamp<std::int64_t>(dir.Integer(tTileLength, 0), 0, 1 << 24));
      // Tiled YCbCr without JPEG is not decoded.
      if (pc.pieceWidth <= 0 || pc.pieceLength <= 0 || ycbcr_) return false;
      pc.offsets = dir.Integers(tTileOffsets);
      pc.counts = dir.Integers(tTileByteCounts);
    } else {
      pc.pieceWidth = width_;
      const std::int64_t rows = dir.Integer(tRowsPerStrip, height_);
      // A RowsPerStrip of 0, below 0 or above the height means one strip of the whole height.
      pc.pieceLength = rows <= 0 || rows > height_ ? height_ : int(rows);
      // Every strip except a single whole-picture one must hold whole chroma blocks: 16 rows with
      // subV 2 pass, 15 do not.
      if (ycbcr_ && pc.pieceLength % subV_ != 0 && pc.pieceLength != height_) return false;
      pc.offsets = dir.Integers(tStripOffsets);
      pc.counts = dir.Integers(tStripByteCounts);
    }
    // Ceiling divisions: a width of 1000 with 256-wide tiles gives 4 across.
    pc.across = int((std::int64_t(width_) + pc.pieceWidth - 1) / pc.pieceWidth);
    pc.down = int((std::int64_t(height_) + pc.pieceLength - 1) / pc.pieceLength);
    pc.planes = planar_ == 2 ? samples_ : 1;
    const std::uint64_t pieceCount = std::uint64_t(pc.across) * pc.down * pc.planes;
    if (pc.offsets.empty()) return false;

    // Bytes of one stored row of a piece; 64-bit arithmetic, checked before any allocation.
    const int pieceSamples = planar_ == 2 ? 1 : samples_;
    // Rows round up to whole bytes: 10 pixels of one 1-bit sample give 2 bytes.
    pieceRowBytes_ = (std::uint64_t(pc.pieceWidth) * pieceSamples * bits_ + 7) / 8;
    // A YCbCr block row holds subH x subV luma samples plus Cb and Cr per block: width 7 with 2 x
    // 2 gives 4 blocks of 6, 24 bytes.
    if (ycbcr_) pieceRowBytes_ = std::uint64_t((width_ + subH_ - 1) / subH_) * (subH_ * subV_ + 2);
    const std::uint64_t pieceRows =
        ycbcr_ ? std::uint64_t(pc.pieceLength + subV_ - 1) / subV_ : std::uint64_t(pc.pieceLength);
    // Tile rows must be whole bytes so Place can copy them at byte offsets.
    if (pc.tiled && (std::uint64_t(pc.pieceWidth) * pieceSamples * bits_) % 8 != 0) return false;
    const std::uint64_t pieceBytes = pieceRowBytes_ * pieceRows;
    // rowBytes_ is one interleaved row of the whole picture, the unit of band_.
    rowBytes_ = (std::uint64_t(width_) * samples_ * bits_ + 7) / 8;

    const bool fax =
        compression_ == kCompHuffman || compression_ == kCompT4 || compression_ == kCompT6;
    std::uint64_t stored = 0;
    // Every piece the picture needs must lie inside the file; a missing byte count is allowed only
    // uncompressed, where it is taken as one full piece.
    for (std::size_t i = 0; i < pc.offsets.size() && i < pieceCount; ++i) {
      const std::int64_t count = i < pc.counts.size()        ? pc.counts[i]
                                 : compression_ == kCompNone ? std::int64_t(pieceBytes)
                                                             : -1;
      if (pc.offsets[i] < 0 || count < 0 || std::uint64_t(pc.offsets[i]) > reader_->Size() ||
          std::uint64_t(count) > reader_->Size() - std::uint64_t(pc.offsets[i]))
        return false;  // a piece that lies outside the file
      stored += std::uint64_t(count);
    }
    // Compressed pieces cannot be read without a byte count, so fewer counts than offsets fails.
    if (pc.counts.size() < pc.offsets.size() && compression_ != kCompNone) return false;
    const std::uint64_t needed = pieceBytes * pieceCount;
    // Uncompressed: the last strip may be short by up to one strip.
    const std::uint64_t ratio = compression_ == kCompNone ? 1
                                : fax                     ? kMaxFaxExpansion
                                                          : kMaxExpansion;
    const std::uint64_t slack = kSlack + (compression_ == kCompNone ? pieceBytes : 0);
    // needed / pieceCount differing from pieceBytes catches a product that overflowed 64 bits.
    if (pieceBytes == 0 || needed / pieceCount != pieceBytes || needed > stored * ratio + slack)
      return false;

    coding_.compression = compression_;
    // Bits are reversed at strip level only for uncompressed data up to 8 bits; the fax decoders
    // get FillOrder separately through faxFillOrder2.
    coding_.reverseBits = fillOrder_ == 2 && compression_ == kCompNone && bits_ <= 8;
    coding_.faxFillOrder2 = fillOrder_ == 2;
    coding_.faxOptions = std::uint32_t(compression_ == kCompT4   ? t4Options_
                                       : compression_ == kCompT6 ? dir.Integer(tT6Options, 0)
                                                                 : 0);
    coding_.width = pc.pieceWidth;
    coding_.rowBytes = std::size_t(pieceRowBytes_);
    coding_.jpegTables = dir.Bytes(tJPEGTables);
    TTiffRowLayout& l = layout_;
    l.photometric = photometric_;
    if (jpeg) {
      switch (photometric_) {
        case kPhotoYCbCr:
          // Old-style JPEG tables come with the tags' reference range, which the
          // conversion to R, G, B then applies.
          coding_.jpegSpace = oldJpegYCbCr_ ? TJpegSamples::YCbCr : TJpegSamples::YCbCrAsRGB;
          // The JPEG decoder delivers R, G, B here, so the row layout is told RGB.
          l.photometric = kPhotoRGB;
          break;
        case kPhotoSeparated:
          coding_.jpegSpace = TJpegSamples::CMYK;
          break;
        default:
          coding_.jpegSpace = pieceSamples == 1 ? TJpegSamples::Grey : TJpegSamples::RGB;
      }
      // JPEG is accepted only with 8-bit samples.
      if (bits_ != 8) return false;
    }
    if (ycbcr_) l.photometric = kPhotoRGB;
    l.samples = samples_;
    l.bits = bits_;
    l.colorMap = colorMap_;
    // ExtraSamples equal to 1 marks the alpha as associated, which makes the converter
    // unpremultiply.
    l.associated = dir.Integer(tExtraSamples, 0) == 1;
    // Compares the first 15 characters of Software with the marker; a shorter string does not
    // match.
    l.lookMolli = software_.compare(0, 15, "Look@Molli v1.1") == 0;
    // Every decoder delivers the raster bits as stored, fax ones included.
    l.invertBilevel = photometric_ == kPhotoWhiteIsZero;
    ChooseRowLayout(l, params_.IsNativePixelFormat);
    // Only 8- and 16-bit separate planes are interleaved.
    if (planar_ == 2 && bits_ != 8 && bits_ != 16) l.kind = TTiffRowKind::None;
    // Palette kinds cannot convert without a colour map, so a missing or short map fails here.
    if ((l.kind == TTiffRowKind::Palette || l.kind == TTiffRowKind::Palette1 ||
         l.kind == TTiffRowKind::PaletteAlpha8) &&
        colorMap_.empty())
      return false;

    if (!bitmap_.Allocate(width_, height_, l.format)) return false;
    // The 8-bit palette buffer gets the map, padded to 256 entries with default TRGB values.
    if (l.format == im8p) {
      for (int i = 0; i < 256; ++i)
        bitmap_.SetPalette(i, i < int(colorMap_.size()) ? colorMap_[std::size_t(i)] : TRGB{});
      bitmap_.SetPaletteUsed(int(colorMap_.size()));
    }
    // Thumbnails start from a zeroed buffer, so rows that are never decoded stay 0.
    if (params_.GetThumbnail) bitmap_.Fill(0);
    if (l.alpha) bitmap_.AlphaChannel().SetFull(false);
    return true;
  }

  // Reads piece `index` into out (rows of pieceRowBytes_); false when it is damaged.
  bool ReadPiece(std::size_t index, int rows, std::uint8_t* out) {
    const TPieces& pc = pieces_;
    if (index >= pc.offsets.size()) return false;
    // Without a byte count the piece is read as rows x pieceRowBytes_ bytes; only uncompressed
    // pieces get past PrepareDecoding that way.
    const std::uint64_t length =
        index < pc.counts.size() ? std::uint64_t(pc.counts[index]) : pieceRowBytes_ * rows;
    // raw_ is reused for every piece, so its storage grows to the largest one.
    raw_.resize(std::size_t(length));
    if (!reader_->ReadAt(std::uint64_t(pc.offsets[index]), raw_.data(), raw_.size())) return false;
    bool damaged = false;
    DecompressStrip(coding_, raw_, rows, out, damaged);
    // The rows decoded before damage stay in out, and the caller still converts them.
    return !damaged;
  }

  // Byte order, predictor and chroma blocks of stored rows, in place.
  void FinishRows(std::uint8_t* rows, int count, int pixels, int samples) {
    // Big-endian 16-bit samples are swapped byte pair by byte pair over every row before
    // differencing, which adds whole words.
    if (bits_ == 16 && reader_->BigEndian()) {
      const std::size_t words = std::size_t(count) * std::size_t(pieceRowBytes_) / 2;
      for (std::size_t i = 0; i < words; ++i) std::swap(rows[2 * i], rows[2 * i + 1]);
    }
    const bool differenced =
        predictor_ == 2 && (compression_ == kCompLZW || compression_ == kCompAdobeDeflate ||
                            compression_ == kCompDeflate);
    // Predictor 2 is undone only after LZW and Deflate and only for 8 or 16 bits; other
    // combinations stay as stored.
    if (differenced && (bits_ == 8 || bits_ == 16))
      for (int r = 0; r < count; ++r)
        UndoHorizontalDifferencing(rows + std::size_t(r) * pieceRowBytes_, pixels, samples, bits_);
    // Old-style JPEG YCbCr rows are converted pixel by pixel with the ranges and weights from the
    // tags.
    if (oldJpegYCbCr_)
      for (int r = 0; r < count; ++r) {
        std::uint8_t* px = rows + std::size_t(r) * pieceRowBytes_;
        for (int x = 0; x < pixels; ++x, px += 3) ToRGB(px);
      }
  }

  // One pixel of Y, Cb, Cr in the tags' reference range and luma weights to R, G, B.
  void ToRGB(std::uint8_t* px) const {
    const double* rbw = referenceBlackWhite_;
    auto scaled = [](double v, double black, double white, double range) {
      // Maps a sample from its black-to-white range onto 0..range; equal ends only subtract black,
      // avoiding a division by zero. With the default ranges Cb 128 gives 0 and 255 gives 127.
      return white == black ? v - black : (v - black) * range / (white - black);
    };
    const double y = scaled(px[0], rbw[0], rbw[1], 255);
    const double cb = scaled(px[1], rbw[2], rbw[3], 127);
    const double cr = scaled(px[2], rbw[4], rbw[5], 127);
    const double lr = lumaWeights_[0], lg = lumaWeights_[1], lb = lumaWeights_[2];
    // R and B each come from Y and one chroma; G is Y with the R and B shares removed, and a zero
    // green weight falls back to Y. With the defaults, Y 100 and Cr 10 give R = 100 + 1.402 x 10 =
    // 114.02.
    const double r = y + (2 - 2 * lr) * cr, b = y + (2 - 2 * lb) * cb;
    const double g = lg == 0 ? y : (y - lb * b - lr * r) / lg;
    px[0] = Clamp255(r);
    px[1] = Clamp255(g);
    px[2] = Clamp255(b);
  }

  // The quantization and Huffman tables of an old-style JPEG kept in tags 519 to 521, as
  // JPEG segments; false when they are missing or do not lie inside the file.
  bool ReadOldJpegTables(const TTiffDirectory& dir) {
    const int components = samples_;
    // Only one- or three-component 8-bit streams are rebuilt from tags.
    if ((components != 1 && components != 3) || bits_ != 8) return false;
    const std::vector<std::int64_t> q = dir.Integers(519), dc = dir.Integers(520),
                                    ac = dir.Integers(521);
    if (int(q.size()) < components || int(dc.size()) < components || int(ac.size()) < components)
      return false;
    TOldJpegHeader& h = coding_.oldJpeg;
    h.tables.clear();
    for (int c = 0; c < components; ++c) {
      std::uint8_t table[64];
      if (q[std::size_t(c)] < 0 || !reader_->ReadAt(std::uint64_t(q[std::size_t(c)]), table, 64))
        return false;
      // Each quantization table becomes a JPEG DQT segment: marker FF DB, length 67 (2 + 1 + 64),
      // then the table number c.
      h.tables.insert(h.tables.end(), {0xFF, 0xDB, 0, 67, std::uint8_t(c)});
      h.tables.insert(h.tables.end(), table, table + 64);
    }
    for (int kind = 0; kind < 2; ++kind)
      for (int c = 0; c < components; ++c) {
        const std::int64_t at = (kind == 0 ? dc : ac)[std::size_t(c)];
        std::uint8_t counts[16];
        if (at < 0 || !reader_->ReadAt(std::uint64_t(at), counts, 16)) return false;
        std::size_t total = 0;
        for (std::uint8_t n : counts) total += n;
        // Sixteen counts give the number of codes of each length; more than 256 values in all is
        // refused.
        if (total > 256) return false;
        std::vector<std::uint8_t> values(total);
        if (!reader_->ReadAt(std::uint64_t(at) + 16, values.data(), total)) return false;
        // A DHT length covers the length field, the class and number byte, the 16 counts and the
        // values: 12 values give 31.
        const std::size_t length = 2 + 1 + 16 + total;
        // The class and number byte puts DC (0) or AC (1) in the high nibble and the component in
        // the low one.
        h.tables.insert(h.tables.end(), {0xFF, 0xC4, std::uint8_t(length >> 8),
                                         std::uint8_t(length), std::uint8_t(kind << 4 | c)});
        h.tables.insert(h.tables.end(), counts, counts + 16);
        h.tables.insert(h.tables.end(), values.begin(), values.end());
      }
    h.components = components;
    // Sampling factors of three-component streams come from YCbCrSubSampling clamped to 1..4; grey
    // uses 1 x 1.
    h.lumaH = components == 3 ? std::clamp(int(dir.Integer(tYCbCrSubSampling, 2, 0)), 1, 4) : 1;
    h.lumaV = components == 3 ? std::clamp(int(dir.Integer(tYCbCrSubSampling, 2, 1)), 1, 4) : 1;
    h.restartInterval = int(std::clamp<std::int64_t>(dir.Integer(515, 0), 0, 65535));
    oldJpegYCbCr_ = components == 3 && photometric_ == kPhotoYCbCr;
    static constexpr double kDefaultRange[6] = {0, 255, 128, 255, 128, 255};
    static constexpr double kDefaultWeights[3] = {0.299, 0.587, 0.114};
    // The reference range and luma weights are read element by element, each falling back to its
    // default.
    for (int i = 0; i < 6; ++i) referenceBlackWhite_[i] = dir.Number(532, kDefaultRange[i], i);
    for (int i = 0; i < 3; ++i) lumaWeights_[i] = dir.Number(529, kDefaultWeights[i], i);
    return true;
  }

  // Blocks of subsampled chroma into rows of R, G, B.
  void YCbCrToRGB(const std::uint8_t* blocks, int rows, std::uint8_t* out) {
    // Each block holds subH x subV luma samples then Cb and Cr; pixels past the picture's right
    // edge or past rows are skipped.
    const int unitsAcross = (width_ + subH_ - 1) / subH_;
    const std::size_t unit = std::size_t(subH_) * subV_ + 2;
    for (int by = 0; by * subV_ < rows; ++by) {
      const std::uint8_t* u = blocks + std::size_t(by) * pieceRowBytes_;
      for (int bx = 0; bx < unitsAcross; ++bx, u += unit) {
        const double cb = u[unit - 2] - 128.0, cr = u[unit - 1] - 128.0;
        for (int j = 0; j < subV_; ++j) {
          const int y = by * subV_ + j;
          if (y >= rows) break;
          for (int i = 0; i < subH_; ++i) {
            const int x = bx * subH_ + i;
            if (x >= width_) break;
            const double luma = u[j * subH_ + i];
            // Output rows lie rowBytes_ apart in band_, three bytes per pixel.
            std::uint8_t* px = out + std::size_t(y) * rowBytes_ + std::size_t(x) * 3;
            // These weights are fixed, unlike ToRGB's: Cr 138 with luma 100 gives R = 100 + 1.402
            // x 10 = 114.
            px[0] = Clamp255(luma + 1.402 * cr);
            px[1] = Clamp255(luma - 0.34414 * cb - 0.71414 * cr);
            px[2] = Clamp255(luma + 1.772 * cb);
          }
        }
      }
    }
  }

  // Decodes band `band` (one row of pieces) into band_; returns whether all of it was good.
  bool DecodeBand(int band, int rows) {
    const TPieces& pc = pieces_;
    const std::size_t pieceRows =
        ycbcr_ ? std::size_t((rows + subV_ - 1) / subV_) : std::size_t(rows);
    // Plain strips decode straight into band_; tiles, separate planes and YCbCr go through piece_
    // first.
    const bool direct = !pc.tiled && pc.planes == 1 && !ycbcr_;
    bool good = true;
    for (int across = 0; across < pc.across; ++across) {
      for (int plane = 0; plane < pc.planes; ++plane) {
        // Plane-major index: with 2 bands down and 3 across, plane 1, band 0, column 2 is (1 x 2 +
        // 0) x 3 + 2 = 8.
        const std::size_t index =
            (std::size_t(plane) * pc.down + std::size_t(band)) * pc.across + std::size_t(across);
        // A tile is as long as the tile length even where the picture ends.
        const int pieceLength = pc.tiled ? pc.pieceLength : int(pieceRows);
        std::uint8_t* target = direct ? band_.data() : piece_.data();
        // The target is cleared first so a short or failing piece leaves zeros.
        std::memset(target, 0, std::size_t(pieceLength) * pieceRowBytes_);
        // A damaged piece is still placed and converted; Decode stops only after the band has been
        // written.
        if (!ReadPiece(index, pieceLength, target)) good = false;
        if (ycbcr_) {
          // YCbCr strips go straight into band_ as R, G, B, with no byte order or predictor work.
          YCbCrToRGB(target, rows, band_.data());
          continue;
        }
        FinishRows(target, pieceLength, pc.pieceWidth, pc.planes == 1 ? samples_ : 1);
        if (!direct) Place(across, plane, rows);
      }
    }
    return good;
  }

  // Copies the decoded piece into its columns (and for separate planes its sample) of band_.
  void Place(int across, int plane, int rows) {
    const TPieces& pc = pieces_;
    // x0 is in pixels; columns trims the last column of tiles to the picture's edge.
    const int x0 = across * pc.pieceWidth;
    const int columns = std::min(pc.pieceWidth, width_ - x0);
    if (pc.planes == 1) {
      const std::size_t bytes = std::size_t((std::uint64_t(columns) * samples_ * bits_ + 7) / 8);
      // Chunky pieces land at bit offset x0 x samples x bits, which is whole bytes because tile
      // rows were checked to be whole bytes.
      const std::size_t start = std::size_t(std::uint64_t(x0) * samples_ * bits_ / 8);
      for (int r = 0; r < rows; ++r)
        std::memcpy(band_.data() + std::size_t(r) * rowBytes_ + start,
                    piece_.data() + std::size_t(r) * pieceRowBytes_, bytes);
      return;
    }
    if (bits_ != 8 && bits_ != 16) return;
    const std::size_t size = std::size_t(bits_ / 8);
    for (int r = 0; r < rows; ++r) {
      const std::uint8_t* in = piece_.data() + std::size_t(r) * pieceRowBytes_;
      // Separate planes scatter each sample to its slot: with 3 samples of 8 bits, plane 1 at
      // pixel x goes to byte 3x + 1.
      std::uint8_t* out = band_.data() + std::size_t(r) * rowBytes_ +
                          (std::size_t(x0) * samples_ + std::size_t(plane)) * size;
      for (int x = 0; x < columns; ++x, in += size, out += size * samples_)
        std::memcpy(out, in, size);
    }
  }

  void Decode() {
    const TPieces& pc = pieces_;
    const std::size_t pieceRows =
        ycbcr_ ? std::size_t((pc.pieceLength + subV_ - 1) / subV_) : std::size_t(pc.pieceLength);
    // band_ holds one full piece length of picture rows plus padding for the row converter.
    band_.assign(std::size_t(rowBytes_) * std::size_t(pc.pieceLength) + kRowPadding, 0);
    if (pc.tiled || pc.planes > 1 || ycbcr_)
      piece_.assign(std::size_t(pieceRowBytes_) * pieceRows + kRowPadding, 0);
    TImBitmap* alpha = layout_.alpha ? bitmap_.AlphaChannelOpt() : nullptr;
    for (int band = 0; band < pc.down; ++band) {
      const int y0 = band * pc.pieceLength;
      const int rows = std::min(pc.pieceLength, height_ - y0);
      const bool good = DecodeBand(band, rows);
      // Rows of a damaged band are still converted, so what was decoded shows; an abort set during
      // progress reporting stops the loop.
      for (int r = 0; r < rows && !progress_.Aborting; ++r) {
        const int y = y0 + r;
        ConvertTiffRow(layout_, band_.data() + std::size_t(r) * rowBytes_, width_,
                       bitmap_.ScanLine(y), alpha ? alpha->ScanLine(y) : nullptr);
        progress_.Report(y + 1, height_);
      }
      // A damaged band aborts only after its rows are written, leaving the rest of the buffer as
      // allocated.
      if (!good) progress_.Aborting = true;
      if (progress_.Aborting) return;
    }
  }

  TImStream& stream_;
  TImBitmap& bitmap_;
  TFileParams& params_;
  TImProgress& progress_;
  const TTiffReader* reader_ = nullptr;

  int width_ = 0, height_ = 0, samples_ = 1, bits_ = 1, compression_ = kCompNone;
  int photometric_ = kPhotoRGB, planar_ = 1, orientation_ = 1, predictor_ = 1;
  int t4Options_ = 0, fillOrder_ = 1;
  bool ycbcr_ = false;
  bool oldJpegYCbCr_ = false;
  double referenceBlackWhite_[6] = {0, 255, 128, 255, 128, 255};
  double lumaWeights_[3] = {0.299, 0.587, 0.114};
  int subH_ = 2, subV_ = 2;
  std::string software_;
  std::vector<TRGB> colorMap_;

  TPieces pieces_;
  TStripCoding coding_;
  TTiffRowLayout layout_;
  std::uint64_t pieceRowBytes_ = 0;
  std::uint64_t rowBytes_ = 0;
  std::vector<std::uint8_t> raw_, band_, piece_;
};

}  // namespace

void ReadTIFF(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress,
              bool headerOnly) {
  TiffReader(stream, bitmap, params, progress).Run(headerOnly);
}

}  // namespace scalvo
