// BMP reader and writer: Windows and OS/2 device-independent bitmaps.
#pragma once

#include "engine/io/formattable.h"

namespace scalvo {

// Reads a BMP (every header version; 1, 4, 8, 16, 24 and 32 bits; RLE4, RLE8, bit fields;
// bottom-up and top-down rows) into bitmap and fills the BMP fields of params; headerOnly
// stops before the pixels. Damaged or truncated data sets progress.Aborting.
void ReadBMP(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress,
             bool headerOnly);

// Writes bitmap at the depth that params' BitsPerSample and SamplesPerPixel choose, with the
// header of BMP_Version and, at 4 and 8 bits, the run-length coding of BMP_Compression.
// The palette written is left in params.ColorMap.
void WriteBMP(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress);

}  // namespace scalvo
