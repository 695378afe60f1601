// GIF reader and writer.
#pragma once

#include "engine/io/formattable.h"

namespace scalvo {

// Reads frame GIF_ImageIndex (frame 0 of a file of several frames drawn onto its canvas)
// with its transparency as alpha, and fills the GIF fields of params; headerOnly stops
// before the pixels. Damaged or truncated data sets progress.Aborting.
void ReadGIF(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress,
             bool headerOnly);

// Writes bitmap as a single-image GIF with BitsPerSample bits per index, the palette built
// by TImQuantizer, an alpha channel as the reserved transparent index, and GIF_Comments.
void WriteGIF(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress);

}  // namespace scalvo
