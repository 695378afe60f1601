// The image header box of a JP2 file, read apart from the library so that a file whose
// header contradicts its code stream can be told.
#pragma once

#include <openjpeg.h>

#include <cstdint>
#include <optional>

namespace scalvo {

class TImStream;

struct TJp2ImageHeader {
  std::uint32_t height = 0, width = 0;
  std::uint16_t components = 0;
  std::uint8_t bitsPerComponent = 0;  // 255: the components differ (told by the code stream)
};

// The image header box inside the header box of the JP2 file at the stream's position, or
// nothing when it cannot be found. The stream is left where it was.
std::optional<TJp2ImageHeader> ReadJp2ImageHeader(TImStream& stream);

// True when the code stream's header (image as the library read it, before any palette is
// applied) has the size, component count and precisions the image header box declares.
bool Jp2HeaderAgrees(const TJp2ImageHeader& header, const opj_image_t& image);

}  // namespace scalvo
