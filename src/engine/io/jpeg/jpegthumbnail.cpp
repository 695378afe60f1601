/*
 * Decodes and encodes EXIF thumbnails through the JPEG codec found in the format table. A
 * per-thread counter keeps a codec from decoding thumbnails from within a thumbnail decode.
 */
#include "engine/io/jpeg/jpegthumbnail.h"

#include "engine/image/imbitmap.h"
#include "engine/io/fileparams.h"
#include "engine/io/formattable.h"
#include "engine/io/imageio.h"
#include "engine/stream/improgress.h"
#include "engine/stream/imstream.h"

namespace scalvo {

namespace {
// A decode started on a thread where one is already running returns null, so a thumbnail's own
// EXIF thumbnail is never decoded.
thread_local int thumbnailDepth = 0;
}  // namespace

std::unique_ptr<TImBitmap> DecodeJpegThumbnail(const std::vector<std::uint8_t>& jpeg, int maxSide) {
  // Through the table, so that tests that put a codec in its place reach thumbnails too.
  const TCodec* codec = FindCodec(ioJPEG);
  if (!codec || !codec->read || thumbnailDepth > 0) return nullptr;
  ++thumbnailDepth;
  auto bitmap = std::make_unique<TImBitmap>();
  try {
    bool aborting = false;
    TImProgress progress(aborting);
    TMemoryStream stream(jpeg.data(), jpeg.size());
    TFileParams header;
    TImBitmap scratch;
    // This first pass only supplies the header's size, which is checked against maxSide before the
    // stream is rewound and read in full.
    codec->read(stream, scratch, header, progress, true);
    const bool fits = !aborting && header.Width > 0 && header.Height > 0 &&
                      header.Width <= maxSide && header.Height <= maxSide;
    if (fits && stream.Seek(0)) {
      TFileParams full;
      codec->read(stream, *bitmap, full, progress, false);
      if (aborting) bitmap->FreeImage();
    }
  } catch (...) {
    // On abort or exception the bitmap is freed, so the caller gets an empty bitmap rather than
    // null; the depth counter is restored either way.
    bitmap->FreeImage();
  }
  --thumbnailDepth;
  return bitmap;
}

std::vector<std::uint8_t> EncodeJpegThumbnail(const TImBitmap& thumbnail) {
  TImBitmap copy;  // the writer may convert its picture in place
  copy.Assign(thumbnail);
  TImageIO io(&copy);
  io.Params.JPEG_Quality = 80;
  io.Params.JPEG_ColorSpace = ioJPEG_YCbCr;
  io.Params.JPEG_CromaSubsampling = ioJPEG_HIGH;
  io.Params.JPEG_Progressive = false;
  TMemoryStream stream;
  try {
    io.SaveToStream(stream, ioJPEG);
  } catch (...) {
    return {};
  }
  // An aborted save gives an empty vector, the same as an exception.
  if (io.Aborting) return {};
  return stream.TakeBytes();
}

}  // namespace scalvo
