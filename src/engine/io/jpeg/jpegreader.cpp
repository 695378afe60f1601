// Decoding a JPEG into the image buffer and the file parameters record.
#include <algorithm>
#include <array>
#include <memory>

#include "engine/image/imbitmap.h"
#include "engine/io/fileparams.h"
#include "engine/io/jpeg/jpegbinding.h"
#include "engine/io/jpeg/jpegcodec.h"
#include "engine/io/jpeg/jpegquality.h"
#include "engine/io/jpeg/jpegsegments.h"
#include "engine/io/readlimits.h"
#include "engine/meta/orientation.h"
#include "engine/stream/byteorder.h"
#include "engine/stream/improgress.h"
#include "engine/stream/imstream.h"

namespace scalvo {

namespace {
// The start-of-image marker may follow this much junk.
constexpr int kStartSearchLength = 150;
constexpr int kStreamHeaderLength = 12;

struct TDecoder {
  jpeg_decompress_struct cinfo{};
  TJpegErrorManager errors;
  TJpegSource source;
  jpeg_progress_mgr monitor{};

  explicit TDecoder(bool& aborting) { cinfo.err = AttachErrorManager(errors, aborting); }
  ~TDecoder() { jpeg_destroy_decompress(&cinfo); }
  TDecoder(const TDecoder&) = delete;
  TDecoder& operator=(const TDecoder&) = delete;
};

// How the file's colour space is stored in the record and delivered by the library.
struct TColorLayout {
  TIOJPEGColorspace space;
  int samples;
  J_COLOR_SPACE output;
  TImPixelFormat format;
};

bool LayoutFor(J_COLOR_SPACE stored, bool native, TColorLayout& layout) {
  switch (stored) {
    case JCS_GRAYSCALE:
      layout = native ? TColorLayout{ioJPEG_GRAYLEV, 1, JCS_GRAYSCALE, im8g}
                      : TColorLayout{ioJPEG_GRAYLEV, 1, JCS_EXT_BGR, im24RGB};
      return true;
    case JCS_RGB:
      layout = {ioJPEG_RGB, 3, JCS_EXT_BGR, im24RGB};
      return true;
    case JCS_YCbCr:
      layout = {ioJPEG_YCbCr, 3, JCS_EXT_BGR, im24RGB};
      return true;
    case JCS_CMYK:
      layout = {ioJPEG_CMYK, 4, JCS_CMYK, native ? imCMYK : im24RGB};
      return true;
    case JCS_YCCK:
      layout = {ioJPEG_YCbCrK, 4, JCS_CMYK, native ? imCMYK : im24RGB};
      return true;
    default:
      return false;
  }
}

int ScaleDenominator(const TFileParams& params, int storedWidth, int storedHeight, int wantedWidth,
                     int wantedHeight) {
  switch (params.JPEG_Scale) {
    case ioJPEG_AUTOCALC:
      if (wantedWidth <= 0 || wantedHeight <= 0) return 1;
      for (int n = 3; n > 0; --n)
        if (storedWidth >> n >= wantedWidth && storedHeight >> n >= wantedHeight) return 1 << n;
      return 1;
    case ioJPEG_HALF:
      return 2;
    case ioJPEG_QUARTER:
      return 4;
    case ioJPEG_EIGHTH:
      return 8;
    default:
      return 1;
  }
}

// Samples stored the Adobe way (255 - ink) to blue, green, red.
void CmykRowToBgr(const std::uint8_t* cmyk, std::uint8_t* bgr, int width) {
  for (int x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    const int k = cmyk[3];
    bgr[0] = std::uint8_t(cmyk[2] * k / 255);
    bgr[1] = std::uint8_t(cmyk[1] * k / 255);
    bgr[2] = std::uint8_t(cmyk[0] * k / 255);
  }
}

// Skips a "JFIF" stream header; returns where its counted bytes end, or -1 without one.
std::int64_t SkipStreamHeader(TImStream& stream) {
  const std::int64_t start = stream.Position();
  std::array<std::uint8_t, kStreamHeaderLength> header{};
  if (stream.ReadExact(header.data(), header.size()) &&
      std::equal(header.begin(), header.begin() + 5, "JFIF"))
    return stream.Position() + GetLE32(header.data() + 8);
  stream.Seek(start);
  return -1;
}

// Moves to the start-of-image marker within the first bytes; false without one.
bool SeekStartOfImage(TImStream& stream) {
  const std::int64_t start = stream.Position();
  std::array<std::uint8_t, kStartSearchLength + 2> head{};
  const std::size_t n = stream.Read(head.data(), head.size());
  for (std::size_t i = 0; i + 2 < n && i < kStartSearchLength; ++i)
    if (head[i] == 0xFF && head[i + 1] == 0xD8 && head[i + 2] == 0xFF)
      return stream.Seek(start + i);
  return false;
}

// Every saved segment in file order, but the JFIF header: the writer makes its own.
void CollectSegments(const jpeg_decompress_struct& cinfo, TImMarkerList& list) {
  list.Clear();
  bool jfifSkipped = false;
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
    const bool jfif =
        m->marker == kMarkerAPP0 && m->data_length >= 5 && std::equal(m->data, m->data + 5, "JFIF");
    if (jfif && !jfifSkipped) {
      jfifSkipped = true;
      continue;
    }
    list.AddMarker(std::uint8_t(m->marker), m->data, int(m->data_length));
  }
}

// What the frame header tells, into the record; the output colour space, IDCT and scale
// into the decompressor.
void TakeHeader(jpeg_decompress_struct& cinfo, const TColorLayout& layout, TFileParams& params,
                int wantedWidth, int wantedHeight) {
  params.ImageCount = 1;
  params.BitsPerSample = 8;
  params.SamplesPerPixel = layout.samples;
  params.JPEG_ColorSpace = layout.space;
  cinfo.out_color_space = layout.output;
  cinfo.dct_method = DctMethod(params.JPEG_DCTMethod);
  // Without a JFIF header the density reads as 1 x 1: no resolution.
  params.DpiX = params.DpiY = 1;
  if (cinfo.saw_JFIF_marker) {
    const double factor = cinfo.density_unit == 2 ? 2.54 : 1.0;  // dots per centimetre
    params.DpiX = int(cinfo.X_density * factor);
    params.DpiY = int(cinfo.Y_density * factor);
  }
  params.ColorMap.clear();
  params.ColorMapCount = 0;
  params.JPEG_Progressive = cinfo.progressive_mode;
  params.OriginalWidth = params.Width = int(cinfo.image_width);
  params.OriginalHeight = params.Height = int(cinfo.image_height);
  if (params.JPEG_ScaleEighths >= 1 && params.JPEG_ScaleEighths <= 16) {
    // The library scales by M/8 for any M of 1..16 in the inverse DCT itself.
    cinfo.scale_num = unsigned(params.JPEG_ScaleEighths);
    cinfo.scale_denom = 8;
    params.JPEG_Scale_Used = 8;
    return;
  }
  const int denominator =
      ScaleDenominator(params, params.Width, params.Height, wantedWidth, wantedHeight);
  cinfo.scale_num = 1;
  cinfo.scale_denom = unsigned(denominator);
  params.JPEG_Scale_Used = denominator;
}

// Huffman coding spends at least one bit on every 8 x 8 block of the first scan of the
// component with the most blocks, so a whole file holds at least one byte per 512 pixels.
// Arithmetic coding has no such floor; there only the picture limit bounds the work.
constexpr std::int64_t kMaxHuffmanPixelsPerByte = 512;

// Whether the declared picture may be decoded from the dataBytes the stream holds: a
// tiny file must not make the library fill out gigapixels of missing data.
bool DecodeAllowed(const jpeg_decompress_struct& cinfo, std::int64_t dataBytes) {
  const std::int64_t width = cinfo.image_width, height = cinfo.image_height;
  if (!PictureSizeAllowed(width, height)) return false;
  return cinfo.arith_code || width * height <= dataBytes * kMaxHuffmanPixelsPerByte;
}

// Decodes the rows into a new buffer until they are done or the flag is set; fewer rows
// than the picture has set it. With a sink the rows go to it instead, through one row of
// storage.
void ReadRows(TDecoder& decoder, const TColorLayout& layout, TImBitmap& bitmap, TFileParams& params,
              TImProgress& progress, const TDecodeRowSink* sink) {
  j_decompress_ptr cinfo = &decoder.cinfo;
  if (!RunGuarded(decoder.errors, [&] { jpeg_start_decompress(cinfo); })) return;
  params.Width = int(cinfo->output_width);
  params.Height = int(cinfo->output_height);
  if (sink) {
    if (!progress.Aborting && !sink->begin(params.Width, params.Height, false))
      progress.Aborting = true;
  } else if (!progress.Aborting && !bitmap.Allocate(params.Width, params.Height, layout.format)) {
    progress.Aborting = true;
  }
  const bool convertCmyk = layout.output == JCS_CMYK && layout.format == im24RGB;
  std::vector<JSAMPLE> cmykRow(convertCmyk ? std::size_t(params.Width) * 4 : 0);
  std::vector<JSAMPLE> sinkRow(sink ? std::size_t(params.Width) * 3 : 0);
  const int width = params.Width, height = params.Height;
  RunGuarded(decoder.errors, [&] {
    while (!progress.Aborting && cinfo->output_scanline < cinfo->output_height) {
      const int y = int(cinfo->output_scanline);
      JSAMPROW target = sink ? nullptr : bitmap.ScanLine(y);
      if (sink && sink->buffer) target = sink->buffer();
      if (sink && !target) target = sinkRow.data();
      JSAMPROW row = convertCmyk ? cmykRow.data() : target;
      if (jpeg_read_scanlines(cinfo, &row, 1) != 1) break;
      if (convertCmyk) CmykRowToBgr(cmykRow.data(), target, width);
      if (sink) sink->row(target, nullptr);
      progress.Report(y + 1, height);
    }
  });
  if (cinfo->output_scanline < cinfo->output_height) progress.Aborting = true;
}

// Turns the picture upright by its EXIF orientation, which then says so.
void AdjustOrientation(TImBitmap& bitmap, TFileParams& params) {
  if (params.EXIF_Orientation <= 1) return;
  TurnUprightByOrientation(bitmap, params.EXIF_Orientation);
  params.SetEXIF_Orientation(1);
  params.Width = bitmap.Width();
  params.Height = bitmap.Height();
}

void Decode(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress,
            bool headerOnly, const TDecodeRowSink* sink = nullptr) {
  params.JPEG_WarningTot = 0;
  params.JPEG_WarningCode = 0;
  const std::int64_t streamEnd = SkipStreamHeader(stream);
  if (!SeekStartOfImage(stream)) {
    progress.Aborting = true;
    return;
  }
  const std::int64_t dataBytes = stream.Remaining();

  const int wantedWidth = params.Width, wantedHeight = params.Height;
  auto decoder = std::make_unique<TDecoder>(progress.Aborting);
  j_decompress_ptr cinfo = &decoder->cinfo;
  const bool headerRead = RunGuarded(decoder->errors, [&] {
    jpeg_create_decompress(cinfo);
    LimitResources(cinfo, decoder->monitor);
    AttachSource(cinfo, decoder->source, stream, progress.Aborting);
    jpeg_save_markers(cinfo, JPEG_COM, 0xFFFF);
    for (int app = 0; app < 16; ++app) jpeg_save_markers(cinfo, JPEG_APP0 + app, 0xFFFF);
    jpeg_read_header(cinfo, TRUE);
  });
  TColorLayout layout{};
  if (headerRead && !LayoutFor(cinfo->jpeg_color_space, params.IsNativePixelFormat, layout))
    progress.Aborting = true;  // not a colour space this system reads
  if (headerRead && !progress.Aborting) {
    TakeHeader(*cinfo, layout, params, wantedWidth, wantedHeight);
    if (!headerOnly && !DecodeAllowed(*cinfo, dataBytes))
      progress.Aborting = true;
    else if (!headerOnly)
      ReadRows(*decoder, layout, bitmap, params, progress, sink);
  }

  // Before finishing: that frees the segments the library kept.
  CollectSegments(*cinfo, params.JPEG_MarkerList);
  if (!progress.Aborting && !headerOnly)
    RunGuarded(decoder->errors, [&] { jpeg_finish_decompress(cinfo); });
  params.JPEG_WarningTot = decoder->errors.warnings;
  params.JPEG_WarningCode = decoder->errors.lastWarning;
  if (streamEnd >= 0)
    stream.Seek(streamEnd);
  else
    ReturnUnreadBytes(decoder->source);
  decoder.reset();
  ReadSegmentMetadata(params);
  if (params.JPEG_EnableAdjustOrientation && !headerOnly && !sink && !progress.Aborting)
    AdjustOrientation(bitmap, params);
}
}  // namespace

void ReadJpeg(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress,
              bool headerOnly) {
  params.JPEG_EstimatedQuality = EstimateJpegQuality(stream);
  if (params.JPEG_GetExifThumbnail && !headerOnly) {
    const std::int64_t start = stream.Position();
    const int wantedWidth = params.Width, wantedHeight = params.Height;
    Decode(stream, bitmap, params, progress, true);
    if (!progress.Aborting && !params.EXIF_Bitmap.IsEmpty()) {
      bitmap.Assign(*params.EXIF_Bitmap);
      return;
    }
    stream.Seek(start);
    progress.Aborting = false;
    params.Width = wantedWidth;
    params.Height = wantedHeight;
  }
  Decode(stream, bitmap, params, progress, headerOnly);
}

void ReadJpegRows(TImStream& stream, TFileParams& params, TImProgress& progress,
                  const TDecodeRowSink& sink) {
  params.JPEG_EstimatedQuality = EstimateJpegQuality(stream);
  TImBitmap unused;
  Decode(stream, unused, params, progress, false, &sink);
}

}  // namespace scalvo
