// How option texts map to the values the engine receives.
#pragma once

#include <optional>
#include <string>

#include "engine/io/ioenums.h"
#include "engine/proc/resamplefilter.h"

namespace scalvo {

// "Resampling Method" entry to filter; an unknown text gives rfNone.
TResampleFilter FilterForSamplingMethod(const std::string& entry);

struct TColorDepth {
  int samplesPerPixel;
  int bitsPerSample;
  int colors;  // colours for ConvertTo; 0 means ConvertTo24Bit
};
// "Color Depth" entry; anything but the three reduced depths means 24 bits.
TColorDepth ColorDepthForEntry(const std::string& entry);

// "TIFF Compression" entry; unknown texts give nothing (the field is left alone).
std::optional<TIOTIFFCompression> TiffCompressionForEntry(const std::string& entry);

// "Image Format" entry to the output extension; "As Is" (and unknown texts) keep the
// source's extension exactly as written.
std::string OutputExtension(const std::string& imageFormat, const std::string& sourceExtension);

}  // namespace scalvo
