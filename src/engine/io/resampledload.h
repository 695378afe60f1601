// Loading a JPEG or PNG file straight to another size: the decoded rows feed the resampler
// as they come, so the picture is never held at its decoded size.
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
// itself, or is a PNG whose rows are not plain 24-bit ones (alpha, interlacing), nothing
// is loaded and the result is false: load it the usual way. True otherwise, with
// io.Aborting telling a failed load. Throws when the file cannot be opened, as a load does.
bool LoadResampled(TImageIO& io, const std::string& fileName, int fileType, TImSize decoded,
                   TImSize target, TResampleFilter filter);

}  // namespace scalvo
