// The JPEG reader with its APP segments (EXIF, IPTC, ICC, XMP) and the markers it keeps.
#include <cstddef>
#include <cstdint>

#include "engine/io/formattable.h"
#include "readerfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  scalvo::fuzz::ReadWithOptions(scalvo::ioJPEG, data, size);
  return 0;
}
