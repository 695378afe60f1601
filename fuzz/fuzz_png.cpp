// The PNG reader.
#include <cstddef>
#include <cstdint>

#include "engine/io/formattable.h"
#include "readerfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Byte zero chooses the reader options; what follows is read as PNG.
  scalvo::fuzz::ReadWithOptions(scalvo::ioPNG, data, size);
  return 0;
}
