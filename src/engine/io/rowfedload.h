// Loading a JPEG or PNG file through its rows as they are decoded, so that the picture is
// never held as decoded: resampled to another size, or turned, on the way in.
#pragma once

#include <string>

#include "engine/proc/boxfit.h"
#include "engine/proc/resamplefilter.h"

namespace scalvo {

class TImageIO;

// Loads fileName as a file of fileType (ioJPEG or ioPNG) into io's picture resampled from
// its decoded size to target with filter (one of the convolution filters, rfTriangle to
// rfLinear), byte for byte what a load followed by Resample gives, and fills io.Params as
// a load does. Decoded is the size the decode is expected to have (the stored size, or
// the JPEG_ScaleEighths part of it). When the file decodes to another size, or to target
// itself, or is a PNG whose rows are not 24-bit ones (interlacing, bilevel), nothing is
// loaded and the result is false: load it the usual way. True otherwise, with io.Aborting
// telling a failed load. Throws when the file cannot be opened, as a load does.
bool LoadResampled(TImageIO& io, const std::string& fileName, int fileType, TImSize decoded,
                   TImSize target, TResampleFilter filter);

// Loads fileName as LoadResampled does, at its decoded size, turned by quarters as
// QuarterTurn turns a picture (1 a quarter counter-clockwise, -1 clockwise, 2 a half),
// byte for byte what a load followed by that turn gives. False, with nothing loaded, for
// a picture with an alpha channel or rows that are not 24-bit ones.
bool LoadTurned(TImageIO& io, const std::string& fileName, int fileType, int quarters);

}  // namespace scalvo
