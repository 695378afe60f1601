// PNG reader and writer on libpng.
#pragma once

#include "engine/io/decoderowsink.h"
#include "engine/io/formattable.h"

namespace scalvo {

// Decodes a PNG into bitmap (24-bit RGB with alpha, or 1-bit for bilevel files; with
// IsNativePixelFormat 8-bit grey, 16-bit grey and 8-bit palette files keep their layout)
// and fills the PNG fields of params. headerOnly stops before the pixels. Any libpng error
// or short read sets progress.Aborting; rows decoded before it stay in the bitmap.
void ReadPNG(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress,
             bool headerOnly);

// ReadPNG without a buffer, for files whose rows decode to 24-bit ones, with or without
// alpha (not interlaced, not bilevel, not kept native): they go to the sink as they are
// decoded, and the record is filled as ReadPNG fills it. For any other file only the
// header is read and the result is false: read it with ReadPNG.
bool ReadPngRows(TImStream& stream, TFileParams& params, TImProgress& progress,
                 const TDecodeRowSink& sink);

// Encodes bitmap and its alpha channel with the options of params (BitsPerSample may be
// changed to 8, see the writer). libpng errors, an invalid compression level among them,
// throw EInvalidGraphic("Error on creating PNG"); a short write sets progress.Aborting.
void WritePNG(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress);

}  // namespace scalvo
