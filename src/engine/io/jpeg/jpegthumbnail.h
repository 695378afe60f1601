// The EXIF thumbnail's JPEG stream, decoded and encoded for the EXIF reader and writer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace scalvo {

class TImBitmap;

// The picture of a JPEG stream, or null when it cannot be decoded or is above maxSide
// pixels a side. A thumbnail's own EXIF block is read without its thumbnail, so a
// hostile file cannot make decoding recurse.
std::unique_ptr<TImBitmap> DecodeJpegThumbnail(const std::vector<std::uint8_t>& jpeg, int maxSide);

// The thumbnail as a baseline JPEG (quality 80, YCbCr, chroma 2 x 2); empty on failure.
std::vector<std::uint8_t> EncodeJpegThumbnail(const TImBitmap& thumbnail);

}  // namespace scalvo
