// Encoding the image buffer into a JPEG with the options and segments of the record.
#include <algorithm>
#include <memory>

#include "engine/image/imbitmap.h"
#include "engine/io/fileparams.h"
#include "engine/io/jpeg/jpegbinding.h"
#include "engine/io/jpeg/jpegcodec.h"
#include "engine/io/jpeg/jpegsegments.h"
#include "engine/stream/improgress.h"

namespace scalvo {

namespace {
struct TEncoder {
  jpeg_compress_struct cinfo{};
  TJpegErrorManager errors;
  TJpegDestination destination;

  explicit TEncoder(bool& aborting) { cinfo.err = AttachErrorManager(errors, aborting); }
  ~TEncoder() { jpeg_destroy_compress(&cinfo); }
  TEncoder(const TEncoder&) = delete;
  TEncoder& operator=(const TEncoder&) = delete;
};

J_COLOR_SPACE StoredColorSpace(TIOJPEGColorspace space) {
  switch (space) {
    case ioJPEG_RGB:
      return JCS_RGB;
    case ioJPEG_GRAYLEV:
      return JCS_GRAYSCALE;
    case ioJPEG_CMYK:
      return JCS_CMYK;
    case ioJPEG_YCbCrK:
      return JCS_YCCK;
    default:
      return JCS_YCbCr;
  }
}

// JFIF densities are 16-bit; a resolution that is unset or out of range gives the default.
UINT16 Density(int dpi) {
  return dpi > 0 && dpi <= 65535 ? UINT16(dpi) : UINT16(kDefaultDpi);
}

void SetLumaSampling(j_compress_ptr cinfo, TIOJPEGCromaSubsampling subsampling) {
  jpeg_component_info& luma = cinfo->comp_info[0];
  luma.h_samp_factor = subsampling == ioJPEG_NONE ? 1 : 2;
  luma.v_samp_factor = subsampling == ioJPEG_HIGH ? 2 : 1;
  for (int c = 1; c < cinfo->num_components; ++c)
    cinfo->comp_info[c].h_samp_factor = cinfo->comp_info[c].v_samp_factor = 1;
}

// A 1-bit row (most significant bit first, 1 = white) as blue, green, red.
void BitsToBgr(const std::uint8_t* bits, std::uint8_t* bgr, int width) {
  for (int x = 0; x < width; ++x, bgr += 3)
    bgr[0] = bgr[1] = bgr[2] = (bits[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
}

// Blue, green, red to inks stored the Adobe way (255 - ink).
void BgrToCmyk(const std::uint8_t* bgr, std::uint8_t* cmyk, int width) {
  for (int x = 0; x < width; ++x, bgr += 3, cmyk += 4) {
    const int b = bgr[0], g = bgr[1], r = bgr[2];
    const int k = std::max({r, g, b});
    if (k == 0) {
      cmyk[0] = cmyk[1] = cmyk[2] = 255;
      cmyk[3] = 0;
      continue;
    }
    cmyk[0] = std::uint8_t(r * 255 / k);
    cmyk[1] = std::uint8_t(g * 255 / k);
    cmyk[2] = std::uint8_t(b * 255 / k);
    cmyk[3] = std::uint8_t(k);
  }
}

// Row y as the library takes it; converted rows go through the scratch rows.
JSAMPROW LibraryRow(const TImBitmap& bitmap, int y, std::vector<JSAMPLE>& bgr,
                    std::vector<JSAMPLE>& cmyk) {
  std::uint8_t* row = bitmap.ScanLine(y);
  if (bitmap.PixelFormat() == im1g) {
    BitsToBgr(row, bgr.data(), bitmap.Width());
    row = bgr.data();
  }
  if (cmyk.empty()) return row;
  BgrToCmyk(row, cmyk.data(), bitmap.Width());
  return cmyk.data();
}
}  // namespace

void PrepareJpegWrite(TImBitmap& bitmap, TFileParams& params) {
  if (!bitmap.IsEmpty() && bitmap.PixelFormat() != im24RGB && bitmap.PixelFormat() != im1g)
    bitmap.SetPixelFormat(im24RGB);
  RebuildSegments(params);
}

void WriteJpeg(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress) {
  const TImPixelFormat format = bitmap.PixelFormat();
  if (bitmap.IsEmpty() || (format != im24RGB && format != im1g)) {
    progress.Aborting = true;
    return;
  }
  EmbedIccProfile(params);
  params.JPEG_MarkerList.Sort();

  const TIOJPEGColorspace space = params.JPEG_ColorSpace;
  const bool cmykInput = space == ioJPEG_CMYK || space == ioJPEG_YCbCrK;
  const int width = bitmap.Width(), height = bitmap.Height();
  std::vector<JSAMPLE> bgrRow(format == im1g ? std::size_t(width) * 3 : 0);
  std::vector<JSAMPLE> cmykRow(cmykInput ? std::size_t(width) * 4 : 0);
  const std::vector<TImMarkerList::Segment>& segments = params.JPEG_MarkerList.Segments();
  auto encoder = std::make_unique<TEncoder>(progress.Aborting);
  j_compress_ptr cinfo = &encoder->cinfo;

  const bool encoded = RunGuarded(encoder->errors, [&] {
    jpeg_create_compress(cinfo);
    AttachDestination(cinfo, encoder->destination, stream, progress.Aborting);
    cinfo->image_width = JDIMENSION(width);
    cinfo->image_height = JDIMENSION(height);
    cinfo->input_components = cmykInput ? 4 : 3;
    cinfo->in_color_space = cmykInput ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_set_defaults(cinfo);
    // The library decides the headers by colour space: JFIF for grey and YCbCr, an Adobe
    // segment for the others. CMYK files carry both, for readers that look for JFIF.
    jpeg_set_colorspace(cinfo, StoredColorSpace(space));
    if (space == ioJPEG_CMYK) cinfo->write_JFIF_header = TRUE;
    cinfo->density_unit = 1;
    cinfo->X_density = Density(params.DpiX);
    cinfo->Y_density = Density(params.DpiY);
    cinfo->dct_method = DctMethod(params.JPEG_DCTMethod);
    cinfo->optimize_coding = params.JPEG_OptimalHuffman;
    cinfo->smoothing_factor = std::clamp(params.JPEG_Smooth, 0, 100);
    jpeg_set_quality(cinfo, std::clamp(params.JPEG_Quality, 1, 100), TRUE);
    if (space == ioJPEG_YCbCr) SetLumaSampling(cinfo, params.JPEG_CromaSubsampling);
    if (params.JPEG_Progressive) jpeg_simple_progression(cinfo);
    jpeg_start_compress(cinfo, TRUE);
    for (const TImMarkerList::Segment& segment : segments)
      if (segment.code != kMarkerAPP14)  // the library wrote its own Adobe segment
        jpeg_write_marker(cinfo, segment.code, segment.data.data(), unsigned(segment.data.size()));
    while (!progress.Aborting && cinfo->next_scanline < cinfo->image_height) {
      const int y = int(cinfo->next_scanline);
      JSAMPROW row = LibraryRow(bitmap, y, bgrRow, cmykRow);
      jpeg_write_scanlines(cinfo, &row, 1);
      progress.Report(y + 1, height);
    }
    if (!progress.Aborting) jpeg_finish_compress(cinfo);
  });
  if (!encoded) throw EJpegException(encoder->errors.message);
}

}  // namespace scalvo
