/*
 * Decodes and encodes bare JPEG streams as interleaved 8-bit samples in a colour space the caller
 * names, with library errors caught by RunGuarded. Each call builds its own decoder or encoder
 * holder. The holder's destructor releases the library state and, for encoding, the memory buffer
 * the stream was written into.
 */
#include "engine/io/jpeg/jpegsamples.h"

#include <algorithm>
#include <memory>

#include "engine/io/jpeg/jpegbinding.h"

namespace scalvo {

namespace {
struct TRawDecoder {
  jpeg_decompress_struct cinfo{};
  TJpegErrorManager errors;
  jpeg_progress_mgr monitor{};
  bool aborting = false;
  TRawDecoder() { cinfo.err = AttachErrorManager(errors, aborting); }
  ~TRawDecoder() { jpeg_destroy_decompress(&cinfo); }
  TRawDecoder(const TRawDecoder&) = delete;
  TRawDecoder& operator=(const TRawDecoder&) = delete;
};

struct TRawEncoder {
  jpeg_compress_struct cinfo{};
  TJpegErrorManager errors;
  bool aborting = false;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  TRawEncoder() { cinfo.err = AttachErrorManager(errors, aborting); }
  ~TRawEncoder() {
    jpeg_destroy_compress(&cinfo);
    free(buffer);  // allocated by the library's memory destination
  }
  TRawEncoder(const TRawEncoder&) = delete;
  TRawEncoder& operator=(const TRawEncoder&) = delete;
};

// The count is both compared with the stream's components and used as bytes per pixel when sizing
// rows.
int Components(TJpegSamples space) {
  switch (space) {
    case TJpegSamples::Grey:
      return 1;
    case TJpegSamples::CMYK:
      return 4;
    default:
      return 3;
  }
}
}  // namespace

int DecodeJpegSamples(const std::vector<std::uint8_t>& tables, const std::uint8_t* data,
                      std::size_t length, TJpegSamples space, int width, int maxRows,
                      std::uint8_t* out, std::size_t rowBytes) {
  auto decoder = std::make_unique<TRawDecoder>();
  j_decompress_ptr cinfo = &decoder->cinfo;
  const int components = Components(space);
  int rows = 0;
  bool fits = false;
  const bool ran = RunGuarded(decoder->errors, [&] {
    jpeg_create_decompress(cinfo);
    LimitResources(cinfo, decoder->monitor);
    // A table-only stream is read first with require_image FALSE, so its tables stay in cinfo for
    // the image stream read next.
    if (!tables.empty()) {
      jpeg_mem_src(cinfo, tables.data(), static_cast<unsigned long>(tables.size()));
      jpeg_read_header(cinfo, FALSE);
    }
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(length));
    jpeg_read_header(cinfo, TRUE);
    // E.g. width 100 in RGB needs 300 bytes per row, so rowBytes 256 gives -1. The return below
    // leaves only the lambda, so ran is true and fits false.
    fits = int(cinfo->image_width) == width && cinfo->num_components == components &&
           std::size_t(width) * components <= rowBytes;
    if (!fits) return;
    // The caller's stated colour space overrides what the library guessed from the stream's
    // markers. Grey keeps the guess and only asks for grey output.
    switch (space) {
      case TJpegSamples::Grey:
        cinfo->out_color_space = JCS_GRAYSCALE;
        break;
      case TJpegSamples::RGB:
        cinfo->jpeg_color_space = JCS_RGB;
        cinfo->out_color_space = JCS_RGB;
        break;
      case TJpegSamples::YCbCrAsRGB:
        cinfo->jpeg_color_space = JCS_YCbCr;
        cinfo->out_color_space = JCS_RGB;
        break;
      case TJpegSamples::YCbCr:
        cinfo->jpeg_color_space = JCS_YCbCr;
        cinfo->out_color_space = JCS_YCbCr;
        break;
      case TJpegSamples::CMYK:
        cinfo->jpeg_color_space = JCS_CMYK;
        cinfo->out_color_space = JCS_CMYK;
        break;
    }
    jpeg_start_decompress(cinfo);
    // Stops at maxRows even when the image is taller, or earlier when the stream ends; the count
    // of rows actually written is returned.
    while (rows < maxRows && cinfo->output_scanline < cinfo->output_height) {
      JSAMPROW row = out + std::size_t(rows) * rowBytes;
      if (jpeg_read_scanlines(cinfo, &row, 1) != 1) break;
      ++rows;
    }
  });
  if (!ran || !fits) return -1;
  return rows;
}

bool EncodeJpegSamples(int width, int height, TJpegSamples space, int quality,
                       const std::function<const std::uint8_t*(int y)>& row,
                       std::vector<std::uint8_t>& out) {
  auto encoder = std::make_unique<TRawEncoder>();
  j_compress_ptr cinfo = &encoder->cinfo;
  const bool ran = RunGuarded(encoder->errors, [&] {
    jpeg_create_compress(cinfo);
    jpeg_mem_dest(cinfo, &encoder->buffer, &encoder->size);
    cinfo->image_width = JDIMENSION(width);
    cinfo->image_height = JDIMENSION(height);
    cinfo->input_components = Components(space);
    // The input is what row(y) delivers: RGB for both RGB and YCbCrAsRGB. The stored space set
    // next differs only for YCbCrAsRGB, which the library converts to YCbCr.
    cinfo->in_color_space = space == TJpegSamples::Grey    ? JCS_GRAYSCALE
                            : space == TJpegSamples::CMYK  ? JCS_CMYK
                            : space == TJpegSamples::YCbCr ? JCS_YCbCr
                                                           : JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_colorspace(cinfo, space == TJpegSamples::Grey   ? JCS_GRAYSCALE
                               : space == TJpegSamples::CMYK ? JCS_CMYK
                               : space == TJpegSamples::RGB  ? JCS_RGB
                                                             : JCS_YCbCr);
    // Cleared after jpeg_set_colorspace, which picks these headers by colour space, so neither
    // segment is written.
    cinfo->write_JFIF_header = FALSE;
    cinfo->write_Adobe_marker = FALSE;
    // Out-of-range quality is pinned, e.g. 0 becomes 1 and 150 becomes 100.
    jpeg_set_quality(cinfo, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
      // The cast only matches the library's non-const row type; the caller's rows are passed in as
      // input.
      JSAMPROW samples = const_cast<JSAMPROW>(row(int(cinfo->next_scanline)));
      jpeg_write_scanlines(cinfo, &samples, 1);
    }
    jpeg_finish_compress(cinfo);
  });
  if (!ran) return false;
  // The stream is copied out of the library buffer, which the holder frees when it is destroyed.
  out.assign(encoder->buffer, encoder->buffer + encoder->size);
  return true;
}

}  // namespace scalvo
