/*
 * Decodes the second directory of an EXIF TIFF structure held in memory through the general TIFF
 * reader. The abort flag is wired into the progress object, and the result is kept only when it
 * fits within the requested side.
 */
#include "engine/io/tiff/tiffthumbnail.h"

#include "engine/image/imbitmap.h"
#include "engine/io/fileparams.h"
#include "engine/io/tiff/tiffcodec.h"
#include "engine/stream/improgress.h"
#include "engine/stream/imstream.h"

namespace scalvo {

std::unique_ptr<TImBitmap> DecodeTiffThumbnail(const std::uint8_t* tiff, std::size_t length,
                                               int maxSide) {
  auto bitmap = std::make_unique<TImBitmap>();
  TMemoryStream stream(tiff, length);
  bool aborting = false;
  TImProgress progress(aborting);
  TFileParams params;
  // Index 1 selects the directory after the main one, where an EXIF block keeps its thumbnail.
  params.SetImageIndex(1);
  // The thumbnail mode refuses pictures above the thumbnail limit before decoding them.
  params.SetGetThumbnail(true);
  ReadTIFF(stream, *bitmap, params, progress, false);
  // A failed read shows only through the abort flag, so it gives null even when the bitmap was
  // partly filled; a side of exactly maxSide is still accepted.
  if (aborting || bitmap->Width() > maxSide || bitmap->Height() > maxSide) return nullptr;
  return bitmap;
}

}  // namespace scalvo
