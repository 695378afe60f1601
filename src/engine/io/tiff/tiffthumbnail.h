// The EXIF thumbnail stored as strips, decoded by the TIFF reader for the EXIF reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace scalvo {

class TImBitmap;

// Directory 1 of the TIFF structure `tiff` (the EXIF block after its "Exif", 0, 0) as a
// picture, or null when it cannot be decoded or is above maxSide pixels a side.
std::unique_ptr<TImBitmap> DecodeTiffThumbnail(const std::uint8_t* tiff, std::size_t length,
                                               int maxSide);

}  // namespace scalvo
