// The BMP reader, RLE included.
#include <cstddef>
#include <cstdint>

#include "engine/io/formattable.h"
#include "readerfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the reader options; the remaining bytes are read as BMP.
  scalvo::fuzz::ReadWithOptions(scalvo::ioBMP, data, size);
  return 0;
}
