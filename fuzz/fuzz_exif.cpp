// The EXIF block parser on raw APP1 payloads, thumbnails decoded, then the block written
// back from what was read (a loaded file's EXIF is saved again).
#include <cstddef>
#include <cstdint>

#include "engine/io/jpeg/jpegthumbnail.h"
#include "engine/io/tiff/tiffthumbnail.h"
#include "engine/meta/exifblock.h"
#include "engine/meta/exiffields.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace scalvo;
  TExifFields fields;
  if (!ReadExifBlock(data, size, fields, DecodeJpegThumbnail, DecodeTiffThumbnail)) return 0;
  const auto block = WriteExifBlock(fields, fields.EXIF_Orientation, EncodeJpegThumbnail);
  TExifFields again;
  if (!block.empty()) ReadExifBlock(block.data(), block.size(), again);
  return 0;
}
