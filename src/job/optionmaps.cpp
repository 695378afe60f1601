/*
 * Maps option texts to engine values by exact, case-sensitive comparison against fixed tables.
 * Each function has a fallback for text it does not know, so an unmatched entry never throws.
 */
#include "job/optionmaps.h"

#include <utility>

#include "engine/io/formattable.h"

namespace scalvo {

TResampleFilter FilterForSamplingMethod(const std::string& entry) {
  // The lookup is exact, so "bilinear" does not match "BiLinear" and falls through to rfNone.
  static const std::pair<const char*, TResampleFilter> kFilters[] = {
      {"None", rfNone},           {"Triangle", rfTriangle}, {"Hermite", rfHermite},
      {"Bell", rfBell},           {"BSpline", rfBSpline},   {"Lanczos3", rfLanczos3},
      {"Mitchell", rfMitchell},   {"Linear", rfLinear},     {"FastLinear", rfFastLinear},
      {"BiLinear", rfBilinear},   {"Bicubic", rfBicubic},   {"ProjectBW", rfProjectBW},
      {"ProjectWB", rfProjectWB},
  };
  for (const auto& [text, filter] : kFilters)
    if (entry == text) return filter;
  return rfNone;
}

TColorDepth ColorDepthForEntry(const std::string& entry) {
  if (entry == "1 Bit") return {1, 1, 1};
  if (entry == "4 Bits") return {1, 4, 16};
  if (entry == "8 Bits") return {1, 8, 256};
  // Any other text, such as "24 Bits" or an empty entry, gives three 8-bit samples with colors 0.
  return {3, 8, 0};
}

std::optional<TIOTIFFCompression> TiffCompressionForEntry(const std::string& entry) {
  static const std::pair<const char*, TIOTIFFCompression> kCompressions[] = {
      {"Uncompressed", ioTIFF_UNCOMPRESSED},
      {"Packbits", ioTIFF_PACKBITS},
      {"LZW", ioTIFF_LZW},
      {"JPEG", ioTIFF_JPEG},
      {"G3", ioTIFF_G3FAX2D},
      {"G4", ioTIFF_G4FAX},
      {"Huffman", ioTIFF_CCITT1D},
  };
  for (const auto& [text, compression] : kCompressions)
    if (entry == text) return compression;
  return std::nullopt;
}

std::string OutputExtension(const std::string& imageFormat, const std::string& sourceExtension) {
  for (const TImFileFormatInfo& row : FormatTable())
    if (!row.ChoiceName.empty() && row.ChoiceName == imageFormat) return row.SaveExtensions.front();
  return sourceExtension;
}

}  // namespace scalvo
