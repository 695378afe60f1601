// JPEG 2000 reader and writer on OpenJPEG: the JP2 file format and the bare code stream.
#pragma once

#include "engine/io/formattable.h"

namespace scalvo {

// Decodes a JP2 file or a bare code stream, told apart by their first bytes (a stream
// that starts with neither is refused), into bitmap: a 1-bit grey picture into a 1-bit
// buffer, everything else into 24-bit RGB, with an alpha channel when the file has one.
// Fills size, BitsPerSample, SamplesPerPixel and the default resolution into params;
// headerOnly stops before the tiles are decoded. Library errors, truncated data, an
// unsupported colour space and pictures over the size limit set progress.Aborting and
// leave the bitmap as it was.
void ReadJ2000(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress,
               bool headerOnly);

// Converts a buffer that is neither 24-bit RGB nor 1-bit to 24-bit RGB, in place.
void PrepareJ2000Write(TImBitmap& bitmap, TFileParams& params);

// Encode bitmap (24-bit RGB, with alpha as a fourth component when it is not fully opaque,
// or one grey component for J2000_ColorSpace ioJ2000_GRAYLEV and for 1-bit buffers) at
// the precision BitsPerSample with the rate and progression of params: WriteJP2 in the
// JP2 file format, WriteJ2K as a bare code stream. A 1-bit buffer is written as one 1-bit
// grey component whatever params say; params are not changed. Library errors and short
// writes set progress.Aborting.
void WriteJP2(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress);
void WriteJ2K(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress);

}  // namespace scalvo
